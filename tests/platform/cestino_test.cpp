// Moves and the freedesktop.org Trash, proven with Debian's trash-cli.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/cestino.h"
#include "platform/posto.h"
#include "support/utf8.h"
#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/isolato.h"
#include "tests/comune/processo.h"

namespace {
namespace fs = std::filesystem;
using prova::CartellaTemporanea;

ino_t inode(const fs::path& p) {
    struct stat dati {};
    // lstat, so that a link gives its own inode and not that of its target.
    lstat(p.c_str(), &dati);
    return dati.st_ino;
}

// Besides the files, the tree holds what a copy loses most easily: a folder with nothing in it,
// and a link whose target does not exist, which fails if it is followed instead of copied as a
// link.
void alberoDiProva(const fs::path& cartella) {
    prova::riempi(cartella / "sotto", 30, 7);
    fs::create_directories(cartella / "vuota");
    fs::create_symlink("/non/esiste", cartella / "pendente");
}

// Looks only at the direct entries of the folder, and compares the start of their names, since the
// rest of a temporary name is not known to the test.
bool restaQualcosaDi(const fs::path& cartella, const std::string& inizio) {
    for (const auto& voce : fs::directory_iterator(cartella))
        if (voce.path().filename().string().starts_with(inizio)) return true;
    return false;
}

TEST(Sposta, NelloStessoVolumeERinominaSenzaSostituire) {
    CartellaTemporanea cartella;
    alberoDiProva(cartella / "da");
    prova::scriviFile(cartella / "occupato", "resta");
    const auto prima = prova::albero(cartella / "da");
    const ino_t originale = inode(cartella / "da");

    // The refused move comes first: had it taken "da" away or replaced "occupato", the checks that
    // follow would fail.
    EXPECT_FALSE(piattaforma::sposta(cartella / "da", cartella / "occupato"));
    EXPECT_EQ(prova::leggiFile(cartella / "occupato"), "resta");
    ASSERT_TRUE(piattaforma::sposta(cartella / "da", cartella / "a"));
    // The same inode under the new name proves a rename; a copy would have made a new one.
    EXPECT_EQ(inode(cartella / "a"), originale);
    EXPECT_EQ(prova::albero(cartella / "a"), prima);
    EXPECT_FALSE(fs::exists(cartella / "da"));
}

// A folder on /dev/shm, removed at the end.
struct CartellaInMemoria {
    // Stays empty when mkdtemp fails, which tells the test to skip and the destructor to remove
    // nothing.
    fs::path percorso;
    CartellaInMemoria() {
        std::string modello = "/dev/shm/disinstalla-prova-XXXXXX";
        // mkdtemp writes the final name over the X characters in place, so modello is the real
        // path only after it succeeds.
        if (mkdtemp(modello.data())) percorso = modello;
    }
    ~CartellaInMemoria() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code errore;
        if (!percorso.empty()) fs::remove_all(percorso, errore);
    }
};

