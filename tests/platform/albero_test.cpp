// Copies of entries and of trees, comparisons of trees and renames that never replace, as
// the safety copy, the move to the Trash and the restore use them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "platform/albero.h"
#include "platform/cartella.h"
#include "platform/descrittore.h"
#include "platform/voce.h"
#include "support/file.h"
#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/isolato.h"
#include "tests/comune/processo.h"
#include "tests/platform/alberi_di_prova.h"

namespace {
namespace fs = std::filesystem;
using prova::alberoVario;
using prova::CartellaTemporanea;
using prova::suUnCore;

// The entry itself is described, never what a link points to. The struct starts zeroed and the
// result of lstat is not looked at, so for a missing path the mode reads as 0 and checks such as
// S_ISFIFO come out false.
struct stat statDi(const fs::path& p) {
    struct stat dati {};
    lstat(p.c_str(), &dati);
    return dati;
}

TEST(CopiaVoce, UnFileTieneByteModoETempi) {
    CartellaTemporanea cartella;
    // An empty file, a few bytes, and 300000 bytes, which is more than one 256 KiB buffer (262144)
    // can hold.
    for (std::size_t dimensione : {std::size_t{0}, std::size_t{5}, std::size_t{300000}}) {
        const fs::path da = cartella / ("da" + std::to_string(dimensione));
        const fs::path a = cartella / ("a" + std::to_string(dimensione));
        std::string byte(dimensione, '\0');
        // The pattern repeats every 251 bytes, a length that shares no factor with a power of two.
        // A block written at the wrong place therefore shows: 4096 bytes on, the pattern is
        // shifted by 80 positions and no longer matches.
        for (std::size_t i = 0; i < byte.size(); ++i) byte[i] = static_cast<char>(i * 7 % 251);
        prova::scriviFile(da, byte);
        // Set by hand after the write, so that the mode to be kept does not depend on the umask
        // the test runs under.
        chmod(da.c_str(), 0640);
        // The first of the pair is the access time, the second the modification time, and only the
        // latter is checked below. Its nanoseconds use all nine digits, so a copy that kept whole
        // seconds or microseconds would fail.
        const timespec tempi[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
        utimensat(AT_FDCWD, da.c_str(), tempi, 0);

        const auto copiati = piattaforma::copiaVoce(da, a);
        ASSERT_TRUE(copiati) << dimensione;
        // The figure returned is the space the source has allocated, in the 512-byte units of
        // st_blocks, and not its length. Zero is a valid success, so callers must tell it from a
        // failure by testing the result before reading the number.
        EXPECT_EQ(*copiati, statDi(da).st_blocks * 512);
        EXPECT_EQ(prova::leggiFile(a), byte);
        EXPECT_EQ(statDi(a).st_mode, statDi(da).st_mode);
        EXPECT_EQ(statDi(a).st_mtim.tv_sec, 1200000000);
        EXPECT_EQ(statDi(a).st_mtim.tv_nsec, 987654321);
    }
}

TEST(CopiaVoce, UnLinkRestaUnLinkEnonConta) {
    CartellaTemporanea cartella;
    fs::create_directories(cartella / "vera");
    prova::scriviFile(cartella / "vera" / "dentro", "non copiato");
    fs::create_directory_symlink("vera", cartella / "alla-cartella");
    fs::create_symlink("/non/esiste", cartella / "pendente");
    // The copy does not make the parent folder of its destination: that is left to the caller, as
    // the next step does.
    EXPECT_FALSE(piattaforma::copiaVoce(cartella / "pendente", cartella / "copie" / "pendente"))
        << "the folder for the copies is missing";
    fs::create_directories(cartella / "copie");
    for (const char* nome : {"alla-cartella", "pendente"}) {
        // Comparing with 0 asks for two things at once: that the copy succeeded and that it adds
        // nothing to the byte count.
        ASSERT_EQ(piattaforma::copiaVoce(cartella / nome, cartella / "copie" / nome), 0);
        EXPECT_TRUE(fs::is_symlink(cartella / "copie" / nome));
        // The target is kept as text, not resolved again: the copy of "alla-cartella" still says
        // "vera", though from inside "copie" that name leads nowhere.
        EXPECT_EQ(fs::read_symlink(cartella / "copie" / nome), fs::read_symlink(cartella / nome));
    }
}

TEST(CopiaVoce, NonSostituisceENonLasciaCopieAMeta) {
    CartellaTemporanea cartella;
    prova::scriviFile(cartella / "da", "nuovo");
    prova::scriviFile(cartella / "a", "vecchio");
    EXPECT_FALSE(piattaforma::copiaVoce(cartella / "da", cartella / "a"));
    EXPECT_EQ(prova::leggiFile(cartella / "a"), "vecchio");
    EXPECT_FALSE(piattaforma::copiaVoce(cartella / "manca", cartella / "b"));
    // The status is taken without following links, so even a dangling link left under the name "b"
    // would count as something left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(cartella / "b")));
}

TEST(CopiaVoce, UnaFifoVieneRifattaSenzaLeggerla) {
    CartellaTemporanea cartella;
    // Opening a fifo to read it waits until someone opens it for writing, and nobody does here. A
    // copy that treated it as a plain file would hang rather than fail, so it has to be made anew
    // from its type.
    ASSERT_EQ(mkfifo((cartella / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(piattaforma::copiaVoce(cartella / "fifo", cartella / "copia"), 0);
    EXPECT_TRUE(S_ISFIFO(statDi(cartella / "copia").st_mode));
}

TEST(RinominaSenzaSostituire, PrendeSoloUnNomeLibero) {
    CartellaTemporanea cartella;
    prova::scriviFile(cartella / "uno", "1");
    prova::scriviFile(cartella / "due", "2");
    // The result is an error code, so its truth runs the other way from copiaVoce: a value that
    // tests false means the rename was done, as the check on "tre" below relies on.
    EXPECT_EQ(piattaforma::rinominaSenzaSostituire(cartella / "uno", cartella / "due"),
              std::errc::file_exists);
    EXPECT_EQ(prova::leggiFile(cartella / "due"), "2");
    EXPECT_FALSE(piattaforma::rinominaSenzaSostituire(cartella / "uno", cartella / "tre"));
    EXPECT_EQ(prova::leggiFile(cartella / "tre"), "1");
}

TEST(RinominaSenzaSostituire, UnaCartellaPrendeSoloUnNomeLibero) {
    CartellaTemporanea cartella;
    prova::scriviFile(cartella / "nuova" / "f", "1");
    // The folder in the way is left empty on purpose of the case: a plain rename of a folder onto
    // an empty one succeeds and replaces it, so only a rename that refuses taken names passes
    // here.
    fs::create_directories(cartella / "presa");
    // An O_PATH descriptor is enough, since it serves only as the place from which the two
    // relative names are resolved.
    const auto dentro = piattaforma::apri(cartella.percorso(), O_PATH);
    EXPECT_EQ(piattaforma::rinominaSenzaSostituire(dentro->fd(), "nuova", "presa"),
              std::errc::file_exists);
    EXPECT_TRUE(fs::is_empty(cartella / "presa"));
    EXPECT_FALSE(piattaforma::rinominaSenzaSostituire(dentro->fd(), "nuova", "libera"));
    EXPECT_EQ(prova::leggiFile(cartella / "libera" / "f"), "1");
}

using piattaforma::Mancanza;

// What one tree copy reported, summed up. Reading a reason that was never reported through the
// map's operator[] gives 0, so the tests can ask for any reason without looking for it first.
struct Copia {
    std::map<Mancanza, int> mancanti;
    std::int64_t byte = 0;
    int file = 0;
    bool finita = false;
};

// The tree copy of `da` as `a`, both named by path for the test's sake.
Copia copia(const fs::path& da, const fs::path& a, std::function<bool()> fermati = {}) {
    Copia risultato;
    // The tree copy works on a name inside an open folder, for the source as for the destination,
    // so the parents are opened here and only the last component of each path is passed on. The
    // parent of the destination must already exist.
    const auto sopra = piattaforma::apri(da.parent_path(), O_PATH | O_DIRECTORY);
    const auto dentro = piattaforma::apri(a.parent_path(), O_PATH | O_DIRECTORY);
    // The members are filled in by position: sizes copied, entries left out, the question whether
    // to stop. With the default argument the last one is an empty function, and the copy then runs
    // to its end.
    const piattaforma::OsservaCopia osserva{[&](std::int64_t byte) {
                                                risultato.byte += byte;
                                                ++risultato.file;
                                            },
                                            [&](Mancanza m) { ++risultato.mancanti[m]; },
                                            std::move(fermati)};
    risultato.finita =
        piattaforma::copiaAlbero(sopra->fd(), da.filename(), dentro->fd(), a.filename(), osserva);
    return risultato;
}

TEST(CopiaAlbero, CopiaTuttoNascostiELinkCompresi) {
    CartellaTemporanea cartella;
    const fs::path dati = cartella / "com.kelvart.tavelo";
    prova::riempi(dati / "Data", 250, 40);
    fs::create_directories(dati / "vuota");
    prova::scriviFile(cartella / "fuori" / "segreto", "fuori dalla casa");
    // Seen from the folder "Data" the target leads to "fuori", beside the data. Followed instead
    // of copied as a link, it would bring "segreto" into the copy.
    fs::create_directory_symlink("../../fuori", dati / "Data" / "link-fuori");
    fs::create_directories(dati / "sola lettura");
    prova::scriviFile(dati / "sola lettura" / "file", "x");
    // The folder is closed to writing only once its file is in it. The copy has to keep the same
    // order: without root's privileges, a destination given mode 0555 before its content would
    // refuse the file.
    chmod((dati / "sola lettura").c_str(), 0555);
    ASSERT_EQ(mkfifo((dati / "fifo").c_str(), 0600), 0);
    const auto fuoriPrima = prova::albero(cartella / "fuori");

    const auto risultato = copia(dati, cartella / "copia");
    EXPECT_TRUE(risultato.finita);
    EXPECT_TRUE(risultato.mancanti.empty());
    EXPECT_EQ(risultato.file, 252);  // links and fifos add nothing
    // The sum is over the allocated sizes of the files alone. The link's own blocks are taken off
    // the weight of the folder because the copy reports no size for a link.
    EXPECT_EQ(risultato.byte,
              support::peso(dati) - statDi(dati / "Data" / "link-fuori").st_blocks * 512);
    // The fifo is checked by its type and then removed on both sides, so the comparison of the two
    // trees covers all the rest.
    fs::remove(dati / "fifo");
    EXPECT_TRUE(S_ISFIFO(statDi(cartella / "copia" / "fifo").st_mode));
    fs::remove(cartella / "copia" / "fifo");
    EXPECT_EQ(prova::albero(cartella / "copia"), prova::albero(dati));
    EXPECT_EQ(statDi(cartella / "copia" / "sola lettura").st_mode & 07777, 0555);
    EXPECT_EQ(prova::albero(cartella / "fuori"), fuoriPrima);
}

TEST(CopiaAlbero, OgniCosaNonFattaContaUnaMancanza) {
    CartellaTemporanea cartella;
    prova::scriviFile(cartella / "dati" / "a", "a");
    prova::scriviFile(cartella / "dati" / "b", "b");
    // The same folder stands in the way twice: first of a folder to be copied, then of a single
    // file. Neither merges with it nor replaces it.
    fs::create_directories(cartella / "esiste");
    // A folder that cannot be made counts once and its content is not tried.
    EXPECT_EQ(copia(cartella / "dati", cartella / "esiste").mancanti[Mancanza::illeggibile], 1);
    EXPECT_TRUE(fs::is_empty(cartella / "esiste"));
    // A file whose place is taken, and a source that vanished.
    EXPECT_EQ(copia(cartella / "dati" / "a", cartella / "esiste").mancanti[Mancanza::illeggibile],
              1);
    // A source that is not there is told as an entry left out, under the same reason as an
    // unreadable one, rather than ending the copy in some other way.
    EXPECT_EQ(copia(cartella / "manca", cartella / "nuovo").mancanti[Mancanza::illeggibile], 1);
}

TEST(CopiaAlbero, SiFermaTraUnFileELAltro) {
    CartellaTemporanea cartella;
    prova::riempi(cartella / "dati", 50, 10);
    // The first 20 asks are answered no and the 21st yes. The folder being copied uses up one of
    // the asks as well, which is why fewer than 20 files can have been copied by then.
    int chiesto = 0;
    const auto risultato =
        copia(cartella / "dati", cartella / "copia", [&] { return ++chiesto > 20; });
    EXPECT_FALSE(risultato.finita);
    EXPECT_LT(risultato.file, 20);
    EXPECT_GT(risultato.file, 0);
    EXPECT_EQ(chiesto, 21) << "asked once more after it said stop";
}

// A folder the user cannot list counts as missing, and so does a file in a folder that can be
// listed but not entered.
TEST(CopiaAlbero, UnaCartellaIllegibileManca) {
    CartellaTemporanea cartella;
    fs::permissions(cartella.percorso(), fs::perms::all, fs::perm_options::add);
    prova::scriviFile(cartella / "dati" / "letto", "si");
    prova::scriviFile(cartella / "dati" / "chiusa" / "a", "no");
    prova::scriviFile(cartella / "dati" / "chiusa" / "b", "no");
    prova::scriviFile(cartella / "dati" / "da elencare" / "c", "no");
    fs::create_directories(cartella / "arrivo");
    // The whole tree is handed to the user the copy will run as, before the modes are narrowed.
    // Being the owner does not help that user: the owner's bits of the mode are the ones that
    // apply, and they are what the two chmod below take away.
    ASSERT_EQ(
        prova::esegui("/bin/chown", {"-R", "65534:65534", cartella.percorso().string()}).codice, 0);
    // Without any permission the folder cannot even be listed, so it counts once and its two
    // files, whose names stay unknown, add nothing.
    chmod((cartella / "dati" / "chiusa").c_str(), 0);
    // Read without execute lets the names be listed but not reached: "c" is found and then cannot
    // be opened, which makes the second entry missing. With "letto" copied, that gives 1 copied
    // and 2 missing.
    chmod((cartella / "dati" / "da elencare").c_str(), 0600);
    // Root passes over permission bits, so the copy has to run as an ordinary user for the closed
    // folders to be closed at all. The counts come back as text because the function run that way
    // hands back a string.
    const auto testo = prova::comeUtente(65534, [&] {
        auto r = copia(cartella / "dati", cartella / "arrivo" / "dati");
        return std::to_string(r.file) + " copiati, " +
               std::to_string(r.mancanti[Mancanza::illeggibile]) + " mancanti";
    });
    EXPECT_EQ(testo, "1 copiati, 2 mancanti");
}

// The data extents of a file: offset and bytes of each, through SEEK_DATA / SEEK_HOLE.
std::map<off_t, std::string> estensioni(const fs::path& file) {
    // Keyed by offset, so two files are equal here only if their data lies at the same places,
    // with the same lengths and bytes. Only the extents are read: a sparse file of 1 GiB costs no
    // more memory than the data it holds.
    std::map<off_t, std::string> dati;
    const int fd = open(file.c_str(), O_RDONLY);
    const off_t fine = lseek(fd, 0, SEEK_END);
    for (off_t posto = 0; posto < fine;) {
        // A failure here is how the end is found when the file closes with a hole: there is no
        // more data after this point.
        const off_t inizio = lseek(fd, posto, SEEK_DATA);
        if (inizio < 0) break;
        // The end of a file counts as a hole, so this finds an end for the last extent too, and
        // the next round starts past the data just read.
        const off_t buco = lseek(fd, inizio, SEEK_HOLE);
        std::string byte(static_cast<std::size_t>(buco - inizio), '\0');
        pread(fd, byte.data(), byte.size(), inizio);
        dati[inizio] = byte;
        posto = buco;
    }
    close(fd);
    return dati;
}

// 1 GiB holding 8 KiB of data: the copy takes about 8 KiB, on the usual file system and on
// tmpfs (where the kernel's copy offload alone writes every hole).
std::string copiaRada(const fs::path& cartella) {
    // The faults are gathered in a string, empty when all is well, so that the same check can run
    // in the test itself and inside the isolated run, which hands back text.
    constexpr off_t gib = off_t{1} << 30;
    const fs::path dati = cartella / "dati";
    fs::create_directories(dati);
    const int fd = open((dati / "rado").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string blocco(4096, 'x');
    pwrite(fd, blocco.data(), blocco.size(), 0);
    // Writing at 700 MiB (offset 734003200) leaves everything since the first 4 KiB unwritten, and
    // the ftruncate that follows stretches the length to 1 GiB without allocating anything. The
    // file thus has a hole in the middle and one at its end.
    pwrite(fd, blocco.data(), blocco.size(), 700 << 20);
    ftruncate(fd, gib);
    close(fd);
    const auto prima = estensioni(dati / "rado");
    std::string guasti;
    const auto r = copia(dati, cartella / "copia");
    // The same file goes through the copy of a single entry as well, since both ways of copying
    // have to keep the holes.
    const auto rado = piattaforma::copiaVoce(dati / "rado", cartella / "da sola");
    for (const fs::path& fatta : {cartella / "copia" / "rado", cartella / "da sola"}) {
        const auto dopo = statDi(fatta);
        if (dopo.st_size != gib) guasti += fatta.filename().string() + ": size; ";
        // The limit leaves room above the 8 KiB of data for a file system that allocates in larger
        // units, and is still far below the 1 GiB that written holes would take.
        if (dopo.st_blocks * 512 > 64 * 1024)
            guasti += fatta.filename().string() + ": " + std::to_string(dopo.st_blocks * 512) +
                      " bytes allocated; ";
        if (estensioni(fatta) != prima) guasti += fatta.filename().string() + ": data differ; ";
    }
    if (!r.mancanti.empty() || !rado) guasti += "not copied";
    return guasti;
}

TEST(CopiaAlbero, IBuchiRestanoBuchi) {
    CartellaTemporanea cartella;
    EXPECT_EQ(copiaRada(cartella.percorso()), "") << "on the temporary folder's file system";
    const auto suTmpfs = prova::inIsolamento([&]() -> std::string {
        // Mounted over the temporary folder, the tmpfs hides what the first run left there, so the
        // names "dati" and "copia" are free again. It is 64 MiB large: a copy that filled in the
        // holes would not even fit.
        if (!prova::montaTmpfs(cartella.percorso().string(), "64m")) return "no tmpfs";
        return copiaRada(cartella.percorso());
    });
    if (!suTmpfs) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*suTmpfs, "") << "on tmpfs";
}

// Mounts inside the data (a file system of its own, a bind mount of a folder and of a file
// from outside, both on the same file system) are never descended into, and each counts.
TEST(CopiaAlbero, NonScendeInUnAltroMontaggio) {
    CartellaTemporanea cartella;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path dati = cartella / "dati";
        prova::scriviFile(dati / "proprio", "dei dati");
        prova::scriviFile(cartella / "fuori" / "estraneo", "non dei dati");
        prova::scriviFile(cartella / "fuori-file", "nemmeno questo");
        fs::create_directories(dati / "tmpfs");
        fs::create_directories(dati / "legata");
        // A bind mount of a file needs a file to be mounted on, as that of a folder needs a
        // folder.
        prova::scriviFile(dati / "file legato", "");
        if (!prova::montaTmpfs((dati / "tmpfs").string(), "1m")) return "no tmpfs";
        prova::scriviFile(dati / "tmpfs" / "altro", "su un altro volume");
        // Bind mounts from the same file system show the same device number as the data around
        // them, so comparing st_dev would miss both. They have to be recognised as mounts.
        if (mount((cartella / "fuori").c_str(), (dati / "legata").c_str(), nullptr, MS_BIND,
                  nullptr) != 0 ||
            mount((cartella / "fuori-file").c_str(), (dati / "file legato").c_str(), nullptr,
                  MS_BIND, nullptr) != 0)
            return "no bind mount";
        auto r = copia(dati, cartella / "copia");
        // The mount points are not made in the copy either, not even as empty folders: with three
        // of them left out, "proprio" is the only name expected in it.
        std::string testo = std::to_string(r.mancanti[Mancanza::altroMontaggio]) + " left out:";
        for (const auto& [nome, voce] : prova::albero(cartella / "copia")) testo += " " + nome;
        return testo;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "3 left out: proprio");
}

// What a tree copy told, in order, and whether any of it came from another thread than the
// caller's. The stop asks are only counted: they may run ahead of what is told.
struct Cronaca {
    std::vector<std::string> voci;
    int chiesto = 0;
    bool altroFilo = false;
    bool finita = false;
};

// With fermaDopo at 3 the first three asks get no and the fourth gets yes, so a copy that obeys
// ends with chiesto at 4. A negative value never stops it.
Cronaca cronaca(const fs::path& da, const fs::path& a, int fermaDopo = -1) {
    Cronaca c;
    const auto filo = std::this_thread::get_id();
    // No lock guards the account: the calls are expected on the thread that asked for the copy,
    // and one coming from elsewhere is noted in altroFilo for the test to see.
    const auto nota = [&](std::string voce) {
        if (std::this_thread::get_id() != filo) c.altroFilo = true;
        c.voci.push_back(std::move(voce));
    };
    const auto sopra = piattaforma::apri(da.parent_path(), O_PATH | O_DIRECTORY);
    const auto dentro = piattaforma::apri(a.parent_path(), O_PATH | O_DIRECTORY);
    const piattaforma::OsservaCopia osserva{
        [&](std::int64_t byte) { nota("copiato " + std::to_string(byte)); },
        [&](Mancanza m) { nota("manca " + std::to_string(static_cast<int>(m))); },
        [&] {
            if (std::this_thread::get_id() != filo) c.altroFilo = true;
            // The count goes up before the limit is looked at, so that asks are counted also in
            // the runs that never stop.
            return ++c.chiesto > fermaDopo && fermaDopo >= 0;
        }};
    c.finita =
        piattaforma::copiaAlbero(sopra->fd(), da.filename(), dentro->fd(), a.filename(), osserva);
    return c;
}

// Differences between two accounts of a copy, and between the trees they made.
std::string differenze(const Cronaca& uno, const Cronaca& molti, const fs::path& copiaUno,
                       const fs::path& copiaMolti) {
    std::string guasti;
    if (uno.voci != molti.voci) {
        std::size_t i = 0;
        while (i < uno.voci.size() && i < molti.voci.size() && uno.voci[i] == molti.voci[i]) ++i;
        // Where one account is the beginning of the other, the entry named is the first one the
        // shorter lacks: two entries against one, with the first equal, give "from entry 1 of
        // 2/1".
        guasti += "told differently from entry " + std::to_string(i) + " of " +
                  std::to_string(uno.voci.size()) + "/" + std::to_string(molti.voci.size()) + "; ";
    }
    if (uno.chiesto != molti.chiesto) guasti += "asked to stop a different number of times; ";
    if (uno.finita != molti.finita) guasti += "ended differently; ";
    if (uno.altroFilo || molti.altroFilo) guasti += "told on another thread; ";
    if (prova::albero(copiaUno) != prova::albero(copiaMolti)) guasti += "the copies differ; ";
    return guasti;
}

// The helpers change nothing of what the copy tells nor of its order: each size copied and
// each entry left out (mounts, a folder given as the copy's own) as one thread tells them,
// on the caller's thread, and the same tree.
TEST(CopiaAlbero, InParalleloRaccontaComeUnFiloSolo) {
    CartellaTemporanea cartella;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path dati = cartella / "dati";
        alberoVario(dati);
        // The mounts sit in folders far apart in the tree, so that what is told about them falls
        // among the sizes of the files, and an order changed by the helpers would show.
        for (const char* volume : {"c3/volume", "c17/volume", "c29/volume"}) {
            fs::create_directories(dati / volume);
            if (!prova::montaTmpfs((dati / volume).string(), "1m")) return "no tmpfs";
            prova::scriviFile(dati / volume / "x", "su un altro volume");
        }
        fs::create_symlink("f1", dati / "c5" / "link");
        // The run held to one core is the reference; the one after it is free to use helpers. Both
        // read the same source, which must not change between them.
        const auto uno = suUnCore([&] { return cronaca(dati, cartella / "uno"); });
        const auto molti = cronaca(dati, cartella / "molti");
        std::string guasti = differenze(uno, molti, cartella / "uno", cartella / "molti");
        // The accounts agreeing is not enough, as both could lack the same entries. These two
        // counts tie them to the tree itself: three mounts and 1770 files.
        if (std::count(molti.voci.begin(), molti.voci.end(), "manca 2") != 3)
            guasti += "the mounts not told; ";
        if (std::count_if(molti.voci.begin(), molti.voci.end(), [](const std::string& v) {
                return v.starts_with("copiato ");
            }) != 30 * 29 * 2 + 30)
            guasti += "not every file told; ";
        for (const char* volume : {"c3/volume", "c17/volume", "c29/volume"}) {
            // The copy has no trace of the mounts, so the source must lose them before the trees
            // are compared. The umount comes first because a folder with something mounted on it
            // cannot be removed, and all of it comes after both copies.
            std::ignore = umount((dati / volume).c_str());
            fs::remove(dati / volume);
        }
        if (prova::albero(cartella / "molti") != prova::albero(dati)) guasti += "not the tree; ";
        return guasti;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "");
}

// A stop asked in the middle ends the walk there: nothing is asked after it, nothing walked
// after it is copied, and each file the copy holds is whole and was told, helpers or not.
TEST(CopiaAlbero, UnaFermataANelMezzoNonLasciaFileAMeta) {
    CartellaTemporanea cartella;
    const fs::path dati = cartella / "dati";
    // Each of these files is 3 MiB of one letter of its own, from 'A' to 'P', so a file cut short,
    // or holding bytes of another, cannot pass for the right one.
    for (int i = 0; i < 16; ++i)
        prova::scriviFile(dati / "grandi" / ("g" + std::to_string(i)),
                          std::string(std::size_t{3} << 20, static_cast<char>('A' + i)));
    alberoVario(dati / "piccoli", 12);
    for (const int dopo : {3, 10, 40, 150}) {
        const fs::path copia = cartella / ("copia" + std::to_string(dopo));
        const auto c = cronaca(dati, copia, dopo);
        EXPECT_FALSE(c.finita) << dopo;
        EXPECT_EQ(c.chiesto, dopo + 1) << dopo;
        EXPECT_FALSE(c.altroFilo) << dopo;
        int file = 0;
        for (const auto& voce : fs::recursive_directory_iterator(copia)) {
            if (!voce.is_regular_file()) continue;
            ++file;
            EXPECT_EQ(prova::leggiFile(voce.path()),
                      prova::leggiFile(dati / voce.path().lexically_relative(copia)))
                << voce.path();
        }
        // The account holds files copied and entries left out alike, so this equality says two
        // things: each file in the copy was told, and stopping made nothing count as left out.
        EXPECT_EQ(static_cast<std::size_t>(file), c.voci.size()) << dopo;
        EXPECT_LT(file, dopo) << "the folders were entries too";
        // Stopped at the same ask, the run on one core must give the same account and the same
        // part of the tree.
        const auto uno = suUnCore([&] { return cronaca(dati, cartella / "uno", dopo); });
        EXPECT_EQ(differenze(uno, c, cartella / "uno", copia), "") << dopo;
        // The name "uno" is used again in the next round, and a copy takes only a free name.
        fs::remove_all(cartella / "uno");
    }
}

// However wide the tree, what waits for the helpers is bounded, and so are the descriptors
// it holds: a process allowed few still copies everything.
TEST(CopiaAlbero, UnAlberoLargoNonFinisceIDescrittori) {
    CartellaTemporanea cartella;
    const fs::path dati = cartella / "dati";
    for (int i = 0; i < 1500; ++i)
        prova::scriviFile(dati / "cartelle" / std::to_string(i) / "f", std::to_string(i));
    // File i holds i bytes, so the sizes run from 0 to 2999 and an empty file is among them.
    for (int i = 0; i < 3000; ++i)
        prova::scriviFile(dati / "file" / std::to_string(i), std::string(i % 5000, 'x'));
    const auto esito = prova::inIsolamento([&]() -> std::string {
        // Both the soft and the hard limit are lowered, and an unprivileged process cannot raise a
        // hard limit again, so this belongs in the isolated run. The 256 descriptors are far fewer
        // than the 1500 folders and 3000 files to copy.
        const rlimit poche{256, 256};
        if (setrlimit(RLIMIT_NOFILE, &poche) != 0) return "no limit";
        const auto c = cronaca(dati, cartella / "copia");
        std::string testo = std::to_string(c.voci.size()) + " told";
        // An entry left out for want of descriptors would be told like any other, so the first one
        // found goes into the text and the comparison below shows its reason.
        for (const auto& v : c.voci)
            if (v.starts_with("manca")) return testo + ", " + v;
        return testo;
    });
    if (!esito) GTEST_SKIP() << "no namespace here";
    EXPECT_EQ(*esito, "4500 told");
    EXPECT_EQ(prova::albero(cartella / "copia"), prova::albero(dati));
}

// A destination that fills up in the middle: the same files fit, the same are counted as
// left for want of space, in the same order, as with one thread.
TEST(CopiaAlbero, UnDiscoPienoFiniscePerUnFiloComePerMolti) {
    CartellaTemporanea cartella;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path dati = cartella / "dati";
        alberoVario(dati, 24);
        // Each copy gets a volume of its own and of the same size, so both start with the same
        // space free and can be expected to run out at the same file.
        for (const char* piccolo : {"uno", "molti"}) {
            fs::create_directories(cartella / piccolo);
            if (!prova::montaTmpfs((cartella / piccolo).string(), "8m")) return "no tmpfs";
        }
        const auto uno = suUnCore([&] { return cronaca(dati, cartella / "uno" / "copia"); });
        const auto molti = cronaca(dati, cartella / "molti" / "copia");
        std::string guasti = differenze(uno, molti, cartella / "uno", cartella / "molti");
        // Without this the test could pass on two copies that both fitted, having compared nothing
        // about a full disk.
        if (std::count(molti.voci.begin(), molti.voci.end(), "manca 1") < 100)
            guasti += "the destination did not fill up; ";
        return guasti;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "");
}

// The comparison that lets a copy from the safety copy count: each kind of difference is seen.
TEST(RipristinoConfronto, OgniDifferenzaSiVede) {
    // Each case changes only the second of two equal trees. "uguali" changes nothing and is the
    // one case where the comparison must say true.
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> casi = {
        {"uguali", [](const fs::path&) {}},
        {"un byte", [](const fs::path& b) { prova::scriviFile(b / "f", "contenutX"); }},
        {"piu' lungo", [](const fs::path& b) { prova::scriviFile(b / "f", "contenuto!"); }},
        {"modo", [](const fs::path& b) { chmod((b / "f").c_str(), 0600); }},
        {"modo cartella", [](const fs::path& b) { chmod((b / "d").c_str(), 0700); }},
        {"link",
         [](const fs::path& b) {
             fs::remove(b / "l");
             fs::create_symlink("altro", b / "l");
         }},
        {"in piu'", [](const fs::path& b) { prova::scriviFile(b / "d" / "nuovo", ""); }},
        {"in meno", [](const fs::path& b) { fs::remove(b / "d" / "g"); }},
        {"tipo",
         [](const fs::path& b) {
             fs::remove(b / "l");
             // The file holds just the text the link had as its target, "f", so length and bytes
             // agree with what reading the link gives and only the type tells them apart.
             prova::scriviFile(b / "l", "f");
         }},
    };
    for (const auto& [nome, cambia] : casi) {
        prova::CartellaTemporanea c;
        for (const char* lato : {"a", "b"}) {
            prova::scriviFile(c / lato / "f", "contenuto");
            prova::scriviFile(c / lato / "d" / "g", "g");
            fs::create_symlink("f", c / lato / "l");
            // The modes are set on both sides, so that they do not depend on the umask. The times
            // are not: the two trees are written one after the other, and the full comparison must
            // find them equal whatever their modification times.
            chmod((c / lato / "f").c_str(), 0644);
            chmod((c / lato / "d").c_str(), 0755);
        }
        cambia(c / "b");
        const auto cartella = piattaforma::tieniCartellaNonLink(c.percorso());
        EXPECT_EQ(piattaforma::stessoAlbero(cartella->fd(), "a", cartella->fd(), "b"),
                  std::string(nome) == "uguali")
            << nome;
    }
}

// A copy whose files were compared as written is compared afterwards by its shape, lengths
// and modification times: a write to the source after its file was copied is still seen, even
// one that leaves the bytes as they were.
TEST(RipristinoConfronto, DopoUnaCopiaConfrontataBastanoLunghezzeETempi) {
    // Here the source changes, after the copy was made. "riscritto uguale" writes the same single
    // byte again, so nothing but the modification time gives it away.
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> casi = {
        {"uguali", [](const fs::path&) {}},
        {"riscritto uguale", [](const fs::path& a) { prova::scriviFile(a / "d" / "g", "g"); }},
        {"piu' lungo", [](const fs::path& a) { prova::scriviFile(a / "f", "contenuto!"); }},
        {"modo", [](const fs::path& a) { chmod((a / "f").c_str(), 0600); }},
        {"in piu'", [](const fs::path& a) { prova::scriviFile(a / "d" / "nuovo", ""); }},
    };
    for (const auto& [nome, cambia] : casi) {
        prova::CartellaTemporanea c;
        prova::scriviFile(c / "a" / "f", "contenuto");
        prova::scriviFile(c / "a" / "d" / "g", "g");
        fs::create_symlink("f", c / "a" / "l");
        // Times well in the past, as a safety copy's are: a write now moves them on.
        for (const char* f : {"f", "d/g"})
            ASSERT_EQ(
                utimensat(AT_FDCWD, (c / "a" / f).c_str(),
                          std::array<timespec, 2>{timespec{1000, 0}, timespec{1000, 0}}.data(), 0),
                0);
        const auto cartella = piattaforma::tieniCartellaNonLink(c.percorso());
        bool mancante = false;
        piattaforma::OsservaCopia osserva;
        osserva.mancante = [&](piattaforma::Mancanza) { mancante = true; };
        // The files are compared while they are written, and this is what entitles the later
        // comparison to giaConfrontati, which no longer vouches for the bytes. It also needs a
        // copy that ended with nothing left out, hence the two assertions.
        osserva.confronta = true;
        ASSERT_TRUE(piattaforma::copiaAlbero(cartella->fd(), "a", cartella->fd(), "b", osserva));
        ASSERT_FALSE(mancante);
        cambia(c / "a");
        EXPECT_EQ(piattaforma::stessoAlbero(cartella->fd(), "a", cartella->fd(), "b",
                                            piattaforma::Contenuti::giaConfrontati),
                  std::string(nome) == "uguali")
            << nome;
    }
}

// The names of a tree's entries, as one line.
std::string nomi(const fs::path& cartella) {
    // The names come in the order prova::albero gives them, without the root itself, so a folder
    // that is there but empty gives an empty line.
    std::string testo;
    for (const auto& [nome, voce] : prova::albero(cartella))
        testo += (testo.empty() ? "" : " ") + nome;
    return testo;
}

// The removal never follows a link and never enters another mount (a bind mount of the same
// file system included); kept to the entries seen before, it leaves one that came since and
// the folders holding it. It says true only when nothing is left.
TEST(RimuoviAlbero, SoloQuelloCheGliSpetta) {
    CartellaTemporanea cartella;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path dati = cartella / "dati";
        prova::scriviFile(dati / "d" / "f", "1");
        prova::scriviFile(dati / "g", "2");
        prova::scriviFile(cartella / "fuori" / "estraneo", "non dei dati");
        fs::create_directory_symlink("../../fuori", dati / "d" / "link");
        fs::create_directories(dati / "legata");
        if (mount((cartella / "fuori").c_str(), (dati / "legata").c_str(), nullptr, MS_BIND,
                  nullptr) != 0)
            return "no bind mount";
        std::set<piattaforma::Identita> visti;
        // The empty name stands for "dati" itself. What is noted for "legata" is the folder
        // mounted there, so the filter would allow its removal: it is being a mount that must keep
        // it, not the filter.
        for (const char* voce : {"", "d", "d/f", "d/link", "g", "legata"})
            visti.insert({statDi(dati / voce).st_dev, statDi(dati / voce).st_ino});
        // Made after the identities were taken, so it is the one entry of the data the filter
        // refuses. Its folder "d" was seen, but cannot go while this is inside.
        prova::scriviFile(dati / "d" / "nuovo", "3");
        const auto sopra = piattaforma::tieniCartellaNonLink(cartella.percorso());
        const auto soltanto = [&](const piattaforma::Identita& voce) {
            return visti.contains(voce);
        };
        std::string testo;
        // In the first pass "f", "link" and "g" go, while "d/nuovo" and the mount stay. Without
        // the filter "d" goes too and only the mount is left, so the answer is still false. The
        // names are listed after each removal has run.
        testo += piattaforma::rimuoviAlbero(sopra->fd(), "dati", soltanto)
                     ? "kept to: gone"
                     : "kept to: " + nomi(dati);
        testo += piattaforma::rimuoviAlbero(sopra->fd(), "dati") ? "; all: gone"
                                                                 : "; all: " + nomi(dati);
        testo += "; outside: " + nomi(cartella / "fuori");
        if (umount((dati / "legata").c_str()) != 0) return testo + "; no umount";
        testo += piattaforma::rimuoviAlbero(sopra->fd(), "dati") ? "; unmounted: gone"
                                                                 : "; unmounted: " + nomi(dati);
        // A tree that is not there counts as removed: the answer is about what is left, not about
        // what this call did.
        testo += piattaforma::rimuoviAlbero(sopra->fd(), "dati") ? "; missing: gone"
                                                                 : "; missing: false";
        return testo;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito,
              "kept to: d d/nuovo legata legata/estraneo; all: legata legata/estraneo; outside: "
              "estraneo; unmounted: gone; missing: gone");
}

// A link read whole however long its target, whatever length the caller last saw; and the
// bytes of two files compared to their ends, at the sizes where a read ends a buffer.
TEST(VoceLetta, LinkLunghiEByteFinoAllaFine) {
    CartellaTemporanea cartella;
    const auto sopra = piattaforma::tieniCartellaNonLink(cartella.percorso());
    const std::string lungo(3000, 'x');
    fs::create_symlink(lungo, cartella / "lungo");
    // The length passed is only a hint: here it is unknown, too short and too long for a target of
    // 3000 characters, and none of them may cut the link or add to it.
    for (const std::size_t visto : {std::size_t{0}, std::size_t{10}, std::size_t{5000}}) {
        const auto letto = piattaforma::leggiLink(sopra->fd(), "lungo", visto);
        ASSERT_TRUE(letto) << visto;
        EXPECT_EQ(*letto, lungo) << visto;
    }
    const auto manca = piattaforma::leggiLink(sopra->fd(), "manca");
    ASSERT_FALSE(manca);
    EXPECT_EQ(manca.errore().numero, ENOENT);

    constexpr std::size_t blocco = 256 * 1024;
    for (const std::size_t misura :
         {std::size_t{0}, std::size_t{1}, blocco - 1, blocco, blocco + 1, 3 * blocco}) {
        std::string byte(misura, 'a');
        prova::scriviFile(cartella / "a", byte);
        // The second file is written afresh and both are opened again at each call, so every
        // comparison starts at offset 0. A visto of 0 says that the length is not known.
        const auto confronta = [&](const std::string& altro, std::int64_t visto) {
            prova::scriviFile(cartella / "b", altro);
            const piattaforma::Descrittore a(open((cartella / "a").c_str(), O_RDONLY));
            const piattaforma::Descrittore b(open((cartella / "b").c_str(), O_RDONLY));
            return piattaforma::stessiByte(a.fd(), b.fd(), visto);
        };
        EXPECT_TRUE(confronta(byte, static_cast<std::int64_t>(misura))) << misura;
        EXPECT_TRUE(confronta(byte, 0)) << misura << ", its length not known";
        // The first misura bytes are equal, so a comparison that stopped at the expected length
        // would say true. It has to read on until both files end.
        EXPECT_FALSE(confronta(byte + "z", static_cast<std::int64_t>(misura))) << misura;
        // An empty file has no shorter version and no last byte: substr(1) would throw and back()
        // would have nothing to refer to.
        if (misura == 0) continue;
        // All the bytes are the same letter, so the shorter file agrees as far as it goes and only
        // its earlier end makes the difference.
        EXPECT_FALSE(confronta(byte.substr(1), static_cast<std::int64_t>(misura))) << misura;
        std::string ultimo = byte;
        ultimo.back() = 'b';
        EXPECT_FALSE(confronta(ultimo, static_cast<std::int64_t>(misura))) << misura;
    }
}

// A file swapped with another one right after the removal looked at it is not removed in its
// place: the other one stays whole, under the name it came to, and nothing is left aside.
TEST(RimuoviAlbero, UnFileScambiatoDopoLoSguardoResta) {
    CartellaTemporanea cartella;
    prova::scriviFile(cartella / "voce", "nostro");
    prova::scriviFile(cartella / "altra", "altro");
    const piattaforma::Identita nostra{statDi(cartella / "voce").st_dev,
                                       statDi(cartella / "voce").st_ino};
    bool scambiata = false;
    const auto soltanto = [&](const piattaforma::Identita& voce) {
        // The swap is done from inside the filter, after the removal has identified the entry and
        // before it acts on it. It happens once only: a second exchange would put the two files
        // back in their places.
        if (!std::exchange(scambiata, true))
            renameat2(AT_FDCWD, (cartella / "voce").c_str(), AT_FDCWD, (cartella / "altra").c_str(),
                      RENAME_EXCHANGE);
        // The answer is about the entry looked at before the swap, so it says yes, while the name
        // "voce" now leads to the other file. The removal has to notice that by itself.
        return voce == nostra;
    };
    const auto sopra = piattaforma::tieniCartellaNonLink(cartella.percorso());
    EXPECT_FALSE(piattaforma::rimuoviAlbero(sopra->fd(), "voce", soltanto));
    EXPECT_TRUE(scambiata);
    // The whole folder is compared, so a file set aside under a temporary name and not put back
    // would show as a third entry.
    const std::map<std::string, std::string> atteso = {{"altra", "F:nostro"}, {"voce", "F:altro"}};
    EXPECT_EQ(prova::albero(cartella.percorso()), atteso);
}

}  // namespace
