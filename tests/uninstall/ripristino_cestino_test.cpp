// Restores from the real (freedesktop.org) Trash, cross-checked with trash-cli, and across
// mounts, where a rename is refused and data come back from the safety copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/cestino.h"
#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/isolato.h"
#include "tests/comune/processo.h"
#include "tests/uninstall/aiuti.h"
#include "uninstall/passi.h"
#include "uninstall/ripristino.h"

namespace {

// A change to one source file made right after the kernel copied its bytes, before anything
// else can look at it: the file (by inode) and the change, set by a test, done once.
std::atomic<ino_t> daCambiare{0};
std::function<void(int)> cambiamento;
std::atomic<int> cambiati{0};

}  // namespace

// The program's own calls land here (this binary's definition comes first); the system call
// itself does the copy.
extern "C" ssize_t copy_file_range(int da, off64_t* posto_da, int a, off64_t* posto_a,
                                   size_t quanti, unsigned int flag) {
    const ssize_t n = syscall(SYS_copy_file_range, da, posto_da, a, posto_a, quanti, flag);
    struct stat dati {};
    if (n > 0 && daCambiare != 0 && fstat(da, &dati) == 0 && dati.st_ino == daCambiare &&
        daCambiare.exchange(0) != 0) {
        cambiamento(da);
        ++cambiati;
    }
    return n;
}

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using records::Gruppo;

// The record of one data item whose Trash entry is gone: only its safety copy, `copia`,
// can bring it back to `originale`.
records::RecordRipristino recordSoloDallaCopia(const fs::path& casa, const fs::path& copia,
                                               const fs::path& originale) {
    records::RecordRipristino record{
        1,
        casa.string(),
        true,
        "2026-01-01 10.00",
        {},
        {},
        records::CopiaSicurezza{copia.string(), {{originale.string(), "com.kelvart.tavelo"}}},
        {},
        {}};
    record.cestino.push_back({"x",
                              "Dati",
                              Gruppo::dati,
                              originale.string(),
                              (casa / ".Trash" / "com.kelvart.tavelo ABC123").string(),
                              std::nullopt,
                              0,
                              {1, 1, "cartella", 0, 0}});
    return record;
}

records::Elemento elemento(const std::string& titolo, Gruppo gruppo, const fs::path& percorso) {
    return {"file:" + percorso.string(), gruppo, titolo, "", percorso.string(), 1, true};
}

TEST(RipristinoCestinoReale, RimetteEToglieLeInformazioni) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa", cestino = casa / ".local" / "share" / "Trash";
    const std::map<std::string, std::optional<std::string>> ambiente{
        {"HOME", casa.string()},
        {"XDG_DATA_HOME", (casa / ".local" / "share").string()},
        {"TAVELO_DISINSTALLA_CASA", std::nullopt}};
    const fs::path dati = casa / "Library" / "Containers" / "com.kelvart.tavelo";
    const fs::path app = casa / "Applications" / "Tavelo.app";
    const fs::path resto = casa / "Library" / "Caches" / "com.kelvart.tavelo" / "nome\ncon a capo";
    prova::riempi(dati, 30, 8);
    prova::scriviFile(app / "Contents" / "Info.plist", "<plist/>");
    prova::scriviFile(resto, "resto");
    const std::map<fs::path, std::string> prima{{dati, prova::impronta(dati)},
                                                {app, prova::impronta(app)},
                                                {resto, prova::impronta(resto)}};

    records::RecordRipristino record{1, casa.string(), false, "2026-01-01 10.00", {}, {}, {}, {},
                                     {}};
    for (const auto& [titolo, gruppo, percorso] :
         {std::tuple{"Dati", Gruppo::dati, dati}, std::tuple{"App", Gruppo::app, app},
          std::tuple{"Resto", Gruppo::resti, resto}}) {
        const auto arrivo = piattaforma::nelCestino(percorso, cestino);
        ASSERT_TRUE(arrivo) << percorso;
        const auto voce = uninstall::voceNelCestino(elemento(titolo, gruppo, percorso), *arrivo,
                                                    uninstall::Cestino::reale);
        ASSERT_TRUE(voce && voce->info);
        EXPECT_TRUE(fs::exists(*voce->info));
        record.cestino.push_back(*voce);
    }
    const auto elenco = prova::esegui("/usr/bin/trash-list", {}, ambiente).uscita;
    EXPECT_NE(elenco.find(" " + dati.string() + "\n"), std::string::npos) << elenco;
    fs::create_directories(casa / "Documents");
    ASSERT_TRUE(uninstall::scriviRecord(
        record, casa / "Documents" / "Disinstallazione Tavelo 2026-01-01 10.00.json"));

    // A run killed between putting the app back and removing its info file left this state.
    fs::rename(record.cestino[1].nelCestino, app);

    const auto r = prova::esegui(ESEGUIBILE, {"--ripristina"}, ambiente);
    EXPECT_EQ(r.codice, 0) << r.uscita << r.errori;
    EXPECT_NE(r.uscita.find("(era gia' al suo posto)"), std::string::npos) << r.uscita;
    for (const auto& [percorso, impronta] : prima) EXPECT_EQ(prova::impronta(percorso), impronta);
    EXPECT_TRUE(fs::is_empty(cestino / "files"));
    EXPECT_TRUE(fs::is_empty(cestino / "info"));
    EXPECT_EQ(prova::esegui("/usr/bin/trash-list", {}, ambiente).uscita, "");
}

