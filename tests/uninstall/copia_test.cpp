// Copies of entries and of data folders, as the safety copy makes them, and the safety copy
// of the uninstall: where it may go, what it leaves out and how it says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

#include "platform/copia.h"
#include "platform/descrittore.h"
#include "platform/posto.h"
#include "support/file.h"
#include "support/formati.h"
#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/isolato.h"
#include "tests/comune/processo.h"
#include "uninstall/disinstallazione.h"

namespace {
namespace fs = std::filesystem;
using prova::CartellaTemporanea;

struct stat statDi(const fs::path& p) {
    struct stat dati {};
    lstat(p.c_str(), &dati);
    return dati;
}

TEST(CopiaVoce, UnFileTieneByteModoETempi) {
    CartellaTemporanea cartella;
    for (std::size_t dimensione : {std::size_t{0}, std::size_t{5}, std::size_t{300000}}) {
        const fs::path da = cartella / ("da" + std::to_string(dimensione));
        const fs::path a = cartella / ("a" + std::to_string(dimensione));
        std::string byte(dimensione, '\0');
        for (std::size_t i = 0; i < byte.size(); ++i) byte[i] = static_cast<char>(i * 7 % 251);
        prova::scriviFile(da, byte);
        chmod(da.c_str(), 0640);
        const timespec tempi[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
        utimensat(AT_FDCWD, da.c_str(), tempi, 0);

        const auto copiati = piattaforma::copiaVoce(da, a);
        ASSERT_TRUE(copiati) << dimensione;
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
    EXPECT_FALSE(piattaforma::copiaVoce(cartella / "pendente", cartella / "copie" / "pendente"))
        << "the folder for the copies is missing";
    fs::create_directories(cartella / "copie");
    for (const char* nome : {"alla-cartella", "pendente"}) {
        ASSERT_EQ(piattaforma::copiaVoce(cartella / nome, cartella / "copie" / nome), 0);
        EXPECT_TRUE(fs::is_symlink(cartella / "copie" / nome));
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
    EXPECT_FALSE(fs::exists(fs::symlink_status(cartella / "b")));
}

TEST(CopiaVoce, UnaFifoVieneRifattaSenzaLeggerla) {
    CartellaTemporanea cartella;
    ASSERT_EQ(mkfifo((cartella / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(piattaforma::copiaVoce(cartella / "fifo", cartella / "copia"), 0);
    EXPECT_TRUE(S_ISFIFO(statDi(cartella / "copia").st_mode));
}

TEST(RinominaSenzaSostituire, PrendeSoloUnNomeLibero) {
    CartellaTemporanea cartella;
    prova::scriviFile(cartella / "uno", "1");
    prova::scriviFile(cartella / "due", "2");
    EXPECT_EQ(piattaforma::rinominaSenzaSostituire(cartella / "uno", cartella / "due"),
              std::errc::file_exists);
    EXPECT_EQ(prova::leggiFile(cartella / "due"), "2");
    EXPECT_FALSE(piattaforma::rinominaSenzaSostituire(cartella / "uno", cartella / "tre"));
    EXPECT_EQ(prova::leggiFile(cartella / "tre"), "1");
}

TEST(RinominaSenzaSostituire, UnaCartellaPrendeSoloUnNomeLibero) {
    CartellaTemporanea cartella;
    prova::scriviFile(cartella / "nuova" / "f", "1");
    fs::create_directories(cartella / "presa");
    const piattaforma::Descrittore dentro = piattaforma::apri(cartella.percorso(), O_PATH);
    EXPECT_EQ(piattaforma::rinominaSenzaSostituire(dentro.fd(), "nuova", "presa"),
              std::errc::file_exists);
    EXPECT_TRUE(fs::is_empty(cartella / "presa"));
    EXPECT_FALSE(piattaforma::rinominaSenzaSostituire(dentro.fd(), "nuova", "libera"));
    EXPECT_EQ(prova::leggiFile(cartella / "libera" / "f"), "1");
}

using piattaforma::Mancanza;

struct Copia {
    std::map<Mancanza, int> mancanti;
    std::int64_t byte = 0;
    int file = 0;
    bool finita = false;
};

// The tree copy of `da` as `a`, both named by path for the test's sake.
Copia copia(const fs::path& da, const fs::path& a, std::function<bool()> fermati = {}) {
    Copia risultato;
    const auto sopra = piattaforma::apri(da.parent_path(), O_PATH | O_DIRECTORY);
    const auto dentro = piattaforma::apri(a.parent_path(), O_PATH | O_DIRECTORY);
    const piattaforma::OsservaCopia osserva{[&](std::int64_t byte) {
                                                risultato.byte += byte;
                                                ++risultato.file;
                                            },
                                            [&](Mancanza m) { ++risultato.mancanti[m]; },
                                            std::move(fermati)};
    risultato.finita =
        piattaforma::copiaAlbero(sopra.fd(), da.filename(), dentro.fd(), a.filename(), osserva);
    return risultato;
}

TEST(CopiaAlbero, CopiaTuttoNascostiELinkCompresi) {
    CartellaTemporanea cartella;
    const fs::path dati = cartella / "com.kelvart.tavelo";
    prova::riempi(dati / "Data", 250, 40);
    fs::create_directories(dati / "vuota");
    prova::scriviFile(cartella / "fuori" / "segreto", "fuori dalla casa");
    fs::create_directory_symlink("../../fuori", dati / "Data" / "link-fuori");
    fs::create_directories(dati / "sola lettura");
    prova::scriviFile(dati / "sola lettura" / "file", "x");
    chmod((dati / "sola lettura").c_str(), 0555);
    ASSERT_EQ(mkfifo((dati / "fifo").c_str(), 0600), 0);
    const auto fuoriPrima = prova::albero(cartella / "fuori");

    const auto risultato = copia(dati, cartella / "copia");
    EXPECT_TRUE(risultato.finita);
    EXPECT_TRUE(risultato.mancanti.empty());
    EXPECT_EQ(risultato.file, 252);  // links and fifos add nothing
    EXPECT_EQ(risultato.byte,
              support::peso(dati) - statDi(dati / "Data" / "link-fuori").st_blocks * 512);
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
    fs::create_directories(cartella / "esiste");
    // A folder that cannot be made counts once and its content is not tried.
    EXPECT_EQ(copia(cartella / "dati", cartella / "esiste").mancanti[Mancanza::illeggibile], 1);
    EXPECT_TRUE(fs::is_empty(cartella / "esiste"));
    // A file whose place is taken, and a source that vanished.
    EXPECT_EQ(copia(cartella / "dati" / "a", cartella / "esiste").mancanti[Mancanza::illeggibile],
              1);
    EXPECT_EQ(copia(cartella / "manca", cartella / "nuovo").mancanti[Mancanza::illeggibile], 1);
}

TEST(CopiaAlbero, SiFermaTraUnFileELAltro) {
    CartellaTemporanea cartella;
    prova::riempi(cartella / "dati", 50, 10);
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
    ASSERT_EQ(
        prova::esegui("/bin/chown", {"-R", "65534:65534", cartella.percorso().string()}).codice, 0);
    chmod((cartella / "dati" / "chiusa").c_str(), 0);
    chmod((cartella / "dati" / "da elencare").c_str(), 0600);
    const auto testo = prova::comeUtente(65534, [&] {
        auto r = copia(cartella / "dati", cartella / "arrivo" / "dati");
        return std::to_string(r.file) + " copiati, " +
               std::to_string(r.mancanti[Mancanza::illeggibile]) + " mancanti";
    });
    EXPECT_EQ(testo, "1 copiati, 2 mancanti");
}

// The data extents of a file: offset and bytes of each, through SEEK_DATA / SEEK_HOLE.
std::map<off_t, std::string> estensioni(const fs::path& file) {
    std::map<off_t, std::string> dati;
    const int fd = open(file.c_str(), O_RDONLY);
    const off_t fine = lseek(fd, 0, SEEK_END);
    for (off_t posto = 0; posto < fine;) {
        const off_t inizio = lseek(fd, posto, SEEK_DATA);
        if (inizio < 0) break;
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
    constexpr off_t gib = off_t{1} << 30;
    const fs::path dati = cartella / "dati";
    fs::create_directories(dati);
    const int fd = open((dati / "rado").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string blocco(4096, 'x');
    pwrite(fd, blocco.data(), blocco.size(), 0);
    pwrite(fd, blocco.data(), blocco.size(), 700 << 20);
    ftruncate(fd, gib);
    close(fd);
    const auto prima = estensioni(dati / "rado");
    std::string guasti;
    const auto r = copia(dati, cartella / "copia");
    const auto rado = piattaforma::copiaVoce(dati / "rado", cartella / "da sola");
    for (const fs::path& fatta : {cartella / "copia" / "rado", cartella / "da sola"}) {
        const auto dopo = statDi(fatta);
        if (dopo.st_size != gib) guasti += fatta.filename().string() + ": size; ";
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
        prova::scriviFile(dati / "file legato", "");
        if (!prova::montaTmpfs((dati / "tmpfs").string(), "1m")) return "no tmpfs";
        prova::scriviFile(dati / "tmpfs" / "altro", "su un altro volume");
        if (mount((cartella / "fuori").c_str(), (dati / "legata").c_str(), nullptr, MS_BIND,
                  nullptr) != 0 ||
            mount((cartella / "fuori-file").c_str(), (dati / "file legato").c_str(), nullptr,
                  MS_BIND, nullptr) != 0)
            return "no bind mount";
        auto r = copia(dati, cartella / "copia");
        std::string testo = std::to_string(r.mancanti[Mancanza::altroMontaggio]) + " left out:";
        for (const auto& [nome, voce] : prova::albero(cartella / "copia")) testo += " " + nome;
        return testo;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "3 left out: proprio");
}

// Runs `lavoro` on a thread of its own held to one core, where the copy has no helpers: what
// a copy one entry at a time does, to compare with.
template <typename Lavoro>
auto suUnCore(Lavoro lavoro) {
    decltype(lavoro()) risultato;
    std::thread([&] {
        cpu_set_t uno;
        CPU_ZERO(&uno);
        CPU_SET(sched_getcpu(), &uno);
        sched_setaffinity(0, sizeof uno, &uno);
        risultato = lavoro();
    }).join();
    return risultato;
}

// Files of many sizes (so that the sizes told say which file was told) in folders of many
// widths, some larger than what the copy keeps in flight.
void alberoVario(const fs::path& dati, int cartelle = 30) {
    for (int c = 0; c < cartelle; ++c)
        for (int f = 0; f <= c * 4; ++f)
            prova::scriviFile(
                dati / ("c" + std::to_string(c)) / ("f" + std::to_string(f)),
                std::string(static_cast<std::size_t>((c * 7919 + f * 104729) % 90000) + 1,
                            static_cast<char>('a' + (c + f) % 26)));
}

// What a tree copy told, in order, and whether any of it came from another thread than the
// caller's. The stop asks are only counted: they may run ahead of what is told.
struct Cronaca {
    std::vector<std::string> voci;
    int chiesto = 0;
    bool altroFilo = false;
    bool finita = false;
};

Cronaca cronaca(const fs::path& da, const fs::path& a, int fermaDopo = -1) {
    Cronaca c;
    const auto filo = std::this_thread::get_id();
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
            return ++c.chiesto > fermaDopo && fermaDopo >= 0;
        }};
    c.finita =
        piattaforma::copiaAlbero(sopra.fd(), da.filename(), dentro.fd(), a.filename(), osserva);
    return c;
}

// Differences between two accounts of a copy, and between the trees they made.
std::string differenze(const Cronaca& uno, const Cronaca& molti, const fs::path& copiaUno,
                       const fs::path& copiaMolti) {
    std::string guasti;
    if (uno.voci != molti.voci) {
        std::size_t i = 0;
        while (i < uno.voci.size() && i < molti.voci.size() && uno.voci[i] == molti.voci[i]) ++i;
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
        for (const char* volume : {"c3/volume", "c17/volume", "c29/volume"}) {
            fs::create_directories(dati / volume);
            if (!prova::montaTmpfs((dati / volume).string(), "1m")) return "no tmpfs";
            prova::scriviFile(dati / volume / "x", "su un altro volume");
        }
        fs::create_symlink("f1", dati / "c5" / "link");
        const auto uno = suUnCore([&] { return cronaca(dati, cartella / "uno"); });
        const auto molti = cronaca(dati, cartella / "molti");
        std::string guasti = differenze(uno, molti, cartella / "uno", cartella / "molti");
        if (std::count(molti.voci.begin(), molti.voci.end(), "manca 2") != 3)
            guasti += "the mounts not told; ";
        if (std::count_if(molti.voci.begin(), molti.voci.end(), [](const std::string& v) {
                return v.starts_with("copiato ");
            }) != 30 * 29 * 2 + 30)
            guasti += "not every file told; ";
        for (const char* volume : {"c3/volume", "c17/volume", "c29/volume"}) {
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
        EXPECT_EQ(static_cast<std::size_t>(file), c.voci.size()) << dopo;
        EXPECT_LT(file, dopo) << "the folders were entries too";
        const auto uno = suUnCore([&] { return cronaca(dati, cartella / "uno", dopo); });
        EXPECT_EQ(differenze(uno, c, cartella / "uno", copia), "") << dopo;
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
    for (int i = 0; i < 3000; ++i)
        prova::scriviFile(dati / "file" / std::to_string(i), std::string(i % 5000, 'x'));
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const rlimit poche{256, 256};
        if (setrlimit(RLIMIT_NOFILE, &poche) != 0) return "no limit";
        const auto c = cronaca(dati, cartella / "copia");
        std::string testo = std::to_string(c.voci.size()) + " told";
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
        for (const char* piccolo : {"uno", "molti"}) {
            fs::create_directories(cartella / piccolo);
            if (!prova::montaTmpfs((cartella / piccolo).string(), "8m")) return "no tmpfs";
        }
        const auto uno = suUnCore([&] { return cronaca(dati, cartella / "uno" / "copia"); });
        const auto molti = cronaca(dati, cartella / "molti" / "copia");
        std::string guasti = differenze(uno, molti, cartella / "uno", cartella / "molti");
        if (std::count(molti.voci.begin(), molti.voci.end(), "manca 1") < 100)
            guasti += "the destination did not fill up; ";
        return guasti;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "");
}

// The uninstall of a test home with its data items chosen and the copy asked for.
struct Corsa {
    records::Esito esito;
    std::vector<std::string> registro;
    std::vector<std::string> fasi;  // the progress texts, in order
};

Corsa disinstalla(const fs::path& casa, const std::vector<fs::path>& dati, bool prova = true,
                  uninstall::Fermata fermati = {},
                  const std::map<std::string, piattaforma::IdentitaVoce>& viste = {}) {
    records::Rapporto rapporto;
    records::Scelte scelte{{}, true, true};
    for (const auto& d : dati) {
        rapporto.elementi.push_back({"file:" + d.string(), records::Gruppo::dati, "Dati locali", "",
                                     d.string(), support::peso(d), true});
        scelte.elementi.push_back(rapporto.elementi.back().id);
    }
    const base::Ambiente ambiente{casa, {}, prova ? base::Casa::prova : base::Casa::reale};
    support::Strumenti strumenti;
    strumenti.defaults = "/bin/true";
    uninstall::Visto visto;
    visto.identita = viste;
    uninstall::Disinstallazione d(ambiente, rapporto, visto, scelte, strumenti);
    Corsa corsa;
    corsa.esito = d.esegui(
        [&](const std::string& fase, std::optional<double>) { corsa.fasi.push_back(fase); },
        std::move(fermati));
    corsa.registro = d.registro();
    return corsa;
}

std::vector<std::string> copieIn(const fs::path& cartella) {
    std::vector<std::string> nomi;
    for (const auto& v : support::contenuto(cartella))
        if (v.filename().string().starts_with("Tavelo - copia")) nomi.push_back(v.filename());
    return nomi;
}

bool haRiga(const std::vector<std::string>& righe, const std::string& inizio) {
    return std::any_of(righe.begin(), righe.end(),
                       [&](const std::string& r) { return r.starts_with(inizio); });
}

TEST(CopiaDiSicurezza, InProvaDocumentsCheEsceDallaCasaNonSiUsa) {
    CartellaTemporanea cartella;
    const fs::path casa = cartella / "casa";
    const fs::path dati = casa / "Library/Containers/com.kelvart.tavelo";
    prova::riempi(dati, 20);
    fs::create_directories(cartella / "fuori");
    fs::create_directory_symlink(cartella / "fuori", casa / "Documents");
    const auto corsa = disinstalla(casa, {dati});
    EXPECT_EQ(corsa.esito.nonTolti.at(0),
              "Copia di sicurezza non creata: Documents e' un link, e in prova la copia si fa "
              "solo dentro la casa di prova");
    EXPECT_FALSE(corsa.esito.copia);
    EXPECT_EQ(copieIn(cartella / "fuori"), std::vector<std::string>{});
}

// Outside test mode Documents may be a link, but never into what is copied: the copy would
// copy itself.
TEST(CopiaDiSicurezza, MaiDentroCioCheCopia) {
    CartellaTemporanea cartella;
    const fs::path casa = cartella / "casa";
    const fs::path dati = casa / "Library/Containers/com.kelvart.tavelo";
    const auto esito = prova::inIsolamento([&]() -> std::string {
        setenv("HOME", casa.c_str(), 1);
        setenv("XDG_DATA_HOME", (cartella / "xdg").c_str(), 1);
        prova::riempi(dati / "Data/Library", 20);
        fs::create_directories(dati / "Data/Documents");
        fs::create_directory_symlink(dati / "Data/Documents", casa / "Documents");
        const auto corsa = disinstalla(casa, {dati}, false);
        std::string testo = corsa.esito.nonTolti.empty() ? "" : corsa.esito.nonTolti[0];
        testo += corsa.esito.copia ? " copia: " + *corsa.esito.copia : "";
        const fs::path documenti = fs::exists(dati) ? dati / "Data/Documents" : casa / "Documents";
        for (const auto& nome : copieIn(documenti)) testo += " trovata: " + nome;
        return testo;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(
        *esito,
        "Copia di sicurezza non creata: la cartella Documents sta dentro i dati da copiare (" +
            dati.string() + ")");
}

// What the copy could not take is said in the outcome and the log; a copy that ran to its end
// takes its dated name all the same (only a stop, a kill or a full disk leave it "incompleta").
TEST(CopiaDiSicurezza, UnaCopiaFinitaConMancanzePrendeIlSuoNome) {
    CartellaTemporanea cartella;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path casa = cartella / "casa";
        const fs::path dati = casa / "Library/Containers/com.kelvart.tavelo";
        prova::riempi(dati / "Data", 30);
        fs::create_directories(dati / "Data/volume");
        if (!prova::montaTmpfs((dati / "Data/volume").string(), "1m")) return "no tmpfs";
        prova::scriviFile(dati / "Data/volume/f", "x");
        const auto corsa = disinstalla(casa, {dati});
        std::string testo;
        for (const auto& r : corsa.esito.nonTolti) testo += r + "\n";
        testo += fs::path(corsa.esito.copia.value_or("")).filename().string() + "\n";
        for (const auto& r : corsa.registro)
            if (r.starts_with("Copia di sicurezza")) testo += r.substr(r.find(" — ")) + "\n";
        return testo;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    const std::string nome = "Tavelo - copia prima della disinstallazione ";
    EXPECT_NE(esito->find("Nella copia di sicurezza mancano 1 voci che stanno su un altro "
                          "volume: non sono state copiate.\n"),
              std::string::npos)
        << *esito;
    EXPECT_NE(esito->find("\n" + nome), std::string::npos) << *esito;
    // The item holds a mount point, so it is not moved either.
    EXPECT_NE(esito->find(" — contiene un volume montato, che non si sposta con il resto\n"),
              std::string::npos)
        << *esito;
    EXPECT_EQ(esito->find("(incompleta)"), std::string::npos) << *esito;
    EXPECT_NE(esito->find("\n" + nome + support::dataPerNomi() + "\n"), std::string::npos)
        << *esito << "unless the minute just changed";
    EXPECT_NE(esito->find(", file non copiati: 1\n"), std::string::npos) << *esito;

    const fs::path casa = cartella / "intera";
    prova::riempi(casa / "Library/Containers/com.kelvart.tavelo", 30);
    const auto intera = disinstalla(casa, {casa / "Library/Containers/com.kelvart.tavelo"});
    ASSERT_TRUE(intera.esito.copia);
    EXPECT_EQ(intera.esito.nonTolti, std::vector<std::string>{});
    EXPECT_EQ(fs::path(*intera.esito.copia).filename(), nome + support::dataPerNomi())
        << "unless the minute just changed";
    EXPECT_EQ(copieIn(casa / "Documents").size(), 1u);
}

// An item whose entry is not the one the check saw by the time of the copy (another folder put
// under its name, or its folder reached through a link that now leads to another Library) is
// left out of the copy and said, and the other items are copied; nothing of the other entry
// is in the copy, which the restore would put back in the item's place.
TEST(CopiaDiSicurezza, CopiaSoloLeVociVisteNelControllo) {
    struct Caso {
        const char* nome;
        std::function<void(const fs::path& casa, const fs::path& voce)> cambia;
    };
    const Caso casi[] = {
        {"another folder under the name",
         [](const fs::path&, const fs::path& voce) {
             fs::rename(voce, voce.string() + ".vero");
             prova::scriviFile(voce / "altro", "di un altro");
         }},
        {"the Library link turned",
         [](const fs::path& casa, const fs::path&) {
             fs::remove(casa / "Library");
             fs::create_directory_symlink(casa / "AltraLibrary", casa / "Library");
         }},
    };
    for (const auto& caso : casi) {
        CartellaTemporanea cartella;
        const fs::path casa = cartella / "casa";
        fs::create_directories(casa / "VeraLibrary");
        fs::create_directory_symlink(casa / "VeraLibrary", casa / "Library");
        const fs::path voce = casa / "Library/Containers/com.kelvart.tavelo";
        const fs::path resta = casa / "Documenti-tavelo";
        prova::riempi(voce, 5);
        prova::riempi(resta, 3);
        prova::scriviFile(casa / "AltraLibrary/Containers/com.kelvart.tavelo/altro", "di un altro");
        std::map<std::string, piattaforma::IdentitaVoce> viste;
        for (const auto& p : {voce, resta})
            viste.emplace(p.string(), *piattaforma::identitaVista(
                                          p, casa, piattaforma::Collegamenti::dentroCasa));
        caso.cambia(casa, voce);
        const auto corsa = disinstalla(casa, {voce, resta}, true, {}, viste);
        ASSERT_TRUE(corsa.esito.copia) << caso.nome;
        const auto copia = prova::albero(*corsa.esito.copia);
        for (const auto& [nome, contenuto] : copia)
            EXPECT_EQ(contenuto.find("di un altro"), std::string::npos) << caso.nome << " " << nome;
        EXPECT_TRUE(fs::exists(fs::path(*corsa.esito.copia) / "Documenti-tavelo")) << caso.nome;
        EXPECT_NE(std::find(corsa.esito.nonTolti.begin(), corsa.esito.nonTolti.end(),
                            "Nella copia di sicurezza mancano 1 elementi che non sono piu' quelli "
                            "visti nel controllo: non sono stati copiati (" +
                                voce.string() + ")."),
                  corsa.esito.nonTolti.end())
            << caso.nome;
    }
}

// A stop asked during the copy: nothing goes to the Trash, the copy is named incomplete, the
// outcome and the log say it was interrupted, and the log is written.
TEST(CopiaDiSicurezza, UnaFermataDuranteLaCopia) {
    CartellaTemporanea cartella;
    const fs::path casa = cartella / "casa";
    const fs::path dati = casa / "Library/Containers/com.kelvart.tavelo";
    prova::riempi(dati, 200, 20);
    const auto prima = prova::albero(dati);
    int chiesto = 0;
    const auto corsa = disinstalla(casa, {dati}, true, [&] { return ++chiesto > 50; });
    EXPECT_EQ(prova::albero(dati), prima);
    EXPECT_FALSE(fs::exists(casa / ".Trash") && !fs::is_empty(casa / ".Trash"));
    ASSERT_TRUE(corsa.esito.copia);
    EXPECT_TRUE(corsa.esito.copia->ends_with(" (incompleta)")) << *corsa.esito.copia;
    EXPECT_EQ(corsa.esito.tolti, std::vector<std::string>{});
    EXPECT_TRUE(haRiga(corsa.esito.nonTolti, "Disinstallazione interrotta: "));
    EXPECT_TRUE(haRiga(corsa.esito.nonTolti, "Copia di sicurezza interrotta: copiati "));
    EXPECT_TRUE(haRiga(corsa.registro, "Disinstallazione interrotta"));
    ASSERT_TRUE(corsa.esito.registro);
    EXPECT_NE(prova::leggiFile(*corsa.esito.registro).find("interrotta"), std::string::npos);
}

// The lines with the home's path taken out.
std::vector<std::string> senzaCasa(std::vector<std::string> righe, const fs::path& casa) {
    for (auto& riga : righe)
        for (auto dove = riga.find(casa.string()); dove != std::string::npos;
             dove = riga.find(casa.string()))
            riga.replace(dove, casa.string().size(), "CASA");
    return righe;
}

// The uninstall's own account of a copy that fills Documents: the same progress texts in the
// same order and the same outcome lines with helpers as with one thread.
TEST(CopiaDiSicurezza, DocumentsPienaLaStessaStoriaConUnFiloOConMolti) {
    CartellaTemporanea cartella;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        std::vector<Corsa> corse;
        for (const char* nome : {"uno", "molti"}) {
            const fs::path casa = cartella / nome;
            const fs::path dati = casa / "Library/Containers/com.kelvart.tavelo";
            alberoVario(dati / "Data", 20);
            fs::create_directories(casa / "Documents");
            if (!prova::montaTmpfs((casa / "Documents").string(), "6m")) return "no tmpfs";
            corse.push_back(nome == std::string("uno")
                                ? suUnCore([&] { return disinstalla(casa, {dati}); })
                                : disinstalla(casa, {dati}));
        }
        std::string guasti;
        if (corse[0].fasi != corse[1].fasi) guasti += "progress told differently; ";
        if (senzaCasa(corse[0].esito.nonTolti, cartella / "uno") !=
            senzaCasa(corse[1].esito.nonTolti, cartella / "molti"))
            guasti += "other outcome lines; ";
        if (!haRiga(corse[1].esito.nonTolti,
                    "La copia di sicurezza si e' fermata perche' in Documenti non c'era piu' "
                    "spazio: copiati "))
            guasti += "Documents did not fill up; ";
        if (std::count_if(corse[1].fasi.begin(), corse[1].fasi.end(), [](const std::string& f) {
                return f.starts_with("Copio i dati locali in Documenti… ");
            }) < 50)
            guasti += "too few progress texts; ";
        return guasti;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "");
}

}  // namespace
