// The outputs of Spotlight, Docker and the profile tool through the searches' readers. The
// first byte picks the reader so that one corpus serves the three.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/comune.h"
#include "inspection/righe_strumenti.h"

namespace {

// Compares against whole lines as righe() cuts them, so a mere fragment of a line does not count
// as having been read.
bool eRiga(std::string_view uscita, std::string_view riga) {
    for (const auto& r : inspection::righe(uscita))
        if (r == riga) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t quanti) {
    if (quanti == 0) return 0;
    // The first byte is kept out of the text because it only picks the reader; the check for empty
    // input above keeps quanti - 1 from wrapping around.
    const std::string_view uscita(reinterpret_cast<const char*>(dati) + 1, quanti - 1);
    for (const auto& riga : inspection::righe(uscita))
        fuzz::verifica(!riga.empty() && riga.find('\n') == std::string::npos,
                       "una riga vuota o con un a capo");
    // The remainder decides the reader: a first byte of 7 gives 1 and runs the Docker case, while
    // 8 gives 2 and falls to the profiles in default.
    switch (dati[0] % 3) {
        case 0: {
            const auto candidati = inspection::candidatiSpotlight(
                uscita, {"/Applications", "/Users/prova/Applications"},
                "/Applications/Disinstalla Tavelo.app");
            for (const auto& c : candidati) {
                // The path must spell the line exactly as it was printed, so a reader that rewrote
                // or shortened it would fail here.
                fuzz::verifica(eRiga(uscita, c.string()), "un candidato che non è una riga");
                fuzz::verifica(c.string().ends_with(".app"),
                               "un candidato che non finisce in .app");
            }
            break;
        }
        case 1: {
            const auto progetti = inspection::progettiServer(uscita);
            fuzz::verifica(progetti.size() <= 2, "più di due progetti");
            for (const auto& p : progetti)
                fuzz::verifica(eRiga(uscita, p), "un progetto non letto");
            break;
        }
        default: {
            const auto profili = inspection::profiliTavelo(uscita);
            // No line may yield more than one profile.
            fuzz::verifica(profili.size() <= inspection::righe(uscita).size(), "profili in più");
            // A substring is enough here, unlike in the other two cases, because a profile
            // identifier may be only part of its line.
            for (const auto& p : profili)
                fuzz::verifica(uscita.find(p) != std::string_view::npos, "un profilo non letto");
            break;
        }
    }
    return 0;
}
