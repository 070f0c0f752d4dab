// The demo home generator, as a newcomer runs it: once on a new folder, then again on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/processo.h"

namespace {
namespace fs = std::filesystem;

// Runs the script through bash and waits for it to end, so the folder can be examined as soon as
// this returns.
prova::Risultato creaCasa(const fs::path& casa) {
    return prova::esegui("/bin/bash", {SORGENTI "/demo/crea-casa-prova.sh", casa.string()});
}

// The whole error text expected for a refusal, path included, so a change of wording in the script
// must be made here too.
std::string rifiuto(const fs::path& casa, const std::string& perche) {
    return "crea-casa-prova.sh: " + casa.string() + " " + perche +
           ": la casa di prova si scrive solo in una cartella nuova o vuota.\n";
}

// The first run makes the home and the second must fail with 1, print only the refusal and leave
// the same tree. The check that `prima` is not empty matters: two empty trees would compare equal
// and prove nothing.
TEST(CasaDemo, UnaSecondaVoltaSullaStessaCasaSiRifiutaSenzaToccarla) {
    prova::CartellaTemporanea tmp;
    const fs::path casa = tmp / "casa";
    ASSERT_EQ(creaCasa(casa).codice, 0);
    const auto prima = prova::albero(casa, prova::Byte::hash);
    ASSERT_FALSE(prima.empty());

    const auto r = creaCasa(casa);
    EXPECT_EQ(r.codice, 1);
    EXPECT_EQ(r.uscita, "");
    EXPECT_EQ(r.errori, rifiuto(casa, "non e' vuota"));
    EXPECT_EQ(prova::albero(casa, prova::Byte::hash), prima);
}

// Only an absent or empty folder becomes a home; anything else stays exactly as it was.
TEST(CasaDemo, SoloUnaCartellaNuovaOVuotaDiventaUnaCasa) {
    prova::CartellaTemporanea tmp;
    prova::scriviFile(tmp / "mia/appunti.txt", "miei");
    prova::scriviFile(tmp / "un-file", "mio");
    fs::create_directory(tmp / "vuota-altrove");
    fs::create_directory_symlink(tmp / "vuota-altrove", tmp / "collegamento");
    fs::create_directory(tmp / "vuota");
    // The link leads to an empty folder, so being empty is not enough when the path itself is a
    // link. The last name has a missing parent and a space, which the script must cope with.
    const struct {
        const char* nome;
        const char* perche;  // none: made
    } casi[] = {
        {"mia", "non e' vuota"},
        {"un-file", "non e' una cartella"},
        {"collegamento", "e' un collegamento"},
        {"vuota", nullptr},
        {"nuova/e sotto", nullptr},
    };
    for (const auto& c : casi) {
        const fs::path casa = tmp / c.nome;
        // Taken again for each case and over the whole temporary folder, not just `casa`: this
        // also shows a write that went through the link into `vuota-altrove`, and homes made by
        // earlier cases do not disturb the comparison.
        const auto prima = prova::albero(tmp.percorso(), prova::Byte::hash);
        const auto r = creaCasa(casa);
        if (c.perche) {
            EXPECT_EQ(r.codice, 1) << c.nome;
            EXPECT_EQ(r.errori, rifiuto(casa, c.perche)) << c.nome;
            EXPECT_EQ(prova::albero(tmp.percorso(), prova::Byte::hash), prima) << c.nome;
        } else {
            EXPECT_EQ(r.codice, 0) << c.nome << r.errori;
            EXPECT_TRUE(fs::is_directory(casa / "Library/Containers/com.kelvart.tavelo")) << c.nome;
        }
    }
}

}  // namespace
