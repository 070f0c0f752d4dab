#include "inspection/righe_strumenti.h"

#include <algorithm>
#include <array>

#include "base/costanti.h"
#include "support/testo.h"

namespace inspection {
namespace fs = std::filesystem;

std::vector<std::string> righe(std::string_view uscita) {
    std::vector<std::string> trovate;
    while (!uscita.empty()) {
        const auto fine = uscita.find('\n');
        const auto riga = uscita.substr(0, fine);
        if (!riga.empty()) trovate.emplace_back(riga);
        if (fine == std::string_view::npos) break;
        uscita.remove_prefix(fine + 1);
    }
    return trovate;
}

std::string interrogazioneSpotlight() {
    std::string query;
    for (std::string_view prefisso : base::prefissiTavelo) {
        if (!query.empty()) query += " || ";
        query += "kMDItemCFBundleIdentifier == '" + std::string(prefisso) + "*'";
    }
    return query;
}

namespace {

bool dentro(std::string_view percorso, const fs::path& cartella) {
    return percorso.starts_with(cartella.string() + "/");
}

bool daScartare(std::string_view riga, const std::vector<fs::path>& applicazioni,
                const fs::path& proprioBundle) {
    if (!riga.ends_with(".app")) return true;
    if (riga.starts_with("/Volumes/")) return true;
    if (riga.substr(0, riga.size() - 4).find(".app/") != std::string_view::npos) return true;
    for (const auto& cartella : applicazioni)
        if (dentro(riga, cartella)) return true;
    // The own bundle and what it holds; a sibling whose name merely starts the same stays.
    return riga == proprioBundle.string() || dentro(riga, proprioBundle);
}

}  // namespace

std::vector<fs::path> candidatiSpotlight(std::string_view uscita,
                                         const std::vector<fs::path>& applicazioni,
                                         const fs::path& proprioBundle) {
    std::vector<fs::path> candidati;
    for (const auto& riga : righe(uscita))
        if (!daScartare(riga, applicazioni, proprioBundle)) candidati.emplace_back(riga);
    return candidati;
}

std::vector<std::string> progettiServer(std::string_view uscita) {
    constexpr std::array<std::string_view, 2> nomi{"taveloserver", "tavelo-server"};
    const auto tutte = righe(uscita);
    std::vector<std::string> progetti;
    for (std::string_view nome : nomi)
        if (std::find(tutte.begin(), tutte.end(), nome) != tutte.end()) progetti.emplace_back(nome);
    return progetti;
}

namespace {

constexpr std::string_view marcatore = "profileIdentifier:";

// Only ASCII letters are lowered: the texts compared against are plain ASCII.
bool diTavelo(std::string_view identificativo) {
    const std::string minuscole = support::minuscoloAscii(identificativo);
    return minuscole.starts_with("it.tavelo.") ||
           minuscole.find("kelvart.tavelo") != std::string::npos;
}

}  // namespace

std::vector<std::string> profiliTavelo(std::string_view uscita) {
    std::vector<std::string> profili;
    for (const auto& riga : righe(uscita)) {
        const auto dove = riga.find(marcatore);
        if (dove == std::string::npos) continue;
        const auto identificativo = support::senzaSpaziAiBordi(
            std::string_view(riga).substr(dove + marcatore.size()), support::spaziDiRiga);
        if (diTavelo(identificativo)) profili.emplace_back(identificativo);
    }
    return profili;
}

}  // namespace inspection