TEST(Sposta, TraDueVolumiCopiaTuttoControllaEPoiToglie) {
    CartellaTemporanea cartella;
    CartellaInMemoria memoria;
    struct stat a {
    }, b{};
    // With equal device numbers a plain rename would do, and the copying this test is about would
    // not run.
    if (memoria.percorso.empty() || stat(cartella.percorso().c_str(), &a) != 0 ||
        stat(memoria.percorso.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    alberoDiProva(cartella / "da");
    prova::scriviFile(cartella / "solo un file", "uno");
    const auto prima = prova::albero(cartella / "da");

    ASSERT_TRUE(piattaforma::sposta(cartella / "da", memoria.percorso / "a"));
    ASSERT_TRUE(piattaforma::sposta(cartella / "solo un file", memoria.percorso / "f"));
    EXPECT_EQ(prova::albero(memoria.percorso / "a"), prima);
    EXPECT_EQ(prova::leggiFile(memoria.percorso / "f"), "uno");
    // An empty source folder shows that both the tree and the single file were removed after being
    // copied.
    EXPECT_TRUE(fs::is_empty(cartella.percorso()));
    // Nor may an entry with the temporary prefix stay beside the two that arrived.
    EXPECT_FALSE(restaQualcosaDi(memoria.percorso, ".sposta-"));
}

TEST(Sposta, UnaCopiaFallitaLasciaLOriginaleIntero) {
    CartellaTemporanea cartella;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        fs::create_directories(cartella / "piccolo");
        if (!prova::montaTmpfs((cartella / "piccolo").string(), "256k")) return "no tmpfs";
        prova::riempi(cartella / "da", 20);
        // One file of 1 MiB cannot fit in the 256k volume, so the copy has to fail however the
        // other files are ordered.
        prova::scriviFile(cartella / "da" / "grande", std::string(1 << 20, 'g'));
        const auto prima = prova::albero(cartella / "da");
        if (piattaforma::sposta(cartella / "da", cartella / "piccolo" / "a")) return "moved";
        if (prova::albero(cartella / "da") != prima) return "original changed";
        if (!fs::is_empty(cartella / "piccolo")) return "leftovers in the full volume";
        // The work reports by text, with "ok" for success, and the text is compared outside; no
        // result at all means the isolation was not available, and the test skips.
        return "ok";
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "ok");
}

// `nome` is the name the item has in the Trash, which can differ from its original one: the second
// "uguale" is described by "uguale 2.trashinfo".
std::string trashInfo(const fs::path& cestino, const std::string& nome) {
    return prova::leggiFile(cestino / "info" / (nome + ".trashinfo"));
}

// Points trash-cli at the temporary folder. XDG_DATA_HOME must stay c/dati, because the tests give
// c/dati/Trash to the code under test and both sides have to look at the same Trash.
std::map<std::string, std::optional<std::string>> ambienteCestino(const CartellaTemporanea& c) {
    return {{"HOME", (c / "casa").string()}, {"XDG_DATA_HOME", (c / "dati").string()}};
}

std::string trashList(const CartellaTemporanea& c) {
    return prova::esegui("/usr/bin/trash-list", {}, ambienteCestino(c)).uscita;
}

// trash-restore asks which of the items trashed from below the path to put back.
prova::Risultato trashRestore(const CartellaTemporanea& c, const fs::path& originale) {
    // The path travels as $1, after "sh" as $0, so the shell never parses its spaces or quotes.
    // The piped 0 answers the question with the first item offered.
    return prova::esegui(
        "/bin/sh", {"-c", "echo 0 | exec /usr/bin/trash-restore \"$1\"", "sh", originale.string()},
        ambienteCestino(c));
}

TEST(NelCestino, NelCestinoDiCasaSiElencaESiRipristina) {
    CartellaTemporanea c;
    const fs::path cestino = c / "dati" / "Trash";
    const fs::path casa = c / "casa";
    alberoDiProva(casa / "cartella");
    prova::scriviFile(casa / "con spazi e àccenti.txt", "àèì");
    prova::scriviFile(casa / "a" / "uguale", "primo");
    prova::scriviFile(casa / "b" / "uguale", "secondo");
    fs::create_symlink("/non/esiste", casa / "collegamento");
    // Taken before the first move and compared again after the restores, so the whole round trip
    // must give back the same tree.
    const auto prima = prova::albero(casa);

    // The order matters for the two items called "uguale": the first keeps its name, and the
    // second finds it taken and becomes "uguale 2".
    const std::vector<std::pair<fs::path, std::string>> voci = {
        {casa / "cartella", "cartella"},
        {casa / "con spazi e àccenti.txt", "con spazi e àccenti.txt"},
        {casa / "a" / "uguale", "uguale"},
        {casa / "b" / "uguale", "uguale 2"},
        {casa / "collegamento", "collegamento"}};
    for (const auto& [voce, nome] : voci) {
        EXPECT_EQ(piattaforma::nelCestino(voce, cestino), cestino / "files" / nome);
        // symlink_status looks at the entry itself. A plain exists follows links, so for the
        // dangling "collegamento" it would say false even if the link had not moved.
        EXPECT_FALSE(fs::exists(fs::symlink_status(voce))) << voce;
    }
    EXPECT_TRUE(fs::is_symlink(cestino / "files" / "collegamento"));
    // 13 is the length of "[Trash Info]" with its newline, and 6 that of "Path=" plus the slash
    // after the folder, so the piece compared ends exactly where the item's own name begins.
    EXPECT_EQ(
        trashInfo(cestino, "con spazi e àccenti.txt").substr(0, 13 + 6 + casa.string().size()),
        "[Trash Info]\nPath=" + casa.string() + "/");
    // Spaces become %20 and each byte of "à" is encoded on its own, as %C3%A0, while the slashes
    // stay as they are. The line break before DeletionDate shows that the path ends there.
    EXPECT_NE(trashInfo(cestino, "con spazi e àccenti.txt")
                  .find("/con%20spazi%20e%20%C3%A0ccenti.txt\nDeletionDate="),
              std::string::npos);

    const std::string elenco = trashList(c);
    // The space before and the newline after make the match cover the whole path, so an item
    // cannot pass because a longer path contains its own.
    for (const auto& [voce, nome] : voci)
        EXPECT_NE(elenco.find(" " + voce.string() + "\n"), std::string::npos) << elenco;
    // Restoring goes by original path, so "uguale 2" has to return to b/uguale under its first
    // name.
    for (const auto& [voce, nome] : voci) EXPECT_EQ(trashRestore(c, voce).codice, 0) << voce;
    EXPECT_EQ(prova::albero(casa), prima);
    // An empty list means that no description was left behind for an item already restored.
    EXPECT_EQ(trashList(c), "");
}

TEST(NelCestino, NomiStraniCodificatiNelPercorso) {
    CartellaTemporanea c;
    const fs::path cestino = c / "dati" / "Trash";
    // A newline, a byte that is not valid UTF-8, and characters with a meaning in URLs. The escape
    // \xff ends at the percent sign, which is not a hexadecimal digit.
    const std::string nome = "riga\nnuova \xff%#?";
    prova::scriviFile(c / "casa" / nome, "strano");
    // In "files" the name keeps its raw bytes; only the Path line of the description is encoded.
    ASSERT_EQ(piattaforma::nelCestino(c / "casa" / nome, cestino), cestino / "files" / nome);
    EXPECT_EQ(prova::leggiFile(cestino / "files" / nome), "strano");
    EXPECT_NE(trashInfo(cestino, nome).find("/casa/riga%0Anuova%20%FF%25%23%3F\n"),
              std::string::npos);
}

// Names of 255 bytes: NAME.trashinfo must fit a directory entry too, so NAME is shortened,
// on a character boundary; trash-cli still lists and restores them under their full names.
TEST(NelCestino, NomiDi255ByteSiAccorcianoSenzaSpezzareCaratteri) {
    CartellaTemporanea c;
    const fs::path cestino = c / "dati" / "Trash";
    std::vector<fs::path> voci;
    // Characters of 2, 3 and 4 bytes, filled up to 255 with "z": 127 times 2 plus 1, 85 times 3
    // plus 0, 63 times 4 plus 3.
    for (const std::string riempitivo : {"è", "€", "𝄞"}) {
        std::string nome;
        while (nome.size() + riempitivo.size() <= 255) nome += riempitivo;
        nome.append(255 - nome.size(), 'z');
        prova::scriviFile(c / "casa" / nome, riempitivo);
        voci.push_back(c / "casa" / nome);
    }
    for (const auto& voce : voci) {
        const auto arrivo = piattaforma::nelCestino(voce, cestino);
        ASSERT_TRUE(arrivo) << voce;
        const std::string nome = arrivo->filename().string();
        // ".trashinfo" takes 10 bytes, which leaves 245 for the name. 245 is not a multiple of 2,
        // 3 or 4, so a cut made at that byte would split a character in each of the three names.
        EXPECT_LE(nome.size() + std::string(".trashinfo").size(), 255u);
        EXPECT_EQ(support::utf8Valido(nome), nome);
        // Shortening may only drop the end: what is left must still be the beginning of the
        // original name.
        EXPECT_TRUE(voce.filename().string().starts_with(nome));
        EXPECT_TRUE(fs::exists(cestino / "info" / (nome + ".trashinfo")));
    }
    const std::string elenco = trashList(c);
    for (const auto& voce : voci) {
        // The full name survives in the Path line, so the list shows the original path and not the
        // shortened entry.
        EXPECT_NE(elenco.find(" " + voce.string() + "\n"), std::string::npos) << elenco;
        EXPECT_EQ(trashRestore(c, voce).codice, 0);
        EXPECT_TRUE(fs::exists(voce));
    }
}

// The names moves really give (twice the same name, a name cut to fit, a test home's) are
// told as the item's; any other name is not.
TEST(NelCestino, NomiDatiDalCestinoSiRiconoscono) {
    CartellaTemporanea c;
    const fs::path cestino = c / "dati" / "Trash";
    const std::string lungo(255, 'l');
    std::vector<std::pair<std::string, std::string>> dati;  // entry name, item name
    // "voce" is written again after its first move has freed the path, so the second move meets
    // the name already taken in the Trash.
    for (const std::string& nome : {std::string("voce"), std::string("voce"), lungo}) {
        prova::scriviFile(c / "casa" / nome, "x");
        const auto arrivo = piattaforma::nelCestino(c / "casa" / nome, cestino);
        ASSERT_TRUE(arrivo);
        dati.emplace_back(arrivo->filename().string(), nome);
    }
    // The refused cases below are variations of this form, so they would prove little if the
    // numbering were different.
    ASSERT_EQ(dati[1].first, "voce 2");
    for (const auto& [nelCestino, nome] : dati)
        EXPECT_TRUE(piattaforma::nomeDatoDalCestino(nelCestino, nome, false)) << nelCestino;
    prova::scriviFile(c / "prova" / lungo, "x");
    // The suffix comes from the function passed in, here a fixed one, so the name to recognise is
    // the same at each run.
    const auto prova = piattaforma::nelCestinoDiProva(c / "prova", c / "prova" / lungo,
                                                      [] { return std::string("0A1B2C"); });
    ASSERT_TRUE(prova.arrivo);
    EXPECT_TRUE(piattaforma::nomeDatoDalCestino(prova.arrivo->filename(), lungo, true));
    struct Caso {
        const char* nelCestino;
        const char* nome;
        bool prova;
    };
    // With false, the number must start from 2 and have no leading zero, and the part before it
    // must be the item's name. With true, the plain name is not enough, and a suffix in lower case
    // or with five characters is refused too.
    for (const auto& caso : {Caso{"mio.txt", "fuori.txt", false}, Caso{"voce 02", "voce", false},
                             Caso{"voce 1", "voce", false}, Caso{"voce x", "voce", false},
                             Caso{"vocex 2", "voce", false}, Caso{"voc 2", "voce", false},
                             Caso{"voce", "voce", true}, Caso{"voce 0a1b2c", "voce", true},
                             Caso{"voce 0A1B2", "voce", true}, Caso{"altra 0A1B2C", "voce", true}})
        EXPECT_FALSE(piattaforma::nomeDatoDalCestino(caso.nelCestino, caso.nome, caso.prova))
            << caso.nelCestino;
}

TEST(NelCestino, SuUnAltroVolumeUsaIlCestinoDelVolume) {
    CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path volume = c / "volume";
        fs::create_directories(volume);
        if (!prova::montaTmpfs(volume.string())) return "no tmpfs";
        const std::string uid = std::to_string(getuid());
        prova::scriviFile(volume / "dati" / "uno", "1");
        prova::scriviFile(volume / "dati" / "due", "2");
        // A ".Trash" that is a link is never used, even to a sticky folder.
        fs::create_directories(c / "altrove");
        // The sticky bit is what the Trash specification asks of a shared ".Trash", so the link is
        // the only reason left to refuse this one.
        chmod((c / "altrove").c_str(), 01777);
        fs::create_directory_symlink(c / "altrove", volume / ".Trash");
        std::ostringstream errori;
        const auto uno = piattaforma::nelCestino(volume / "dati" / "uno", c / "dati" / "Trash");
        // With the link refused, the item goes to the user's own ".Trash-UID" at the top of the
        // volume.
        if (uno != volume / (".Trash-" + uid) / "files" / "uno") errori << "uno; ";
        // Removes the link itself and not c/altrove, so its name is free for a real folder.
        fs::remove(volume / ".Trash");
        fs::create_directories(volume / ".Trash");
        // Set apart from the creation, which gives neither the sticky bit nor the modes the umask
        // takes away.
        chmod((volume / ".Trash").c_str(), 01777);
        const auto due = piattaforma::nelCestino(volume / "dati" / "due", c / "dati" / "Trash");
        if (due != volume / ".Trash" / uid / "files" / "due") errori << "due; ";
        // Neither the target of the link nor the home Trash may have been written to, not even
        // with an empty folder.
        if (!fs::is_empty(c / "altrove") || fs::exists(c / "dati")) errori << "touched elsewhere; ";
        // In the Trash of a volume the path is relative to the top of that volume: "dati/uno",
        // without a leading slash.
        if (trashInfo(volume / (".Trash-" + uid), "uno").find("\nPath=dati/uno\n") ==
            std::string::npos)
            errori << "relative path; ";
        const std::string elenco = trashList(c);
        for (const char* nome : {"uno", "due"})
            if (elenco.find(" " + (volume / "dati" / nome).string() + "\n") == std::string::npos)
                errori << "not listed: " << elenco;
        if (trashRestore(c, volume / "dati" / "uno").codice != 0 ||
            prova::leggiFile(volume / "dati" / "uno") != "1")
            errori << "not restored; ";
        return errori.str();
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "");
}

