// Closing the client: real processes inside fake app bundles, asked to quit and waited for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/applicazioni.h"
#include "tests/comune/cartella.h"
#include "tests/uninstall/aiuti.h"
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

TEST(ChiudiApp, UnAppCheEsceNonLasciaRighe) {
    prova::CartellaTemporanea c;
    const auto programma =
        prova::bundleFinto(c / "Tavelo.app", "com.kelvart.tavelo", "Tavelo", "/bin/sleep");
    const pid_t pid = prova::avviaApp(programma, {"sleep", "600"});
    ASSERT_GT(pid, 0);
    const auto aperte = soloLe({pid});
    ASSERT_EQ(aperte.size(), 1u);
    EXPECT_EQ(uninstall::chiudiApp(aperte), std::vector<std::string>{});
    EXPECT_TRUE(aperte[0].terminata());
    EXPECT_EQ(fine(pid), SIGTERM);
}

TEST(ChiudiApp, UnAppCheNonEsceVieneSoloAnnotata) {
    prova::CartellaTemporanea c;
    const auto shell = prova::bundleFinto(c / "Finta.app", "com.kelvart.tavelo.server", "Finta",
                                          fs::canonical("/bin/sh"));
    const pid_t ostinata =
        prova::avviaApp(shell, {"sh", "-c", "trap '' TERM; while :; do sleep 1; done"});
    // Its identifier only begins with a client's: never asked to quit.
    const auto dormiente =
        prova::bundleFinto(c / "Altra.app", "com.kelvart.tavelo.altra", "Altra", "/bin/sleep");
    const pid_t altra = prova::avviaApp(dormiente, {"sleep", "600"});
    ASSERT_GT(ostinata, 0);
    ASSERT_GT(altra, 0);
    auto aperte = soloLe({ostinata, altra});
    ASSERT_EQ(aperte.size(), 2u);
    // The same process once more, without a name.
    aperte.emplace_back(ostinata, static_cast<int>(syscall(SYS_pidfd_open, ostinata, 0)),
                        "com.kelvart.tavelo", std::nullopt);

    const uninstall::Attesa breve{std::chrono::milliseconds(300), std::chrono::milliseconds(20)};
    EXPECT_EQ(uninstall::chiudiApp(aperte, breve),
              (std::vector<std::string>{"Finta non si e' chiusa", "Tavelo non si e' chiusa"}));
    EXPECT_FALSE(aperte[0].terminata());
    EXPECT_FALSE(aperte[1].terminata());
    kill(ostinata, SIGKILL);
    kill(altra, SIGKILL);
    EXPECT_EQ(fine(ostinata), SIGKILL);
    EXPECT_EQ(fine(altra), SIGKILL);
}

}  // namespace
