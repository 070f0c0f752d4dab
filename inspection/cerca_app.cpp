/*
 * Finds the installed Tavelo apps and turns each into an element of the report. Candidates come
 * first from the application folders and then, on a real home, from Spotlight; one loop filters
 * both by bundle identifier. A candidate's position in the joined list is what later tells a copy
 * in the folders from one found elsewhere, so the two sources must stay in this order.
 */
#include "base/costanti.h"
#include "inspection/bundle_app.h"
#include "inspection/controllo.h"
#include "inspection/righe_strumenti.h"
#include "platform/bundle.h"
#include "support/file.h"
#include "support/lancia.h"
#include "support/tavelo.h"

namespace inspection {
namespace fs = std::filesystem;
using records::Elemento;

namespace {

// The bundles at the top level of each application folder; subfolders are not searched.
std::vector<fs::path> candidatiCartelle(const std::vector<fs::path>& applicazioni) {
    std::vector<fs::path> candidati;
    for (const auto& cartella : applicazioni)
        for (auto& voce : support::contenuto(cartella))
            if (voce.extension() == ".app") candidati.push_back(std::move(voce));
    return candidati;
}

std::string dettaglio(const std::string& versione, bool inCartella) {
    std::string testo = versione.empty() ? "" : "Versione " + versione + ". ";
    return testo +
           (inCartella ? "Va nel Cestino." : "Copia trovata fuori dalla cartella Applicazioni.");
}

// A copy outside the application folders is listed but not selected, so it is removed only if the
// user picks it.
Elemento elementoApp(const fs::path& bundle, bool manager, bool inCartella) {
    return {.id = "app:" + bundle.string(),
            .gruppo = manager ? records::Gruppo::server : records::Gruppo::app,
            .titolo = manager ? "Tavelo Server Manager" : bundle.stem().string(),
            .dettaglio = dettaglio(versione(bundle), inCartella),
            .percorso = bundle.string(),
            .byte = 0,  // measured with the others
            .selezionato = inCartella};
}

}  // namespace

Controllo::AppTrovate Controllo::cercaApp() const {
    const fs::path proprio = piattaforma::percorsoBundle();
    auto candidati = candidatiCartelle(ambiente_.applicazioni);
    // Counted before Spotlight's results are appended: with 3 bundles from the folders, positions
    // 0 to 2 are in the folders and 3 onwards are not.
    const std::size_t inCartelle = candidati.size();
    // Spotlight's results are not confined to the home being checked, so a home that is not the
    // real one does without them.
    if (ambiente_.prova == base::Casa::reale) {
        const auto spotlight = support::lancia(strumenti_.mdfind, {interrogazioneSpotlight()}, 10);
        for (auto& altro : candidatiSpotlight(spotlight.uscita, ambiente_.applicazioni, proprio))
            candidati.push_back(std::move(altro));
    }

    AppTrovate trovate;
    for (std::size_t posizione = 0; posizione < candidati.size(); ++posizione) {
        const fs::path& bundle = candidati[posizione];
        const auto id = bundleId(bundle);
        // The missing identifier is tested first because the next test dereferences it. The
        // running uninstaller is left out by its path, even when its identifier would match.
        if (!id || !support::appartieneAdTavelo(*id, ambiente_.identificativoProprio) ||
            bundle == proprio)
            continue;
        const bool manager = *id == base::bundleManager;
        // The Server Manager becomes an element but not a client; esegui hands the client list on
        // to the reading of unsent changes.
        if (!manager) trovate.client.push_back(bundle);
        trovate.elementi.push_back(elementoApp(bundle, manager, posizione < inCartelle));
    }
    return trovate;
}

}  // namespace inspection
