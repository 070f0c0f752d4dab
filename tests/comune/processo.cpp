/*
 * Runs a program with its output and error streams each on a pipe, and collects both texts and the
 * exit code. The child redirects its streams, applies the environment changes to itself alone and
 * becomes the program; the parent drains both pipes together, then reaps it.
 */
#include "tests/comune/processo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace prova {
namespace {

// Waits on both streams at once: reading one to its end first could block forever if the program
// filled the other pipe.
void leggiTutto(int uscita, int errori, Risultato& risultato) {
    pollfd fd[2] = {{uscita, POLLIN, 0}, {errori, POLLIN, 0}};
    std::string* destinazione[2] = {&risultato.uscita, &risultato.errori};
    int aperti = 2;
    while (aperti > 0) {
        if (poll(fd, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fd[i].fd < 0 || !(fd[i].revents & (POLLIN | POLLHUP))) continue;
            char blocco[65536];
            const ssize_t n = read(fd[i].fd, blocco, sizeof blocco);
            if (n <= 0) {
                close(fd[i].fd);
                // `poll` skips negative descriptors, so a finished stream drops out while the
                // other goes on.
                fd[i].fd = -1;
                --aperti;
            } else {
                destinazione[i]->append(blocco, static_cast<std::size_t>(n));
            }
        }
    }
}

}  // namespace

Risultato esegui(const std::string& eseguibile, const std::vector<std::string>& argomenti,
                 const std::map<std::string, std::optional<std::string>>& ambiente) {
    int uscita[2], errori[2];
    // The pipe ends close at exec, while the copies `dup2` makes on 1 and 2 stay open.
    if (pipe2(uscita, O_CLOEXEC) != 0 || pipe2(errori, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(uscita[1], 1);
        dup2(errori[1], 2);
        const int nulla = open("/dev/null", O_RDONLY);
        dup2(nulla, 0);
        for (const auto& [nome, valore] : ambiente) {
            if (valore)
                setenv(nome.c_str(), valore->c_str(), 1);
            else
                unsetenv(nome.c_str());
        }
        std::vector<char*> argv{const_cast<char*>(eseguibile.c_str())};
        for (const auto& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(eseguibile.c_str(), argv.data());
        // Reached only when `execv` fails.
        _exit(127);
    }
    close(uscita[1]);
    close(errori[1]);
    Risultato risultato;
    leggiTutto(uscita[0], errori[0], risultato);
    int stato = 0;
    waitpid(pid, &stato, 0);
    // A program ended by SIGKILL (9) gives 128 + 9 = 137.
    risultato.codice = WIFEXITED(stato) ? WEXITSTATUS(stato) : 128 + WTERMSIG(stato);
    return risultato;
}

}  // namespace prova
