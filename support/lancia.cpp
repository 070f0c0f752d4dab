#include "support/lancia.h"
#include "support/utf8.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <tuple>

#include "support/file.h"

extern char** environ;

namespace support {
namespace {

using Orologio = std::chrono::steady_clock;

// Reads what is in the pipe now, waiting at most `attesa`. False at end of file.
bool leggiDisponibile(int fd, std::string& byte, std::chrono::milliseconds attesa) {
    pollfd evento{fd, POLLIN, 0};
    if (poll(&evento, 1, static_cast<int>(attesa.count())) <= 0) return true;
    char blocco[65536];
    const ssize_t letti = read(fd, blocco, sizeof blocco);
    if (letti == 0) return false;
    if (letti < 0) return errno == EINTR || errno == EAGAIN;
    byte.append(blocco, static_cast<std::size_t>(letti));
    return true;
}

pid_t avvia(const std::string& eseguibile, const std::vector<std::string>& argomenti,
            int scrittura) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(eseguibile.c_str()));
    for (const auto& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_adddup2(&azioni, scrittura, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&azioni, scrittura, STDERR_FILENO);
    pid_t pid = -1;
    const int esito = posix_spawn(&pid, eseguibile.c_str(), &azioni, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&azioni);
    return esito == 0 ? pid : -1;
}

int codiceDi(int stato) {
    if (WIFEXITED(stato)) return WEXITSTATUS(stato);
    if (WIFSIGNALED(stato)) return WTERMSIG(stato);
    return -1;
}

}  // namespace

Uscita lancia(const std::string& eseguibile, const std::vector<std::string>& argomenti,
              double limite) {
    if (!eEseguibile(eseguibile)) return {};
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) return {};
    const pid_t pid = avvia(eseguibile, argomenti, tubo[1]);
    std::ignore = close(tubo[1]);  // only the child writes
    if (pid < 0) {
        std::ignore = close(tubo[0]);
        return {};
    }

    using namespace std::chrono;
    const auto scadenza =
        Orologio::now() + duration_cast<Orologio::duration>(duration<double>(limite));
    std::optional<Orologio::time_point> uccisione;
    std::string byte;
    bool aperto = true;
    int stato = 0;
    for (;;) {
        const pid_t finito = waitpid(pid, &stato, WNOHANG);
        if (finito == pid || (finito < 0 && errno != EINTR)) break;
        // Reading is the wait; once the output is closed, poll the process more finely.
        if (aperto)
            aperto = leggiDisponibile(tubo[0], byte, milliseconds(100));
        else
            std::this_thread::sleep_for(milliseconds(10));
        const auto adesso = Orologio::now();
        if (!uccisione && adesso >= scadenza) {
            kill(pid, SIGTERM);
            uccisione = adesso + duration_cast<Orologio::duration>(duration<double>(graziaSecondi));
        } else if (uccisione && adesso >= *uccisione) {
            kill(pid, SIGKILL);
        }
    }

    // The program has ended; its output may still be held open by a child of its own.
    const auto finePipe = Orologio::now() + seconds(2);
    while (aperto && Orologio::now() < finePipe)
        aperto = leggiDisponibile(tubo[0], byte, milliseconds(100));
    std::ignore = close(tubo[0]);  // nothing to do if close fails here
    if (aperto) byte.clear();
    return {codiceDi(stato), utf8Valido(byte)};
}

}  // namespace support
