// The whole program reads the queue databases where they lie: nothing goes into the temporary
// folder, however small it is, however large (and hollow) the databases are, and however the
// check is stopped; and a home without a database loads no database library at all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "tests/comune/cartella.h"
#include "tests/comune/database.h"
#include "tests/comune/impronte.h"
#include "tests/comune/info_plist.h"
#include "tests/comune/isolato.h"
#include "tests/comune/processo.h"

namespace {
namespace fs = std::filesystem;

constexpr std::uintmax_t unGiB = std::uintmax_t{1} << 30;
constexpr const char* treNelLog =
    "PRAGMA wal_autocheckpoint = 0;"
    "INSERT INTO local_operazioni(dati) VALUES (randomblob(10)), (randomblob(10)), (x'00');";

fs::path documenti(const fs::path& casa) {
    return casa / "Library/Containers/com.kelvart.tavelo/Data/Documents";
}

// A plain database of two changes stretched to 1 GiB with a hole, and one of five whose log,
// left by a crash, is stretched the same way: 16 KiB of data on disk in all. With a key, also
// an encrypted one of five whose log is left the same way, for the client app's library.
void databaseVuotiDentro(const fs::path& casa, const fs::path& lavoro,
                         const std::string& chiave = "") {
    const fs::path semplice = documenti(casa) / "valmoreto_local.sqlite";
    prova::sqlite(semplice, prova::codaDiDue);
    fs::resize_file(semplice, unGiB);
    prova::sqlite(lavoro, std::string("PRAGMA journal_mode = WAL;") + prova::codaDiDue);
    prova::ScrittoreAperto client(lavoro);
    client.esegui(treNelLog);
    const fs::path conLog = documenti(casa) / "valmoreto_local_log.sqlite";
    prova::copiaComeDopoUnCrollo(lavoro, conLog, {"-wal"});
    fs::resize_file(conLog.string() + "-wal", unGiB);
    if (chiave.empty()) return;
    const fs::path cifrato = lavoro.parent_path() / "cifrato.sqlite";
    prova::sqlcipher(cifrato, chiave, std::string("PRAGMA journal_mode = WAL;") + prova::codaDiDue);
    prova::ScrittoreAperto cliente(cifrato, chiave);
    cliente.esegui(treNelLog);
    const fs::path conLogCifrato = documenti(casa) / "valmoreto_local_log_cifrato.sqlite";
    prova::copiaComeDopoUnCrollo(cifrato, conLogCifrato, {"-wal"});
    fs::resize_file(conLogCifrato.string() + "-wal", unGiB);
}

// Whether the home was touched, without reading 2 GiB of holes: every entry's kind, size,
// blocks on disk, modification and change times.
std::map<std::string, std::string> segni(const fs::path& casa) {
    std::map<std::string, std::string> visti;
    for (const auto& voce : fs::recursive_directory_iterator(casa)) {
        struct stat dati {};
        if (lstat(voce.path().c_str(), &dati) != 0) continue;
        visti[voce.path().lexically_relative(casa).string()] =
            std::to_string(dati.st_mode) + " " + std::to_string(dati.st_size) + " " +
            std::to_string(dati.st_blocks) + " " + std::to_string(dati.st_mtim.tv_sec) + "." +
            std::to_string(dati.st_mtim.tv_nsec) + " " + std::to_string(dati.st_ctim.tv_sec) + "." +
            std::to_string(dati.st_ctim.tv_nsec);
    }
    return visti;
}

std::map<std::string, std::optional<std::string>> ambiente(const fs::path& casa,
                                                           const fs::path& tmp) {
    return {{"TAVELO_DISINSTALLA_CASA", casa.string()},
            {"TAVELO_DISINSTALLA_CHIAVI_PROVA", std::nullopt},
            {"TMPDIR", tmp.string()}};
}

// The temporary folder as the check must leave it. Under the thread sanitizer the program's
// own runtime makes and removes a file there as it starts (tsan.rodata.PID), which moves the
// folder's times: there only what the folder holds is compared.
std::map<std::string, std::string> comeLaSuaCartellaTemporanea(const fs::path& tmp) {
    auto stato = prova::intatto(tmp);
#ifdef __SANITIZE_THREAD__
    stato.erase(".");
#endif
    return stato;
}

// With the temporary folder on a file system of 64 MB, all are read, with the true counts,
// and neither the home nor that folder changes.
TEST(LetturaInPosto, UnaCartellaTemporaneaPiccolaNonConta) {
    prova::CartellaTemporanea cartella;
    const fs::path casa = cartella / "casa";
    const fs::path tmp = cartella / "tmp";
    databaseVuotiDentro(casa, cartella / "lavoro/db.sqlite", "chiave");
    prova::scriviInfoPlist(
        casa / "Applications/Tavelo.app",
        {{"CFBundleIdentifier", "com.kelvart.tavelo"}, {"CFBundleName", "Tavelo"}});
    prova::conSQLCipher(casa / "Applications/Tavelo.app");
    prova::scriviFile(cartella / "chiavi.json", R"({"valmoreto_local_log_cifrato": "chiave"})");
    auto variabili = ambiente(casa, tmp);
    variabili["TAVELO_DISINSTALLA_CHIAVI_PROVA"] = (cartella / "chiavi.json").string();
    fs::create_directories(tmp);
    const auto esito = prova::inIsolamento([&]() -> std::string {
        if (!prova::montaTmpfs(tmp.string(), "64m")) return "no tmpfs";
        const auto casaPrima = segni(casa);
        const auto tmpPrima = comeLaSuaCartellaTemporanea(tmp);
        const auto r = prova::esegui(ESEGUIBILE, {"--controlla"}, variabili);
        if (r.codice != 0) return "exit " + std::to_string(r.codice) + ": " + r.errori;
        const auto rapporto = nlohmann::json::parse(r.uscita, nullptr, false);
        std::set<std::string> righe;  // in name order, whatever the listing's
        for (const auto& coda : rapporto.value("code", nlohmann::json::array()))
            righe.insert(fs::path(coda.value("file", "")).filename().string() + " " +
                         (coda.value("letto", false) ? "letto " : "non letto ") +
                         std::to_string(coda.value("modificheCrm", -1)) + " " +
                         coda.value("spiegazione", "") + "\n");
        std::string risposta;
        for (const auto& riga : righe) risposta += riga;
        if (segni(casa) != casaPrima) risposta += "the home changed\n";
        if (comeLaSuaCartellaTemporanea(tmp) != tmpPrima)
            risposta += "the temporary folder changed\n";
        return risposta;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito,
              "valmoreto_local.sqlite letto 2 \n"
              "valmoreto_local_log.sqlite letto 5 \n"
              "valmoreto_local_log_cifrato.sqlite letto 5 \n");
}

// Stopped while it reads (SIGTERM, Ctrl-C, the terminal gone), the check leaves the temporary
// folder as it was. The signal comes once the queue step has begun and either something has
// appeared in that folder or the program is still running a moment later.
TEST(LetturaInPosto, UnSegnaleDuranteIlControlloNonLasciaNullaInTMPDIR) {
    for (const int segnale : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(segnale));
        prova::CartellaTemporanea cartella;
        const fs::path casa = cartella / "casa";
        const fs::path tmp = cartella / "tmp";
        databaseVuotiDentro(casa, cartella / "lavoro/db.sqlite");
        fs::create_directories(tmp);
        const auto prima = comeLaSuaCartellaTemporanea(tmp);

        int errori[2];
        ASSERT_EQ(pipe2(errori, O_CLOEXEC), 0);
        posix_spawn_file_actions_t azioni;
        posix_spawn_file_actions_init(&azioni);
        posix_spawn_file_actions_addopen(&azioni, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&azioni, errori[1], 2);
        std::vector<std::string> variabili;
        for (char** v = environ; *v; ++v)
            if (!std::string_view(*v).starts_with("TMPDIR=") &&
                !std::string_view(*v).starts_with("TAVELO_"))
                variabili.emplace_back(*v);
        variabili.push_back("TMPDIR=" + tmp.string());
        variabili.push_back("TAVELO_DISINSTALLA_CASA=" + casa.string());
        std::vector<char*> envp;
        for (auto& v : variabili) envp.push_back(v.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(ESEGUIBILE), const_cast<char*>("--controlla"), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, ESEGUIBILE, &azioni, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&azioni);
        close(errori[1]);

        std::string letto;
        char blocco[512];
        while (letto.find("Leggo il database locale 1 di 2") == std::string::npos) {
            const ssize_t n = read(errori[0], blocco, sizeof blocco);
            if (n <= 0) break;
            letto.append(blocco, static_cast<std::size_t>(n));
        }
        int stato = 0;
        bool finito = false;
        const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!finito && fs::is_empty(tmp) && std::chrono::steady_clock::now() < fine) {
            finito = waitpid(pid, &stato, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!finito) {
            kill(pid, segnale);
            waitpid(pid, &stato, 0);
        }
        close(errori[0]);
        EXPECT_EQ(comeLaSuaCartellaTemporanea(tmp), prima);
    }
}

// An empty home loads neither SQLite library: they come with the first database.
TEST(LetturaInPosto, SenzaDatabaseNessunaLibreriaSQLite) {
    prova::CartellaTemporanea cartella;
    const fs::path casa = cartella / "casa";
    fs::create_directories(casa / "Library");
    auto variabili = ambiente(casa, cartella.percorso());
    variabili["LD_DEBUG"] = "files";
    const auto vuota = prova::esegui(ESEGUIBILE, {"--controlla"}, variabili);
    ASSERT_EQ(vuota.codice, 0) << vuota.errori;
    EXPECT_EQ(vuota.errori.find("libsqlite3"), std::string::npos);
    EXPECT_EQ(vuota.errori.find("sqlcipher"), std::string::npos);

    prova::sqlite(documenti(casa) / "valmoreto_local.sqlite", prova::codaDiDue);
    const auto conUno = prova::esegui(ESEGUIBILE, {"--controlla"}, variabili);
    ASSERT_EQ(conUno.codice, 0) << conUno.errori;
    EXPECT_NE(conUno.errori.find("libsqlite3"), std::string::npos);
}

}  // namespace
