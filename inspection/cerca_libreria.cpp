/*
 * Searches the user's Library, and then the .docker folder of the home, for what Tavelo left on
 * disk. In the Library a fixed table gives the folders to look in and how to class what is found
 * there; an entry is kept when its name belongs to Tavelo. The Docker markers are looked up by
 * exact name instead. Elements leave here with size 0 and are measured by the caller.
 */
#include "inspection/controllo.h"
#include "support/file.h"
#include "support/tavelo.h"

namespace inspection {
namespace fs = std::filesystem;
using records::Elemento;

namespace {

// Decides whether a match counts as the user's data or as leftovers: dati is data whatever it is,
// datiSeCartella only when it is a folder, resti is not data.
enum class Genere { dati, datiSeCartella, resti };

// The name serves twice: as the path component beneath Library and, for leftovers, as the text in
// brackets in the element's title.
struct CartellaLibreria {
    const char* nome;
    Genere genere;
};

// Searched in this order inside Library; the two container folders come first.
constexpr CartellaLibreria cartelle[] = {
    {"Containers", Genere::dati},
    {"Group Containers", Genere::dati},
    {"Application Support", Genere::datiSeCartella},
    {"Caches", Genere::resti},
    {"Preferences", Genere::resti},
    {"HTTPStorages", Genere::resti},
    {"WebKit", Genere::resti},
    {"Saved Application State", Genere::resti},
    {"Application Scripts", Genere::resti},
    {"Logs", Genere::resti},
    {"Cookies", Genere::resti},
    {"LaunchAgents", Genere::resti},
};

// Left in ~/.docker by the server's installation, in this order.
constexpr const char* marcatori[] = {"tavelo-installazione-stato", "tavelo-installazione-richiesta",
                                     "tavelo-server-installato"};

// The disk is consulted only for datiSeCartella: a matching folder in Application Support is data,
// a matching plain file there is a leftover.
bool datiLocali(Genere genere, const fs::path& voce) {
    return genere == Genere::dati || (genere == Genere::datiSeCartella && support::eCartella(voce));
}

// The group chosen here has an effect beyond the wording: spazioCopia adds up the sizes of the
// dati group only.
Elemento elementoVoce(const fs::path& voce, const char* cartella, bool dati) {
    const std::string nome = voce.filename().string();
    return {
        .id = "file:" + voce.string(),
        .gruppo = dati ? records::Gruppo::dati : records::Gruppo::resti,
        .titolo =
            dati ? "Dati locali di Tavelo" : "Resti di Tavelo (" + std::string(cartella) + ")",
        .dettaglio = dati ? "Database locale, allegati, anteprime e impostazioni di questo Mac (" +
                                nome + ")."
                          : nome,
        .percorso = voce.string(),
        .byte = 0,  // measured with the others
        .selezionato = true};
}

Elemento elementoMarcatore(const fs::path& file) {
    return {.id = "file:" + file.string(),
            .gruppo = records::Gruppo::resti,
            .titolo = "Resti dell'installazione del server",
            .dettaglio = file.filename().string(),
            .percorso = file.string(),
            .byte = 0,  // measured with the others
            .selezionato = true};
}

}  // namespace

// The result follows the order of the table, with the markers last. Only direct children of each
// folder are tested, by file name and not by full path.
std::vector<Elemento> Controllo::cercaLibreria() const {
    std::vector<Elemento> elementi;
    for (const auto& cartella : cartelle)
        for (const auto& voce : support::contenuto(ambiente_.libreria() / cartella.nome))
            if (support::appartieneAdTavelo(voce.filename().string(),
                                            ambiente_.identificativoProprio))
                elementi.push_back(
                    elementoVoce(voce, cartella.nome, datiLocali(cartella.genere, voce)));

    for (const char* nome : marcatori) {
        // This path starts from the home itself, not from Library.
        const fs::path file = ambiente_.casa / ".docker" / nome;
        if (support::esiste(file)) elementi.push_back(elementoMarcatore(file));
    }
    return elementi;
}

}  // namespace inspection
