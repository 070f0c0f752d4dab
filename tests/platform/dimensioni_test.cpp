// The size walk stays on the mount it starts on.
#include "platform/dimensioni.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <string>

#include "support/file.h"
#include "tests/comune/cartella.h"
#include "tests/comune/isolato.h"

namespace {
namespace fs = std::filesystem;

std::int64_t blocchi(const fs::path& p) {
    struct stat dati {};
    lstat(p.c_str(), &dati);
    return static_cast<std::int64_t>(dati.st_blocks) * 512;
}

// Below the item: a bind mount of a folder from elsewhere on the same file system (the same
// device number, so only the mount tells), and a tmpfs. Neither is counted: their space is
// not the item's and is not freed with it.
TEST(Dimensioni, NonEntraInAltriMontaggi) {
    prova::CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path voce = c / "voce";
        prova::scriviFile(voce / "proprio", std::string(10000, 'p'));
        prova::scriviFile(c / "estraneo" / "grande", std::string(1 << 20, 'e'));
        fs::create_directories(voce / "sotto" / "legato");
        fs::create_directories(voce / "sotto" / "memoria");
        if (mount((c / "estraneo").c_str(), (voce / "sotto" / "legato").c_str(), nullptr, MS_BIND,
                  nullptr) != 0 ||
            !prova::montaTmpfs((voce / "sotto" / "memoria").string()))
            return "no mount";
        prova::scriviFile(voce / "sotto" / "memoria" / "nel tmpfs", std::string(1 << 20, 'm'));
        const std::int64_t atteso = blocchi(voce / "proprio");
        std::string errori;
        if (support::peso(voce) != atteso)
            errori += "peso " + std::to_string(support::peso(voce)) + " instead of " +
                      std::to_string(atteso) + "; ";
        if (support::peso(voce / "sotto" / "legato") != blocchi(c / "estraneo" / "grande"))
            errori += "a mount point's own tree is still measured; ";
        return errori;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "");
}

}  // namespace