TEST(NelCestino, QuandoNonSiPuoRinominareCopiaIntero) {
    CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        // The same file system under a second mount: renames across it fail with EXDEV.
        fs::create_directories(c / "origine");
        fs::create_directories(c / "ponte");
        if (mount((c / "origine").c_str(), (c / "ponte").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "no bind mount";
        alberoDiProva(c / "ponte" / "cartella");
        const auto prima = prova::albero(c / "ponte" / "cartella");
        const fs::path cestino = c / "dati" / "Trash";
        // The Trash lies outside the bind mount, so the item reaches it only by copy and removal,
        // and the result must look the same as after a rename.
        if (piattaforma::nelCestino(c / "ponte" / "cartella", cestino) !=
            cestino / "files" / "cartella")
            return "not moved";
        if (fs::exists(c / "ponte" / "cartella")) return "original still there";
        if (prova::albero(cestino / "files" / "cartella") != prima) return "copy differs";
        if (trashList(c).find((c / "ponte" / "cartella").string()) == std::string::npos)
            return "not listed";
        return "ok";
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "ok");
}

// Swaps `voce` with `altra` (RENAME_EXCHANGE) right after the `volte`-th open of `voce`
// itself: a step that has just looked at the entry then meets another one under its name.
class ScambioDopoApertura {
  public:
    // The watch is placed before the thread starts and before the constructor returns, so opens
    // made by the caller afterwards are counted and earlier ones are not.
    ScambioDopoApertura(const fs::path& voce, const fs::path& altra, int volte)
        : coda_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(coda_, voce.c_str(), IN_OPEN);
        // The capture by value gives the thread its own copies of the two paths; the queue and the
        // flag are reached through `this`, which is why the destructor has to join.
        filo_ = std::thread([=, this] {
            int viste = 0;
            char eventi[4096];
            // The queue is non-blocking so that the loop keeps looking at fine_: a blocking read
            // would hold up the join forever if fewer than `volte` events came. Events have
            // variable length, so each step adds the name length stored in the event.
            while (!fine_ && viste < volte)
                if (const ssize_t n = read(coda_, eventi, sizeof eventi); n > 0)
                    for (char* e = eventi; e < eventi + n;
                         e += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(e)->len)
                        ++viste;
            // The loop also ends when fine_ is set; in that case the count was not reached and
            // nothing is swapped.
            if (viste >= volte)
                renameat2(AT_FDCWD, voce.c_str(), AT_FDCWD, altra.c_str(), RENAME_EXCHANGE);
        });
    }
    ~ScambioDopoApertura() {
        // The flag first, then the join, then the close: the thread must have stopped reading
        // before its descriptor goes away.
        fine_ = true;
        filo_.join();
        close(coda_);
    }

  private:
    int coda_;
    std::atomic<bool> fine_ = false;
    std::thread filo_;
};