// The home's data lie on a mount of their own: the uninstallation's move to the Trash copied
// them across, so the way back is refused as a rename and taken from the safety copy; an app
// on that mount stays in the Trash, reported.
TEST(RipristinoAltroVolume, DatiDallaCopiaAppNelCestino) {
    prova::CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path casa = c / "casa";
        const fs::path volume = casa / "Library" / "Containers";
        fs::create_directories(volume);
        if (!prova::montaTmpfs(volume.string())) return "no tmpfs";
        const fs::path dati = volume / "com.kelvart.tavelo", app = volume / "Tavelo.app";
        prova::riempi(dati, 25, 6);
        chmod((dati / "cartella 0").c_str(), 0711);
        prova::scriviFile(app / "eseguibile", "app");
        const auto impronta = prova::impronta(dati);
        const fs::path copia =
            casa / "Documents" / "Tavelo - copia prima della disinstallazione 2026-01-01 10.00";
        fs::create_directories(copia);
        std::int64_t errori = 0;
        errori += prova::copiaComeLaCopiaDiSicurezza(dati, copia / "com.kelvart.tavelo");
        records::RecordRipristino record{
            1,
            casa.string(),
            true,
            "2026-01-01 10.00",
            {},
            {},
            records::CopiaSicurezza{copia.string(), {{dati.string(), "com.kelvart.tavelo"}}},
            {},
            {}};
        fs::create_directories(casa / ".Trash");
        for (const auto& [gruppo, percorso] :
             {std::pair{Gruppo::dati, dati}, std::pair{Gruppo::app, app}}) {
            const fs::path arrivo = casa / ".Trash" / (percorso.filename().string() + " ABC123");
            if (!piattaforma::sposta(percorso, arrivo)) return "not moved " + percorso.string();
            record.cestino.push_back(*uninstall::voceNelCestino(elemento("x", gruppo, percorso),
                                                                arrivo, uninstall::Cestino::prova));
        }
        const fs::path file = casa / "Documents" / "record.json";
        if (!uninstall::scriviRecord(record, file)) return "no record";
        const auto r = uninstall::ripristina(base::Ambiente{casa, {}, base::Casa::prova}, file);
        if (prova::impronta(dati) != impronta) return "data not back whole";
        struct stat dentro {};
        lstat((dati / "cartella 0").c_str(), &dentro);
        if ((dentro.st_mode & 07777) != 0711) return "mode not kept";
        if (fs::exists(app)) return "app moved across";
        if (!fs::exists(casa / ".Trash" / "Tavelo.app ABC123")) return "app left the Trash";
        if (r.ripristinati.size() != 1 || r.nonRipristinati.size() != 1)
            return "outcome " + json(r).dump();
        if (r.nonRipristinati[0].find("altro volume") == std::string::npos)
            return r.nonRipristinati[0];
        return "ok";
    });
    if (!esito) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(*esito, "ok");
}

}  // namespace

