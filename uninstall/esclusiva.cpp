/*
 * Opens the home and tries a lock on that open folder, handing back the descriptor that carries it
 * or the reason there is none.
 */
#include "uninstall/esclusiva.h"

#include <cerrno>

#include "platform/cartella.h"
#include "support/utf8.h"

namespace uninstall {

Esclusiva prendiEsclusiva(const std::filesystem::path& casa) {
    Esclusiva esclusiva;
    auto aperta = piattaforma::apriCartellaSeguendoLink(casa);
    if (!aperta) {
        esclusiva.errore = aperta.errore().numero;
        return esclusiva;
    }
    if (const auto presa = piattaforma::bloccaSenzaAttesa(aperta->fd()); !presa) {
        // Only a lock held elsewhere gives occupata, which makes esegui stop; on any other errno
        // the state is mancante and esegui goes on without the lock.
        esclusiva.stato = presa.errore().numero == EWOULDBLOCK ? Esclusiva::Stato::occupata
                                                               : Esclusiva::Stato::mancante;
        esclusiva.errore = presa.errore().numero;
        return esclusiva;
    }
    esclusiva.stato = Esclusiva::Stato::presa;
    // The lock lasts as long as this open folder, so the descriptor has to outlive aperta.
    esclusiva.casa = std::move(*aperta);
    return esclusiva;
}

std::string avvisoOccupata(const std::filesystem::path& casa) {
    return "Un'altra disinstallazione di Tavelo è in corso su " +
           support::testoVisibile(casa.string()) +
           ": questa non ha fatto nulla. Aspetta che l'altra finisca, poi controlla di nuovo.";
}

}  // namespace uninstall