// The files below `cartella` (or `cartella` itself) holding exactly `testo`.
int conTesto(const fs::path& cartella, const std::string& testo) {
    // With the error code, a path that does not exist counts as 0 files instead of throwing.
    std::error_code errore;
    if (fs::is_regular_file(fs::symlink_status(cartella, errore)))
        return prova::leggiFile(cartella) == testo ? 1 : 0;
    int quanti = 0;
    for (const auto& v : fs::recursive_directory_iterator(cartella, errore))
        if (v.is_regular_file() && !v.is_symlink() && prova::leggiFile(v.path()) == testo) ++quanti;
    return quanti;
}

// The item, right after the move has looked at it (its second open: the identity read of the
// Trash step, then of the move itself), is swapped with a sibling of another program. Within
// a mount the rename takes whatever is under the name and the look after it puts it back;
// across mounts the move copies and removes, and must copy and remove only the entry seen.
// When the name is taken again the instant the sibling leaves it, the sibling cannot go back:
// then, and only then, it is in the Trash, and the move says where. Whatever the moment, the
// sibling stays whole and none of it is in the Trash unsaid.
TEST(NelCestino, UnoScambioDopoLoSguardoNonPortaViaAltro) {
    CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        fs::create_directories(c / "origine");
        fs::create_directories(c / "ponte");
        if (mount((c / "origine").c_str(), (c / "ponte").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "no bind mount";
        struct Caso {
            const char* nome;
            fs::path cartella;  // below the bind mount, renames to the Trash fail with EXDEV
            bool file;
            bool riprende;  // a folder is made under the item's name as soon as it is free
        };
        const Caso casi[] = {{"stesso volume, cartella", c / "origine", false, false},
                             {"stesso volume, nome ripreso", c / "origine", false, true},
                             {"fra volumi, cartella", c / "ponte", false, false},
                             {"fra volumi, file", c / "ponte", true, false}};
        std::ostringstream errori;
        // Each case is repeated because the swap races with the move and can land at a different
        // step each time.
        for (const auto& caso : casi)
            for (int giro = 0; giro < 12; ++giro) {
                const fs::path voce = caso.cartella / "com.kelvart.tavelo";
                const fs::path altra = caso.cartella / "com.altra.app";
                const fs::path cestino = c / "dati" / "Trash";
                if (caso.file) {
                    prova::scriviFile(voce, "tavelo");
                    prova::scriviFile(altra, "altra");
                } else {
                    // Many files with the same text turn a partial loss or a mixture into a
                    // difference in the counts: each folder has 200, and the single file case has
                    // 1.
                    for (int i = 0; i < 200; ++i) {
                        prova::scriviFile(voce / std::to_string(i), "tavelo");
                        prova::scriviFile(altra / std::to_string(i), "altra");
                    }
                }
                const int altre = conTesto(altra, "altra"), nostre = conTesto(voce, "tavelo");
                // The identity is taken while the name still holds our item, before the swapping
                // starts, and is then handed to the move as the entry that was seen.
                const auto vista =
                    piattaforma::identitaVista(voce, {}, piattaforma::Collegamenti::seguiti);
                if (!vista) return "no identity";
                piattaforma::Spostamento mossa;
                {
                    std::atomic<bool> basta = false;
                    std::thread riprende([&] {
                        // mkdir keeps failing while the name is taken and succeeds as soon as it
                        // is free, which ends the loop. Without `riprende` the thread finishes at
                        // once.
                        while (caso.riprende && !basta && mkdir(voce.c_str(), 0700) != 0) {
                        }
                    });
                    ScambioDopoApertura scambio(voce, altra, 2);
                    mossa = piattaforma::spostaNelCestino(voce, {}, cestino, vista);
                    // Leaves time for a swap or a mkdir still under way before the helpers are
                    // told to stop; the counts below need both threads finished.
                    usleep(20000);
                    basta = true;
                    riprende.join();
                }
                const std::string dove = std::string(caso.nome) + " " + std::to_string(giro);
                // The sibling can be under either name, depending on whether the swap happened and
                // was undone, so both are counted.
                const int fuori =
                    (fs::exists(fs::symlink_status(voce)) ? conTesto(voce, "altra") : 0) +
                    conTesto(altra, "altra");
                const int nelCestino = fs::exists(cestino) ? conTesto(cestino, "altra") : 0;
                const int detto =
                    mossa.altroNelCestino ? conTesto(*mossa.altroNelCestino, "altra") : 0;
                // For a folder the 200 files may be split as 200 outside and 0 in the Trash, or
                // the reverse; any other total means that some were lost or duplicated.
                if (fuori + nelCestino != altre)
                    errori << dove << ": the sibling lost " << altre - fuori - nelCestino
                           << " files; ";
                // Files of the sibling in the Trash are accepted only if the move gives the place
                // that holds them all.
                if (nelCestino != detto) errori << dove << ": the sibling is in the Trash unsaid; ";
                if (mossa.arrivo && conTesto(*mossa.arrivo, "tavelo") != nostre)
                    errori << dove << ": said moved, but the Trash holds something else; ";
                fs::remove_all(voce);
                fs::remove_all(altra);
                // Emptied at each round, so the next one starts with free names and counts only
                // its own files.
                fs::remove_all(cestino);
            }
        return errori.str().empty() ? "ok" : errori.str();
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "ok");
}

TEST(NelCestino, UnRifiutoNonSpostaENonLasciaVoci) {
    CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        fs::create_directories(c / "montato");
        if (!prova::montaTmpfs((c / "montato").string())) return "no tmpfs";
        prova::scriviFile(c / "montato" / "dentro", "resta");
        const fs::path cestino = c / "dati" / "Trash";
        if (piattaforma::nelCestino(c / "montato", cestino)) return "moved a mount point";
        if (prova::leggiFile(c / "montato" / "dentro") != "resta") return "changed";
        // The refusal must come before the Trash folder is even created, and the mounted volume
        // must still hold its single file.
        if (fs::exists(cestino) || prova::albero(c / "montato").size() != 1) return "entry left";
        return "ok";
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "ok");
}