namespace {

// A safety copy that cannot be copied whole (here it holds a socket) never half-arrives: the
// place stays free, the hidden copy is removed, the outcome says so.
TEST(RipristinoCopiaIncompleta, NonArrivaAMeta) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa",
                   copia = casa / "Documents" /
                           "Tavelo - copia prima della disinstallazione 2026-01-01 10.00";
    const fs::path originale = casa / "Library" / "Containers" / "com.kelvart.tavelo";
    prova::riempi(copia / "com.kelvart.tavelo", 20, 5);
    const int presa = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    // Bound by a name relative to its folder: the whole path is longer than a socket's.
    const std::string nome = "presa";
    std::copy(nome.begin(), nome.end(), indirizzo.sun_path);
    const fs::path qui = fs::current_path();
    fs::current_path(copia / "com.kelvart.tavelo" / "cartella 3");
    const int legata = bind(presa, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo);
    fs::current_path(qui);
    ASSERT_EQ(legata, 0);
    close(presa);
    const auto record = recordSoloDallaCopia(casa, copia, originale);
    fs::create_directories(casa / ".Trash");
    const fs::path file = casa / "Documents" / "r.json";
    ASSERT_TRUE(uninstall::scriviRecord(record, file));
    const auto r = uninstall::ripristina(base::Ambiente{casa, {}, base::Casa::prova}, file);
    EXPECT_FALSE(fs::exists(originale));
    EXPECT_TRUE(fs::is_empty(originale.parent_path()));
    ASSERT_EQ(r.nonRipristinati.size(), 1u);
    EXPECT_NE(r.nonRipristinati[0].find("non si e' potuta rimettere intera"), std::string::npos);
    EXPECT_EQ(r.daFareAMano.size(), 1u);
}

}  // namespace

namespace {

// A file of the safety copy written while it is copied back, its modification time set back
// as it was: only its bytes, read back as written, tell; the copy is not put into place and
// the item is said not restored.
TEST(RipristinoCopiaCambiata, UnFileCambiatoMentreSiCopiaNonArriva) {
    const std::vector<std::pair<const char*, std::function<void(int)>>> casi = {
        {"un byte nel mezzo",
         [](int fd) {
             struct stat dati {};
             fstat(fd, &dati);
             const std::string percorso = "/proc/self/fd/" + std::to_string(fd);
             const int scrittura = open(percorso.c_str(), O_WRONLY | O_CLOEXEC);
             char byte = 0;
             pread(fd, &byte, 1, dati.st_size / 2);
             byte = static_cast<char>(byte ^ 1);
             pwrite(scrittura, &byte, 1, dati.st_size / 2);
             const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
             futimens(scrittura, tempi);
             close(scrittura);
         }},
        {"cresce",
         [](int fd) {
             struct stat dati {};
             fstat(fd, &dati);
             const std::string percorso = "/proc/self/fd/" + std::to_string(fd);
             const int scrittura = open(percorso.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
             write(scrittura, "altro", 5);
             const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
             futimens(scrittura, tempi);
             close(scrittura);
         }},
    };
    for (const auto& [nome, cambia] : casi) {
        prova::CartellaTemporanea c;
        const fs::path casa = c / "casa",
                       copia = casa / "Documents" /
                               "Tavelo - copia prima della disinstallazione 2026-01-01 10.00";
        const fs::path originale = casa / "Library" / "Containers" / "com.kelvart.tavelo";
        prova::riempi(copia / "com.kelvart.tavelo", 20, 5);
        const fs::path grande = copia / "com.kelvart.tavelo" / "cartella 2" / "grande";
        std::string contenuto(4 << 20, '\0');
        for (std::size_t i = 0; i < contenuto.size(); ++i)
            contenuto[i] = static_cast<char>('a' + i * 7919 % 26);
        prova::scriviFile(grande, contenuto);
        fs::create_directories(originale.parent_path());
        fs::create_directories(casa / ".Trash");
        const auto record = recordSoloDallaCopia(casa, copia, originale);
        const fs::path file = casa / "Documents" / "r.json";
        ASSERT_TRUE(uninstall::scriviRecord(record, file));
        struct stat dati {};
        ASSERT_EQ(stat(grande.c_str(), &dati), 0);
        cambiamento = cambia;
        cambiati = 0;
        daCambiare = dati.st_ino;
        const auto r = uninstall::ripristina(base::Ambiente{casa, {}, base::Casa::prova}, file);
        daCambiare = 0;
        if (cambiati == 0) GTEST_SKIP() << "the copy here took no copy_file_range (a clone?)";
        EXPECT_FALSE(fs::exists(originale)) << nome;
        EXPECT_TRUE(fs::is_empty(originale.parent_path())) << nome;  // no hidden copy left
        ASSERT_EQ(r.nonRipristinati.size(), 1u) << nome;
        EXPECT_NE(r.nonRipristinati[0].find("non si e' potuta rimettere intera"), std::string::npos)
            << nome;
        EXPECT_TRUE(r.ripristinati.empty()) << nome;
    }
}

}  // namespace
