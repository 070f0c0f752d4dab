#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>

#include "platform/applicazioni.h"
#include "tests/comune/altro_utente.h"
#include "tests/comune/app_finta.h"
#include "tests/comune/cartella.h"
#include "tests/comune/isolato.h"

namespace piattaforma {
namespace {
namespace fs = std::filesystem;

// A copy of sleep as the executable of a fake app bundle whose Info.plist is `plist`.
fs::path eseguibileFinto(const fs::path& app, const std::string& plist) {
    prova::scriviFile(app / "Contents" / "Info.plist", plist);
    return prova::eseguibileFinto(app, "/bin/sleep", "Tavelo");
}

// Starts it and waits until it is listed.
pid_t avviaApp(const fs::path& app, const std::string& plist) {
    return prova::avviaApp(eseguibileFinto(app, plist), {"Tavelo", "60"});
}

const AppInEsecuzione* trova(const std::vector<AppInEsecuzione>& app, pid_t pid) {
    for (const auto& a : app)
        if (a.pid() == pid) return &a;
    return nullptr;
}

TEST(AppInEsecuzione, UnAppFintaVieneElencataChiusaEAttesa) {
    prova::CartellaTemporanea tmp;
    const pid_t pid =
        avviaApp(tmp / "Tavelo.app", prova::infoPlist({{"CFBundleIdentifier", "com.kelvart.tavelo"},
                                                       {"CFBundleName", "Tavelo"}}));

    const auto app = appInEsecuzione();
    const AppInEsecuzione* tavelo = trova(app, pid);
    ASSERT_NE(tavelo, nullptr);
    EXPECT_EQ(tavelo->bundleId(), "com.kelvart.tavelo");
    EXPECT_EQ(tavelo->nome(), "Tavelo");
    EXPECT_FALSE(tavelo->terminata());

    tavelo->chiediUscita();
    int stato = 0;
    waitpid(pid, &stato, 0);  // reaped: the id may now be reused, the handle still knows
    EXPECT_TRUE(WIFSIGNALED(stato) && WTERMSIG(stato) == SIGTERM);
    EXPECT_TRUE(tavelo->terminata());
}

TEST(AppInEsecuzione, IlNomeVieneDalNomeVisibileOdalBundle) {
    prova::CartellaTemporanea tmp;
    struct Caso {
        const char* bundle;
        std::string plist;
        std::optional<std::string> id, nome;
    } casi[] = {
        {"Visibile.app",
         prova::infoPlist({{"CFBundleIdentifier", "x.y"},
                           {"CFBundleDisplayName", "Nome Bello"},
                           {"CFBundleName", "Brutto"}}),
         "x.y", "Nome Bello"},
        {"Senza Nome.app", prova::infoPlist({{"CFBundleIdentifier", "x.z"}}), "x.z", "Senza Nome"},
        {"Rotto.app", "non un plist", std::nullopt, "Rotto"},
    };
    std::vector<pid_t> pid;
    for (const auto& c : casi) pid.push_back(avviaApp(tmp / c.bundle, c.plist));
    const auto app = appInEsecuzione();
    for (std::size_t i = 0; i < pid.size(); ++i) {
        const AppInEsecuzione* a = trova(app, pid[i]);
        ASSERT_NE(a, nullptr) << casi[i].bundle;
        EXPECT_EQ(a->bundleId(), casi[i].id);
        EXPECT_EQ(a->nome(), casi[i].nome);
        kill(pid[i], SIGKILL);
        waitpid(pid[i], nullptr, 0);
    }
}

TEST(AppInEsecuzione, UnProgrammaFuoriDaUnBundleNonEUnApp) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(trova(appInEsecuzione(), pid), nullptr);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The children of process 2 are skipped as kernel threads only when it is kthreadd: in a
// process-id namespace process 2 is an ordinary program, and the app it started is listed.
TEST(AppInEsecuzione, LAppFigliaDelProcesso2SenzaKernelVieneElencata) {
    constexpr std::string_view nonDue = "the shell is not process 2";
    prova::CartellaTemporanea tmp;
    const fs::path eseguibile = eseguibileFinto(
        tmp / "Figlia.app", prova::infoPlist({{"CFBundleIdentifier", "com.kelvart.tavelo"}}));
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const std::string comando = "'" + eseguibile.string() + "' 600 & wait";
        const pid_t genitore = fork();
        if (genitore == 0) {
            execl("/bin/sh", "sh", "-c", comando.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (genitore != 2) {  // a thread of a sanitizer's runtime took that number
            kill(genitore, SIGKILL);
            waitpid(genitore, nullptr, 0);
            return std::string(nonDue);
        }
        std::string errori = "the shell's app not listed";
        for (int giro = 0; giro < 500 && !errori.empty(); ++giro) {
            for (const auto& a : appInEsecuzione())
                if (a.bundleId() == "com.kelvart.tavelo") errori.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(genitore, SIGKILL);  // the app goes with the namespace when this work ends
        waitpid(genitore, nullptr, 0);
        return errori;
    });
    if (!esito) GTEST_SKIP() << "no namespaces here";
    if (*esito == nonDue) GTEST_SKIP() << "process 2 here is not the shell";
    EXPECT_EQ(*esito, "");
}

// As on the Mac, the running apps are those of the user: run by root, another user's client
// app is not listed (and so never asked to quit), while each user sees their own.
TEST(AppInEsecuzione, SoloLeAppDellUtente) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can start another user's process";
    prova::CartellaTemporanea tmp;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        if (!prova::montaTmpfs(tmp.percorso().string())) return "no tmpfs";
        const std::string info = prova::infoPlist({{"CFBundleIdentifier", "com.kelvart.tavelo"}});
        const pid_t suo = prova::avviaComeUtente(
            prova::nessuno, eseguibileFinto(tmp / "Altrui.app", info), {"Tavelo", "600"});
        const pid_t mio =
            prova::avviaComeUtente(0, eseguibileFinto(tmp / "Mia.app", info), {"Tavelo", "600"});
        if (suo < 0 || mio < 0) return "not started";
        std::string errori;
        const auto app = appInEsecuzione();
        if (trova(app, suo)) errori += "another user's app listed; ";
        if (!trova(app, mio)) errori += "own app not listed; ";
        errori += prova::comeUtente(prova::nessuno, [&]() -> std::string {
            const auto suoi = appInEsecuzione();
            if (!trova(suoi, suo)) return "the other user's own app not listed to them; ";
            if (trova(suoi, mio)) return "root's app listed to the other user; ";
            return "";
        });
        for (const pid_t p : {suo, mio}) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
        return errori;
    });
    if (!esito) GTEST_SKIP() << "no namespaces here";
    EXPECT_EQ(*esito, "");
}

}  // namespace
}  // namespace piattaforma
