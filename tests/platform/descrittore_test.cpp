/*
 * Checks, against real folders, links and bind mounts, how a path is opened beneath a held folder
 * and who closes the descriptor that comes back. A folder is opened first as a bare descriptor,
 * and the relative paths are then resolved from that descriptor, so a refusal shows up as an error
 * carrying the failed call and its errno. The ownership cases ask the kernel through fcntl whether
 * a number is still open instead of relying on what the object says. The mount case runs in
 * isolation and brings its findings back as one string, compared outside.
 */
#include "platform/descrittore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/comune/cartella.h"
#include "tests/comune/isolato.h"

namespace fs = std::filesystem;
using piattaforma::apri;
using piattaforma::apriSotto;
using piattaforma::Montaggi;

namespace {

struct Caso {
    const char* relativo;
    int errore;  // 0: opened
};

// The folder held, as a bare descriptor: what the descriptor's own cases act on.
piattaforma::Descrittore tenuta(const fs::path& percorso) {
    auto aperta = apri(percorso, O_PATH | O_DIRECTORY);
    // A failed open becomes an empty descriptor, so the error is lost here and a caller that needs
    // an open one has to test it.
    return aperta ? std::move(*aperta) : piattaforma::Descrittore{};
}

TEST(Descrittore, ResolvesBeneathTheFolderAndRefusesLinksEscapesAndAbsolutePaths) {
    prova::CartellaTemporanea t;
    prova::scriviFile(t / "casa/Library/a.txt", "a");
    prova::scriviFile(t / "fuori/b.txt", "b");
    fs::create_directory_symlink(t / "fuori", t / "casa/Library/link");
    fs::create_directory_symlink("Library", t / "casa/dentro");
    const auto casa = apri(t / "casa", O_PATH | O_DIRECTORY);
    ASSERT_TRUE(casa);

    // The empty path opens the held folder itself. In "Library/../../fuori/b.txt" the first ".."
    // only returns to casa and the second climbs above it, hence EXDEV, while an absolute path is
    // told apart by EINVAL.
    const Caso casi[] = {
        {"Library/a.txt", 0},          {"", 0},
        {"Library/link/b.txt", ELOOP}, {"Library/link", ELOOP},
        {"dentro/a.txt", ELOOP},  // even a link that stays inside
        {"../fuori/b.txt", EXDEV},     {"Library/../../fuori/b.txt", EXDEV},
        {"/etc/passwd", EINVAL},       {"Library/manca", ENOENT},
    };
    for (const auto& caso : casi) {
        const auto fd = apriSotto(casa->fd(), caso.relativo, O_RDONLY);
        EXPECT_EQ(static_cast<bool>(fd), caso.errore == 0) << caso.relativo;
        if (caso.errore != 0) {
            EXPECT_EQ(fd.errore().numero, caso.errore) << caso.relativo;
            EXPECT_STREQ(fd.errore().chiamata, "openat2") << caso.relativo;
        }
    }
}

TEST(Descrittore, ClosesWhatItOwnsOnceAndMovesOwnership) {
    prova::CartellaTemporanea t;
    int numero = -1;
    {
        auto primo = tenuta(t.percorso());
        numero = primo.fd();
        piattaforma::Descrittore secondo = std::move(primo);
        // The moved-from object must be empty: secondo is destroyed first and closes the number,
        // and primo, destroyed after it, must not close it again.
        EXPECT_FALSE(primo);
        EXPECT_EQ(secondo.fd(), numero);
        EXPECT_NE(fcntl(numero, F_GETFD), -1);
    }
    EXPECT_EQ(fcntl(numero, F_GETFD), -1);
}

// Closing now tells the caller what close said; giving the descriptor up leaves it open.
TEST(Descrittore, ClosesNowReportingTheResultOrGivesTheDescriptorUp) {
    prova::CartellaTemporanea t;
    auto chiuso = tenuta(t.percorso());
    const int numero = chiuso.fd();
    EXPECT_TRUE(chiuso.chiudi());
    EXPECT_FALSE(chiuso);
    EXPECT_EQ(fcntl(numero, F_GETFD), -1);
    EXPECT_TRUE(chiuso.chiudi()) << "an empty one has nothing to close";

    auto altrui = tenuta(t.percorso());
    ASSERT_TRUE(altrui);
    // Nothing may open a descriptor between this close and the next one: the kernel hands out the
    // lowest free number, and chiudi would then succeed on a stranger's file instead of failing
    // with EBADF.
    ASSERT_EQ(close(altrui.fd()), 0);  // closed behind its back: close now fails
    const auto esito = altrui.chiudi();
    ASSERT_FALSE(esito);
    EXPECT_STREQ(esito.errore().chiamata, "close");
    EXPECT_EQ(esito.errore().numero, EBADF);

    auto dato = tenuta(t.percorso());
    // From here the number belongs to the test, which has to close it by hand.
    const int tenuto = dato.rilascia();
    EXPECT_FALSE(dato);
    EXPECT_NE(fcntl(tenuto, F_GETFD), -1);
    EXPECT_EQ(close(tenuto), 0);
}

TEST(Descrittore, TellsMountsApartEvenABindMountOfTheSameFileSystem) {
    const auto esito = prova::inIsolamento([] {
        prova::CartellaTemporanea t;
        prova::scriviFile(t / "casa/Library/Caches/x", "x");
        prova::scriviFile(t / "altrove/y", "y");
        // Both folders share one device number, so comparing devices would miss this mount. It
        // also hides x, leaving y as the file seen in Caches.
        if (mount((t / "altrove").c_str(), (t / "casa/Library/Caches").c_str(), nullptr, MS_BIND,
                  nullptr) != 0)
            return std::string("mount");
        const auto casa = apri(t / "casa", O_PATH | O_DIRECTORY);
        const auto libreria = apriSotto(casa->fd(), "Library", O_PATH | O_DIRECTORY);
        std::string testo;
        testo += piattaforma::eMontaggio(libreria->fd(), "Caches") ? "M" : "-";
        testo += piattaforma::eMontaggio(casa->fd(), "Library") ? "M" : "-";
        const auto attraverso = apriSotto(casa->fd(), "Library/Caches/y", O_RDONLY);
        testo += attraverso ? "aperto" : "rifiutato";
        // Each probe adds its piece: "M" for Caches, "-" for Library, then "rifiutato", " EXDEV "
        // and, once other mounts are allowed, "aperto".
        testo += !attraverso && attraverso.errore().numero == EXDEV ? " EXDEV " : " ? ";
        testo += apriSotto(casa->fd(), "Library/Caches/y", O_RDONLY, Montaggi::anche_altri)
                     ? "aperto"
                     : "rifiutato";
        return testo;
    });
    // Only a missing result skips; a bind mount that fails returns "mount" and fails the
    // comparison below.
    if (!esito) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(*esito, "M-rifiutato EXDEV aperto");
}

TEST(Descrittore, RelativeBeneathIsLexicalAndRefusesEscapes) {
    using piattaforma::relativoSotto;
    EXPECT_EQ(relativoSotto("/casa", "/casa/Library/x"), fs::path("Library/x"));
    EXPECT_EQ(relativoSotto("/casa/", "/casa/./Library//x"), fs::path("Library/x"));
    EXPECT_FALSE(relativoSotto("/casa", "/casa"));
    EXPECT_FALSE(relativoSotto("/casa", "/casa/../etc"));
    // A plain string prefix would accept "/casa2/x"; whole path components have to match.
    EXPECT_FALSE(relativoSotto("/casa", "/casa2/x"));
    EXPECT_FALSE(relativoSotto("/casa", "Library/x"));
}

}  // namespace
