/*
 * Checks how folders are opened below a folder already held by its descriptor, and how they are
 * opened by a plain path. One helper turns each result into a short text, either the kind of
 * descriptor obtained or the failing call with its errno name, so that successes and refusals
 * compare in the same way. The tests build real trees in a temporary folder; the one on mounts
 * runs isolated and is skipped where that isolation cannot be had.
 */
#include "platform/cartella.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/comune/cartella.h"
#include "tests/comune/isolato.h"

namespace fs = std::filesystem;
using piattaforma::apriCartellaSotto;
using piattaforma::ComeSotto;
using piattaforma::Creazione;
using piattaforma::Montaggi;

namespace {

// "held", "read" or the failing call and its error, for a table of cases.
std::string comeAperta(const piattaforma::Risultato<piattaforma::Descrittore>& aperta) {
    if (!aperta)
        return std::string(aperta.errore().chiamata) + " " +
               strerrorname_np(aperta.errore().numero);
    // F_GETFL reports O_PATH for a descriptor opened with it. Such a descriptor refers to the
    // folder but cannot list it, so "held" and "read" tell the two kinds apart.
    return (fcntl(aperta->fd(), F_GETFL) & O_PATH) ? "held" : "read";
}

}  // namespace

TEST(ApriCartellaSotto, GoesDownNeverThroughALinkOrAboveTheFolderAndMakesWhatIsMissing) {
    prova::CartellaTemporanea t;
    fs::create_directories(t / "fuori");
    prova::scriviFile(t / "casa/a/b/f", "f");
    fs::create_directory_symlink(t / "fuori", t / "casa/a/fuori");
    fs::create_directory_symlink("b", t / "casa/a/dentro");
    const auto casa = piattaforma::tieniCartellaNonLink(t / "casa");
    ASSERT_TRUE(casa);

    struct Caso {
        const char* relativo;
        ComeSotto come;
        const char* atteso;
    };
    // The order counts: "a/nuova" must fail with ENOENT before the last row makes it on the way to
    // "a/nuova/sotto".
    const Caso casi[] = {
        {"a/b", {}, "held"},
        {"a/b", {.lettura = true}, "read"},
        {"", {.lettura = true}, "read"},
        {"a/fuori", {}, "openat2 ELOOP"},
        {"a/dentro", {}, "openat2 ELOOP"},  // even a link that stays inside
        {"a/dentro/f", {.creazione = Creazione::mancanti}, "openat2 ELOOP"},
        {"..", {}, "openat2 EXDEV"},
        {"a/../a", {}, "openat2 EXDEV"},  // no "..", even one that stays inside
        {"a/b/f", {}, "openat2 ENOTDIR"},
        {"a/b/f/g", {.creazione = Creazione::mancanti}, "openat2 ENOTDIR"},
        {"a/nuova", {}, "openat2 ENOENT"},
        {"a/nuova/sotto", {.lettura = true, .creazione = Creazione::mancanti}, "read"},
    };
    for (const auto& caso : casi)
        EXPECT_EQ(comeAperta(apriCartellaSotto(casa->fd(), caso.relativo, caso.come)), caso.atteso)
            << caso.relativo;
    struct stat dati {};
    ASSERT_EQ(stat((t / "casa/a/nuova/sotto").c_str(), &dati), 0);
    EXPECT_TRUE(S_ISDIR(dati.st_mode));
    EXPECT_FALSE(fs::exists(t / "fuori/f")) << "nothing made through the link";
}

TEST(ApriCartellaSotto, StaysOnTheFolderMountOnlyWhenAsked) {
    const auto esito = prova::inIsolamento([] {
        prova::CartellaTemporanea t;
        fs::create_directories(t / "casa/Documents");
        fs::create_directories(t / "altrove/dentro");
        // A bind mount from the same file system keeps the device number, so comparing st_dev
        // would not notice it: the EXDEV expected below has to come from the mount itself.
        if (mount((t / "altrove").c_str(), (t / "casa/Documents").c_str(), nullptr, MS_BIND,
                  nullptr) != 0)
            return std::string("mount");
        const auto casa = piattaforma::tieniCartellaNonLink(t / "casa");
        if (!casa) return std::string("home");
        // The two opens share the path and differ only in montaggi, so the refusal cannot come
        // from the path.
        return comeAperta(apriCartellaSotto(casa->fd(), "Documents/dentro",
                                            {.lettura = true, .montaggi = Montaggi::stesso})) +
               ", " +
               comeAperta(apriCartellaSotto(casa->fd(), "Documents/dentro",
                                            {.lettura = true, .montaggi = Montaggi::anche_altri}));
    });
    if (!esito) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(*esito, "openat2 EXDEV, read");
}

// The two opens by the user's path differ in the last step: one follows a link there, the
// other refuses it; both follow the links above.
TEST(CartellaPerPercorso, OnlyTheReadingOpenFollowsALinkAsTheLastStep) {
    prova::CartellaTemporanea t;
    fs::create_directories(t / "vera/sotto");
    fs::create_directory_symlink(t / "vera", t / "link");
    const auto tieni = [](const fs::path& p) {
        return comeAperta(piattaforma::tieniCartellaNonLink(p));
    };
    const auto apri = [](const fs::path& p) {
        return comeAperta(piattaforma::apriCartellaSeguendoLink(p));
    };
    // Here the link is a middle step, so both opens get through; in the next checks it is the last
    // one.
    EXPECT_EQ(tieni(t / "link/sotto"), "held");
    EXPECT_EQ(apri(t / "link/sotto"), "read");
    EXPECT_EQ(tieni(t / "link"), "open ENOTDIR");  // the link itself, not a folder
    EXPECT_EQ(apri(t / "link"), "read");
    EXPECT_EQ(apri(t / "manca"), "open ENOENT");
}
