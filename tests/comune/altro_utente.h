#pragma once
// A process of another user, for the cases where the program must leave other users alone.
// Only root can start one: callers skip otherwise.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace prova {

/// The user "nobody", who owns nothing of the tests.
inline constexpr uid_t nessuno = 65534;

/// Starts `eseguibile` with `argomenti` (its own name first) as the user `uid` (group the
/// same, no other groups) and waits until the new process runs it. Its process id, or -1
/// when it could not start.
inline pid_t avviaComeUtente(uid_t uid, const std::filesystem::path& eseguibile,
                             const std::vector<std::string>& argomenti) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
            setresuid(uid, uid, uid) != 0)
            _exit(126);
        execv(eseguibile.c_str(), argv.data());
        _exit(127);
    }
    const std::filesystem::path collegamento = "/proc/" + std::to_string(pid) + "/exe";
    for (int stato = 0; pid > 0 && waitpid(pid, &stato, WNOHANG) == 0;) {
        std::error_code errore;
        if (std::filesystem::read_symlink(collegamento, errore) == eseguibile) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

}  // namespace prova
