#include <algorithm>

#include "platform/cestino.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/passi.h"
#include "uninstall/ripristino.h"

namespace uninstall {
namespace fs = std::filesystem;

namespace {

// Something is at the path, a dangling link included: the item is the link. None when it
// cannot be told (a link on the way that leads back to itself, a folder that cannot be
// entered): the item is then neither gone nor to be moved.
std::optional<bool> presente(const fs::path& percorso) {
    std::error_code errore;
    const auto stato = fs::symlink_status(percorso, errore);
    if (stato.type() == fs::file_type::not_found) return false;
    if (errore) return std::nullopt;
    return true;
}

// Said after the path of an item left in place, when the reason is known.
std::string perche(piattaforma::Motivo motivo) {
    using piattaforma::Motivo;
    switch (motivo) {
        case Motivo::collegamento:
            return " — il percorso passa per un collegamento";
        case Motivo::fuoriCasa:
            return " — e' fuori dalla casa di prova";
        case Motivo::daFuori:
            return " — e' su un volume montato da fuori della casa di prova";
        case Motivo::montaggio:
            return " — contiene un volume montato, che non si sposta con il resto";
        case Motivo::cestino:
            return " — il Cestino non e' una cartella propria (un collegamento, un file o un "
                   "altro volume)";
        case Motivo::cambiato:
            return " — non e' piu' quello visto nel controllo (al suo posto c'e' altro): "
                   "lasciato com'e'";
        case Motivo::nonRimesso:
            return " — al suo posto c'era altro, che e' finito nel Cestino e non si e' potuto "
                   "rimettere (il nome era di nuovo occupato)";
        case Motivo::permessi:
            return " — il sistema non permette di spostarlo (mancano i permessi su di lui o "
                   "sulla sua cartella): lasciato com'e'";
        case Motivo::nessuno:
        case Motivo::fallito:
            break;
    }
    return "";
}

// Apps, data and leftovers with a path first, then the server-side apps.
std::vector<records::Elemento> listaCestino(const std::vector<records::Elemento>& elementi) {
    using records::Gruppo;
    std::vector<records::Elemento> lista;
    for (const auto& e : elementi)
        if (e.percorso &&
            (e.gruppo == Gruppo::app || e.gruppo == Gruppo::dati || e.gruppo == Gruppo::resti))
            lista.push_back(e);
    for (const auto& e : elementi)
        if (e.gruppo == Gruppo::server && e.id.starts_with("app:")) lista.push_back(e);
    return lista;
}

}  // namespace

std::string suffissoCasuale() {
    return piattaforma::esadecimaleCasuale(3, piattaforma::Cifre::maiuscole);
}

void Disinstallazione::mettiNelCestino(const std::vector<records::Elemento>& scelti,
                                       const records::Avanzamento& avanzamento) {
    const auto lista = listaCestino(scelti);
    for (std::size_t i = 0; i < lista.size() && !fermata() && !recordMancante_; ++i) {
        avanzamento("Sposto nel Cestino: " + lista[i].titolo + "…",
                    0.82 + 0.15 * static_cast<double>(i) /
                               static_cast<double>(std::max<std::size_t>(lista.size(), 1)));
        nelCestino(lista[i]);
        salvaRecord();
    }
}

void Disinstallazione::nelCestino(const records::Elemento& elemento) {
    if (!elemento.percorso) return;
    const std::string& percorso = *elemento.percorso;
    const auto qui = presente(percorso);
    if (qui == false) {
        registra("Gia' assente: " + percorso);
        return;
    }
    if (!qui) {
        const std::string motivo =
            " — il percorso non si puo' seguire (un collegamento che torna su se stesso o una "
            "cartella che non si apre): lasciato com'e'";
        registra("NON spostato: " + percorso + motivo);
        esito_.nonTolti.push_back(elemento.titolo + ": " + percorso + motivo);
        return;
    }
    // The entry the check saw: only that one is moved, its folder reached as the check did.
    std::optional<piattaforma::IdentitaVoce> vista;
    if (const auto trovata = visto_.identita.find(percorso); trovata != visto_.identita.end())
        vista = trovata->second;
    // Stated before the move, so that a kill after it leaves the item named in the record;
    // a move whose intent is not on disk is not made, nor any after it.
    if (auto intento = intentoPer(elemento, vista)) {
        record_.intenti.push_back(std::move(*intento));
        if (const int errore = salvaRecord()) {
            record_.intenti.pop_back();
            registra("NON spostato: " + percorso);
            return recordNonScritto(errore);
        }
    }
    const auto spostamento =
        ambiente_.prova == base::Casa::prova
            ? piattaforma::nelCestinoDiProva(ambiente_.casa, percorso, suffissoCasuale, vista)
            : piattaforma::spostaNelCestino(percorso, ambiente_.casa, piattaforma::cestinoDiCasa(),
                                            vista);
    // Whether anything is left is asked of the folder that held the item, never of the path
    // again: it may lead elsewhere by now.
    if (!spostamento.arrivo) {
        std::string motivo = perche(spostamento.motivo);
        // What was taken in its stead is said and recorded where it lies, so that a restore
        // can put it back where it was taken from.
        if (const auto& altro = spostamento.altroNelCestino) {
            motivo += ": " + altro->string();
            if (auto voce = voceNelCestino(
                    elemento, *altro,
                    ambiente_.prova == base::Casa::prova ? Cestino::prova : Cestino::reale))
                record_.cestino.push_back(std::move(*voce));
        }
        registra("NON spostato: " + percorso + motivo);
        esito_.nonTolti.push_back(elemento.titolo + ": " + percorso + motivo);
        return;
    }
    // Read at the place the move gave, not found again by name.
    if (auto voce =
            voceNelCestino(elemento, *spostamento.arrivo,
                           ambiente_.prova == base::Casa::prova ? Cestino::prova : Cestino::reale))
        record_.cestino.push_back(std::move(*voce));
    registra("Nel Cestino: " + percorso);
    esito_.tolti.push_back(elemento.titolo + " — " + ultimoComponente(percorso));
}

}  // namespace uninstall
