/*
 * Checks scriviFileNuovo in folders where the write succeeds, clashes with an entry or runs out of
 * rights or space. Each row of the table is prepared, written and inspected by scriviNelCaso,
 * which answers with a text of what went wrong, because some rows run as another user or in a
 * mount namespace of their own and hand back a text. The last test keeps the file open and appends
 * to it through aggiungiInFondo.
 */
#include "platform/scrittura.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "tests/comune/altro_utente.h"
#include "tests/comune/cartella.h"
#include "tests/comune/isolato.h"

namespace fs = std::filesystem;
using piattaforma::Comparsa;
using piattaforma::Dopo;

namespace {

// The iterator lists a dangling link too, without following it, and a set makes two listings
// comparable whatever order the folder gives them in.
std::set<std::string> nomi(const fs::path& cartella) {
    std::set<std::string> trovati;
    for (const auto& voce : fs::directory_iterator(cartella))
        trovati.insert(voce.path().filename().string());
    return trovati;
}

// Where the new file is written.
enum class Luogo {
    libero,        // an empty folder
    preso,         // a file of the user's already bears the name
    collegamento,  // a dangling link bears it, pointing at a file not there yet
    pieno,         // a tmpfs too small for the text
    solaLettura,   // a folder the writing user may not change
};

struct Caso {
    const char* nome;
    Luogo luogo;
    Comparsa comparsa;
    mode_t modo;
    int errore;  // 0: written
};

// What a case shows wrong, written in `cartella`; empty when all is as it should be.
std::string scriviNelCaso(const Caso& c, const fs::path& cartella) {
    // One mebibyte against the 256k volume mounted for this case, so the space must run out before
    // the whole text is written.
    const std::string testo = c.luogo == Luogo::pieno ? std::string(1 << 20, 'x') : "righe\n";
    if (c.luogo == Luogo::preso) prova::scriviFile(cartella / "nuovo", "dell'utente");
    if (c.luogo == Luogo::collegamento)
        fs::create_symlink(cartella / "altrove", cartella / "nuovo");
    const auto prima = nomi(cartella);
    const auto tenuta = piattaforma::apri(cartella, O_RDONLY | O_DIRECTORY);
    if (!tenuta) return "folder not opened";
    // The folder is opened before its rights go, yet creating an entry is checked against its mode
    // at that moment, so the descriptor already held does not bypass 0555.
    if (c.luogo == Luogo::solaLettura) chmod(cartella.c_str(), 0555);
    const auto scrivi = [&]() -> std::string {
        const auto scritto =
            piattaforma::scriviFileNuovo(tenuta->fd(), "nuovo", testo, c.modo, c.comparsa);
        // With no Dopo argument, a success must come back without a descriptor still open.
        if (scritto && c.errore == 0) return scritto->fd() < 0 ? "" : "left open; ";
        if (scritto) return "written; ";
        if (scritto.errore().numero != c.errore)
            return std::string("failed in ") + scritto.errore().chiamata + " with " +
                   std::to_string(scritto.errore().numero) + "; ";
        return "";
    };
    // Root may write anywhere: the read-only case writes as a user of no rights.
    std::string guasti =
        c.luogo == Luogo::solaLettura ? prova::comeUtente(prova::nessuno, scrivi) : scrivi();
    chmod(cartella.c_str(), 0755);
    if (c.errore != 0) {
        // A half-written file or a temporary name would show up as an entry that was not in the
        // first listing.
        if (nomi(cartella) != prima) guasti += "something left behind; ";
        if (c.luogo == Luogo::preso && prova::leggiFile(cartella / "nuovo") != "dell'utente")
            guasti += "the user's file replaced; ";
        // exists() looks at the link's target, which was absent at the start: it is there only if
        // the write went through the link.
        if (c.luogo == Luogo::collegamento && fs::exists(cartella / "altrove"))
            guasti += "written through the link; ";
        return guasti;
    }
    struct stat dati {};
    // lstat judges the entry itself, so a link to a regular file would not pass.
    if (lstat((cartella / "nuovo").c_str(), &dati) != 0 || !S_ISREG(dati.st_mode))
        return guasti + "no file; ";
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. The
    // table runs under umask 077, which would cut a plain 0644 to 0600.
    if ((dati.st_mode & 07777) != c.modo) {
        char modo[16];
        std::snprintf(modo, sizeof modo, "%o", static_cast<unsigned>(dati.st_mode & 07777));
        guasti += std::string("mode ") + modo + "; ";
    }
    if (prova::leggiFile(cartella / "nuovo") != testo) guasti += "other content; ";
    if (nomi(cartella) != std::set<std::string>{"nuovo"}) guasti += "other entries; ";
    return guasti;
}

TEST(ScriviFileNuovo, WritesANewFileWholeWithItsModeAndNeverReplacesOrLeavesAPart) {
    // The full-volume rows stay last: when the mount namespace is refused, the skip leaves the
    // whole test, and by then the other rows have been checked.
    const Caso casi[] = {
        {"new, named at once", Luogo::libero, Comparsa::subito, 0644, 0},
        {"new, linked in whole", Luogo::libero, Comparsa::intera, 0600, 0},
        {"name taken", Luogo::preso, Comparsa::subito, 0644, EEXIST},
        {"name taken, linked in whole", Luogo::preso, Comparsa::intera, 0600, EEXIST},
        {"dangling link at the name", Luogo::collegamento, Comparsa::subito, 0600, EEXIST},
        {"dangling link, linked in whole", Luogo::collegamento, Comparsa::intera, 0600, EEXIST},
        {"read-only folder", Luogo::solaLettura, Comparsa::subito, 0644, EACCES},
        {"read-only folder, linked in whole", Luogo::solaLettura, Comparsa::intera, 0644, EACCES},
        {"full volume", Luogo::pieno, Comparsa::subito, 0644, ENOSPC},
        {"full volume, linked in whole", Luogo::pieno, Comparsa::intera, 0600, ENOSPC},
    };
    // The mode is the one asked, whatever the umask takes away.
    const mode_t umaskPrima = umask(077);
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        prova::CartellaTemporanea t;
        const fs::path cartella = t / "cartella";
        fs::create_directories(cartella);
        if (c.luogo != Luogo::pieno) {
            EXPECT_EQ(scriviNelCaso(c, cartella), "");
            continue;
        }
        const auto esito = prova::inIsolamento([&]() -> std::string {
            // A refused mount fails the row, while a refused namespace only skips it.
            if (!prova::montaTmpfs(cartella.string(), "256k")) return "no tmpfs";
            return scriviNelCaso(c, cartella);
        });
        if (!esito) GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(*esito, "");
    }
    umask(umaskPrima);
}

// Kept open, the file is the caller's to go on writing; what was written is already there.
TEST(ScriviFileNuovo, KeptOpenTheFileTakesWhatFollows) {
    prova::CartellaTemporanea t;
    const auto cartella = piattaforma::apri(t.percorso(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(cartella);
    auto scritto = piattaforma::scriviFileNuovo(cartella->fd(), "record", "prima\n", 0600,
                                                Comparsa::subito, Dopo::tieniAperto);
    ASSERT_TRUE(scritto);
    // The assertion before this one is for the call, this one for the descriptor it was asked to
    // keep.
    ASSERT_TRUE(*scritto);
    EXPECT_EQ(prova::leggiFile(t / "record"), "prima\n");
    // The word prima and its newline make six bytes; the append adds five and moves the caller's
    // length to 11.
    off_t lunghezza = 6;
    EXPECT_TRUE(piattaforma::aggiungiInFondo(scritto->fd(), lunghezza, "dopo\n"));
    EXPECT_EQ(lunghezza, 11);
    EXPECT_EQ(prova::leggiFile(t / "record"), "prima\ndopo\n");
}

}  // namespace
