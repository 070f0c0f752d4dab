#include "uninstall/esclusiva.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "support/utf8.h"

namespace uninstall {

Esclusiva prendiEsclusiva(const std::filesystem::path& casa) {
    Esclusiva esclusiva;
    esclusiva.casa = piattaforma::apri(casa, O_RDONLY | O_DIRECTORY);
    if (!esclusiva.casa) {
        esclusiva.errore = errno;
        return esclusiva;
    }
    int esito = 0;
    do esito = flock(esclusiva.casa.fd(), LOCK_EX | LOCK_NB);
    while (esito != 0 && errno == EINTR);
    if (esito == 0) {
        esclusiva.stato = Esclusiva::Stato::presa;
        return esclusiva;
    }
    esclusiva.stato =
        errno == EWOULDBLOCK ? Esclusiva::Stato::occupata : Esclusiva::Stato::mancante;
    esclusiva.errore = errno;
    esclusiva.casa = {};
    return esclusiva;
}

std::string avvisoOccupata(const std::filesystem::path& casa) {
    return "Un'altra disinstallazione di Tavelo è in corso su " +
           support::testoVisibile(casa.string()) +
           ": questa non ha fatto nulla. Aspetta che l'altra finisca, poi controlla di nuovo.";
}

}  // namespace uninstall
