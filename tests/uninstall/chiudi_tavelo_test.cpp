// Closing the client: real processes inside fake app bundles, asked to quit and waited for.
// Each runs in namespaces of its own with its bundles on a tmpfs only it sees, so that no
// other test running meanwhile finds these apps among its running ones.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "platform/applicazioni.h"
#include "tests/comune/altro_utente.h"
#include "tests/comune/app_finta.h"
#include "tests/comune/cartella.h"
#include "tests/comune/isolato.h"
#include "uninstall/passi.h"

namespace {
namespace fs = std::filesystem;

std::vector<piattaforma::AppInEsecuzione> soloLe(const std::vector<pid_t>& pid) {
    std::vector<piattaforma::AppInEsecuzione> scelte;
    for (const auto& app : piattaforma::appInEsecuzione())
        if (std::find(pid.begin(), pid.end(), app.pid()) != pid.end()) scelte.push_back(app);
    return scelte;
}

int fine(pid_t pid) {
    int stato = 0;
    waitpid(pid, &stato, 0);
    return WIFSIGNALED(stato) ? WTERMSIG(stato) : -1;
}

// Whether the process ignores SIGTERM yet: a shell started with `trap '' TERM` may be asked
// to quit before it has run that line, and would then end.
bool ignoraTerm(pid_t pid) {
    std::istringstream stato(prova::leggiFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string riga; std::getline(stato, riga);)
        if (riga.starts_with("SigIgn:"))
            return (std::stoull(riga.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1U;
    return false;
}

std::string righe(const std::vector<std::string>& lista) {
    std::string testo;
    for (const auto& r : lista) testo += "[" + r + "]";
    return testo;
}

TEST(ChiudiApp, UnAppCheEsceNonLasciaRighe) {
    prova::CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        if (!prova::montaTmpfs(c.percorso().string())) return "no tmpfs";
        const auto programma =
            prova::bundleFinto(c / "Tavelo.app", "com.kelvart.tavelo", "Tavelo", "/bin/sleep");
        const pid_t pid = prova::avviaApp(programma, {"sleep", "600"});
        const auto aperte = soloLe({pid});
        if (aperte.size() != 1) return "not listed";
        std::ostringstream errori;
        errori << righe(uninstall::chiudiApp(aperte));
        if (!aperte[0].terminata()) errori << "still running; ";
        if (fine(pid) != SIGTERM) errori << "not ended by the quit request; ";
        return errori.str();
    });
    if (!esito) GTEST_SKIP() << "no namespaces here";
    EXPECT_EQ(*esito, "");
}

TEST(ChiudiApp, UnAppCheNonEsceVieneSoloAnnotata) {
    prova::CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        if (!prova::montaTmpfs(c.percorso().string())) return "no tmpfs";
        const auto shell = prova::bundleFinto(c / "Finta.app", "com.kelvart.tavelo.server", "Finta",
                                              fs::canonical("/bin/sh"));
        const pid_t ostinata =
            prova::avviaApp(shell, {"sh", "-c", "trap '' TERM; while :; do sleep 1; done"});
        for (int i = 0; i < 10000 && !ignoraTerm(ostinata); ++i) usleep(1000);
        // Its identifier only begins with a client's: never asked to quit.
        const auto dormiente =
            prova::bundleFinto(c / "Altra.app", "com.kelvart.tavelo.altra", "Altra", "/bin/sleep");
        const pid_t altra = prova::avviaApp(dormiente, {"sleep", "600"});
        auto aperte = soloLe({ostinata, altra});
        if (aperte.size() != 2) return "not listed";
        // The same process once more, without a name.
        aperte.emplace_back(ostinata, static_cast<int>(syscall(SYS_pidfd_open, ostinata, 0)),
                            "com.kelvart.tavelo", std::nullopt);

        const uninstall::Attesa breve{std::chrono::milliseconds(300),
                                      std::chrono::milliseconds(20)};
        std::ostringstream errori;
        const auto annotate = uninstall::chiudiApp(aperte, breve);
        if (annotate !=
            std::vector<std::string>{"Finta non si e' chiusa", "Tavelo non si e' chiusa"})
            errori << righe(annotate);
        if (aperte[0].terminata() || aperte[1].terminata()) errori << "one has ended; ";
        kill(ostinata, SIGKILL);
        kill(altra, SIGKILL);
        if (fine(ostinata) != SIGKILL || fine(altra) != SIGKILL) errori << "ended otherwise; ";
        return errori.str();
    });
    if (!esito) GTEST_SKIP() << "no namespaces here";
    EXPECT_EQ(*esito, "");
}

// Run by root, the closing step reaches only this user's client: another user's client app
// on the same machine is neither listed nor asked to quit.
TEST(ChiudiApp, LAppDiUnAltroUtenteRestaAperta) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can start another user's process";
    prova::CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        if (!prova::montaTmpfs(c.percorso().string())) return "no tmpfs";
        const auto suo =
            prova::bundleFinto(c / "Altrui.app", "com.kelvart.tavelo", "Altrui", "/bin/sleep");
        fs::permissions(suo,
                        fs::perms::group_exec | fs::perms::others_exec | fs::perms::group_read |
                            fs::perms::others_read,
                        fs::perm_options::add);
        const pid_t altrui = prova::avviaComeUtente(prova::nessuno, suo, {"sleep", "600"});
        const auto mio =
            prova::bundleFinto(c / "Tavelo.app", "com.kelvart.tavelo", "Tavelo", "/bin/sleep");
        const pid_t propria = prova::avviaApp(mio, {"sleep", "600"});
        if (altrui < 0 || propria < 0) return "not started";

        std::ostringstream errori;
        const uninstall::Attesa breve{std::chrono::milliseconds(2000),
                                      std::chrono::milliseconds(20)};
        errori << righe(uninstall::chiudiApp(piattaforma::appInEsecuzione(), breve));
        if (fine(propria) != SIGTERM) errori << "own app not ended by the quit request; ";
        if (waitpid(altrui, nullptr, WNOHANG) != 0) errori << "the other user's app has ended; ";
        kill(altrui, SIGKILL);
        if (fine(altrui) != SIGKILL) errori << "the other user's app ended otherwise; ";
        return errori.str();
    });
    if (!esito) GTEST_SKIP() << "no namespaces here";
    EXPECT_EQ(*esito, "");
}

}  // namespace