// An item holding a mount point, for every way of moving: left whole where it was, the
// mounted tree untouched, nothing left in the Trash. A rename would carry the mount along,
// and a copy across file systems would empty what is mounted there.
TEST(NelCestino, UnaVoceCheContieneUnMontaggioRestaAlSuoPosto) {
    CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path casa = c / "casa", estraneo = c / "estraneo", volume = c / "volume";
        prova::riempi(estraneo, 40, 10);
        fs::create_directories(volume);
        if (!prova::montaTmpfs(volume.string())) return "no tmpfs";
        // The source of the bind mounts, as it was before any case: a move that went through a
        // mount would change it here.
        const auto estraneoPrima = prova::albero(estraneo);
        struct Caso {
            const char* nome;
            const char* montato;  // below the item: a bind mount or a tmpfs
            std::function<bool(const fs::path&)> sposta;
            fs::path cestino;  // must stay without entries
        };
        const fs::path trash = c / "dati" / "Trash";
        const std::vector<Caso> casi = {
            {"sposta, altro volume", "bind",
             [&](const fs::path& v) { return piattaforma::sposta(v, volume / "a"); }, volume},
            {"sposta, stesso volume", "bind",
             [&](const fs::path& v) { return piattaforma::sposta(v, c / "a"); }, c / "a"},
            {"sposta, tmpfs", "tmpfs",
             [&](const fs::path& v) { return piattaforma::sposta(v, c / "a"); }, c / "a"},
            {"cestino di casa", "bind",
             [&](const fs::path& v) {
                 // Motivo::nessuno stands for a completed move, so each function in the table
                 // answers true when the item was moved, which here is the failure.
                 return piattaforma::spostaNelCestino(v, casa, trash).motivo ==
                        piattaforma::Motivo::nessuno;
             },
             trash / "files"},
            {"cestino di prova", "bind",
             [&](const fs::path& v) {
                 return piattaforma::nelCestinoDiProva(casa, v, [] { return std::string("X"); })
                     .arrivo.has_value();
             },
             casa / ".Trash"},
        };
        std::ostringstream errori;
        for (const auto& caso : casi) {
            const fs::path voce = casa / "Library" / "Caches" / "com.kelvart.tavelo";
            prova::scriviFile(voce / "proprio", "della voce");
            fs::create_directories(voce / "sotto" / "montato");
            const bool bind = std::string(caso.montato) == "bind";
            if (bind ? mount(estraneo.c_str(), (voce / "sotto" / "montato").c_str(), nullptr,
                             MS_BIND, nullptr) != 0
                     : !prova::montaTmpfs((voce / "sotto" / "montato").string()))
                return "no mount";
            // Written after mounting, because a file put there earlier would be hidden under the
            // tmpfs.
            if (!bind) prova::scriviFile(voce / "sotto" / "montato" / "nel tmpfs", "t");
            // Taken with the mount in place, so the comparison after the attempt covers the
            // mounted files too.
            const auto vocePrima = prova::albero(voce);
            if (caso.sposta(voce)) errori << caso.nome << ": moved; ";
            if (prova::albero(voce) != vocePrima) errori << caso.nome << ": item changed; ";
            if (prova::albero(estraneo) != estraneoPrima) errori << caso.nome << ": foreign; ";
            if (fs::exists(caso.cestino) && !prova::albero(caso.cestino).empty())
                errori << caso.nome << ": left in the Trash; ";
            if (fs::exists(trash / "info") && !fs::is_empty(trash / "info"))
                errori << caso.nome << ": trashinfo left; ";
            // The unmount has to come before remove_all, which would otherwise go down through the
            // bind mount, delete the files of `estraneo` and spoil the cases that follow.
            umount2((voce / "sotto" / "montato").c_str(), MNT_DETACH);
            fs::remove_all(voce);
        }
        return errori.str();
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "");
}

TEST(NelCestino, CestinoDiCasaSegueXdgDataHome) {
    setenv("HOME", "/casa/di/prova", 1);
    setenv("XDG_DATA_HOME", "/dati/di/prova", 1);
    EXPECT_EQ(piattaforma::cestinoDiCasa(), "/dati/di/prova/Trash");
    // The XDG specification has relative paths ignored, so the result falls back to .local/share
    // under HOME, just as when the variable is not set.
    setenv("XDG_DATA_HOME", "relativa", 1);
    EXPECT_EQ(piattaforma::cestinoDiCasa(), "/casa/di/prova/.local/share/Trash");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(piattaforma::cestinoDiCasa(), "/casa/di/prova/.local/share/Trash");
}

}  // namespace
