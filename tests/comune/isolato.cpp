/*
 * Runs a piece of work in a forked child and brings its text back through a pipe. Both runners
 * share one shape: the child writes the work's text, or "eccezione: " and the message, and leaves
 * with `_exit`; the parent reads to end of file and only then reaps the child and judges its
 * status. Isolation adds a second fork, because a new process-id namespace takes in the children
 * of the process that asked for it, not that process itself.
 */
#include "tests/comune/isolato.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

namespace prova {
namespace {

std::string leggiTutto(int fd) {
    std::string testo;
    char blocco[65536];
    for (ssize_t n; (n = read(fd, blocco, sizeof blocco)) > 0;)
        testo.append(blocco, static_cast<std::size_t>(n));
    return testo;
}

void scriviTutto(int fd, const std::string& testo) {
    for (std::size_t scritti = 0; scritti < testo.size();) {
        const ssize_t n = write(fd, testo.data() + scritti, testo.size() - scritti);
        if (n <= 0) return;
        scritti += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::optional<std::string> inIsolamento(const std::function<std::string()>& lavoro) {
    int tubo[2];
    if (pipe(tubo) != 0) return std::nullopt;
    const pid_t figlio = fork();
    if (figlio == 0) {
        close(tubo[0]);
        // Code 77 stands for refused namespaces or mounts: the middle process hands it on and the
        // parent turns it into none.
        if (unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) _exit(77);
        const pid_t primo = fork();  // the first process of the new process-id namespace
        if (primo == 0) {
            // Private propagation comes before the new /proc, which could otherwise spread to the
            // outer namespace's mounts.
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                _exit(77);
            try {
                scriviTutto(tubo[1], lavoro());
            } catch (const std::exception& e) {
                scriviTutto(tubo[1], std::string("eccezione: ") + e.what());
            }
            _exit(0);
        }
        int stato = 0;
        waitpid(primo, &stato, 0);
        // Work killed by a signal becomes 1, so the parent reports a bad end, not a refusal.
        _exit(WIFEXITED(stato) ? WEXITSTATUS(stato) : 1);
    }
    // While the parent held this write end, its read would never reach end of file.
    close(tubo[1]);
    std::string testo = leggiTutto(tubo[0]);
    close(tubo[0]);
    int stato = 0;
    waitpid(figlio, &stato, 0);
    if (WIFEXITED(stato) && WEXITSTATUS(stato) == 77) return std::nullopt;
    if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0) return "isolamento finito male: " + testo;
    return testo;
}

std::string comeUtente(unsigned uid, const std::function<std::string()>& lavoro) {
    int tubo[2];
    if (pipe(tubo) != 0) return "no pipe";
    const pid_t figlio = fork();
    if (figlio == 0) {
        close(tubo[0]);
        // Groups change before the user: once root is given up, `setgroups` and `setresgid` would
        // be refused.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
                               setresuid(uid, uid, uid) != 0))
            _exit(1);
        try {
            scriviTutto(tubo[1], lavoro());
        } catch (const std::exception& e) {
            scriviTutto(tubo[1], std::string("eccezione: ") + e.what());
        }
        _exit(0);
    }
    close(tubo[1]);
    std::string testo = leggiTutto(tubo[0]);
    close(tubo[0]);
    int stato = 0;
    waitpid(figlio, &stato, 0);
    if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0) return "finito male: " + testo;
    return testo;
}

bool montaTmpfs(const std::string& cartella, const std::string& dimensione) {
    return mount("tmpfs", cartella.c_str(), "tmpfs", 0, ("size=" + dimensione).c_str()) == 0;
}

}  // namespace prova
