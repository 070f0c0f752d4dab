// The private copy a database is read from: taken from the real file only when it is a regular
// file, with the journal and log beside that file, and never anywhere near the home.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/istantanea.h"
#include "tests/comune/cartella.h"

namespace piattaforma {
namespace {
namespace fs = std::filesystem;

TEST(Istantanea, SoloUnFileRegolareSiCopiaESenzaAttendere) {
    prova::CartellaTemporanea casa;
    // Opening a fifo for reading normally waits for a writer, and none ever comes here, so a copy
    // that opened it that way would hang the test rather than fail it.
    ASSERT_EQ(mkfifo((casa / "fifo").c_str(), 0600), 0);
    fs::create_directories(casa / "cartella");
    fs::create_symlink(casa / "fifo", casa / "verso-fifo");
    // Reading this device never reaches an end, so it has to be refused by its type, not after a
    // copy is tried.
    fs::create_symlink("/dev/zero", casa / "verso-zero");
    fs::create_symlink(casa / "cartella", casa / "verso-cartella");
    for (const char* nome : {"fifo", "verso-fifo", "verso-zero", "cartella", "verso-cartella"})
        EXPECT_FALSE(Istantanea::di(casa / nome, casa.percorso())) << nome;
    EXPECT_FALSE(Istantanea::di("/dev/zero", casa.percorso()));
    EXPECT_FALSE(Istantanea::di(casa / "manca", casa.percorso()));
}

TEST(Istantanea, IFileAccantoSonoQuelliDelFileVeroEDevonoEssereRegolari) {
    prova::CartellaTemporanea casa;
    prova::scriviFile(casa / "vero/db", "contenuto");
    prova::scriviFile(casa / "vero/db-journal", "giornale");
    // A decoy with different content beside the link: finding "giornale" in the copy proves the
    // journal was looked up next to the link's target.
    prova::scriviFile(casa / "documenti/db-journal", "accanto al collegamento");
    fs::create_symlink(casa / "vero/db", casa / "documenti/db");
    {
        const auto copia = Istantanea::di(casa / "documenti/db", casa.percorso());
        ASSERT_TRUE(copia);
        EXPECT_EQ(prova::leggiFile(copia->database()), "contenuto");
        EXPECT_EQ(prova::leggiFile(copia->database().string() + "-journal"), "giornale");
        EXPECT_FALSE(fs::exists(copia->database().string() + "-wal"));
    }

    prova::scriviFile(casa / "fuori", "di un altro");
    for (const char* suffisso : {"-wal", "-journal"}) {
        SCOPED_TRACE(suffisso);
        // Leaves only the companion under test beside the database. In the second round the file
        // is already gone, and remove then just returns false.
        fs::remove(casa / "vero/db-journal");
        // The target is a regular file, so the refusal can come only from the companion being a
        // link, although the database itself may be reached through one.
        fs::create_symlink(casa / "fuori", casa.percorso() / ("vero/db" + std::string(suffisso)));
        EXPECT_FALSE(Istantanea::di(casa / "vero/db", casa.percorso())) << "a link beside it";
        // The name must be free again, or mkfifo would fail with EEXIST.
        fs::remove(casa.percorso() / ("vero/db" + std::string(suffisso)));
        ASSERT_EQ(mkfifo((casa.percorso() / ("vero/db" + std::string(suffisso))).c_str(), 0600), 0);
        EXPECT_FALSE(Istantanea::di(casa / "vero/db", casa.percorso())) << "a fifo beside it";
        fs::remove(casa.percorso() / ("vero/db" + std::string(suffisso)));
    }
}

TEST(Istantanea, LaCopiaStaFuoriDallaCasaESeNeVa) {
    prova::CartellaTemporanea casa;
    prova::scriviFile(casa / "db", "contenuto");
    fs::create_directories(casa / "tmp");
    const char* prima = getenv("TMPDIR");
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::optional<std::string> tmpdir =
        prima ? std::optional<std::string>(prima) : std::nullopt;
    setenv("TMPDIR", (casa / "tmp").c_str(), 1);  // a temporary folder inside the home
    // Declared outside the block so that the path can still be checked after the copy is
    // destroyed.
    fs::path cartella;
    {
        const auto copia = Istantanea::di(casa / "db", casa.percorso());
        ASSERT_TRUE(copia);
        cartella = copia->database().parent_path();
        EXPECT_TRUE(fs::exists(copia->database()));
        EXPECT_TRUE(fs::is_empty(casa / "tmp"));
        // Links are resolved on both sides before comparing. From /tmp/a to /tmp/b the relative
        // path is "../b", and a leading ".." means the copy lies outside the home; a folder inside
        // it would start with its own name.
        const auto relativo = fs::weakly_canonical(cartella).lexically_relative(
            fs::weakly_canonical(casa.percorso()));
        EXPECT_EQ(*relativo.begin(), "..") << cartella;
        struct stat dati {};
        ASSERT_EQ(stat(cartella.c_str(), &dati), 0);
        EXPECT_EQ(dati.st_mode & 0777, 0700u);
    }
    // The environment is shared by the whole process, so later tests would see the change; a
    // variable that was unset is removed again, not left empty.
    if (tmpdir)
        setenv("TMPDIR", tmpdir->c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_FALSE(fs::exists(cartella)) << "the copy goes with its value";
}

}  // namespace
}  // namespace piattaforma
