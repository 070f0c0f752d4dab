/*
 * Runs a program as a child process, gathers its standard output and error through one pipe, and
 * keeps the code it ends with. `avvia` spawns it; the caller then repeats `attendi`, which waits
 * on the pipe and the process together, appends what was written and reaps the child once it has
 * ended. The end of the output and the end of the process are tracked apart, in `uscita_` and
 * `codice_`, since either may come first. Once `codice_` is set, `pid_` is not signalled or waited
 * for again.
 */
#include "platform/processo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>

extern char** environ;

namespace piattaforma {
namespace {

std::string_view nomeDi(std::string_view voce) {
    return voce.substr(0, voce.find('='));
}

// The program's environment with `variabili` set over it, in their order.
std::vector<std::string> ambiente(
    const std::vector<std::pair<std::string, std::string>>& variabili) {
    std::vector<std::string> voci;
    for (char** voce = environ; voce && *voce; ++voce) voci.emplace_back(*voce);
    for (const auto& variabile : variabili) {
        // Erasing first leaves one entry for a name: an inherited LANG=C set to "it" becomes
        // LANG=it, and of two pairs with the same name the later stands.
        std::erase_if(voci, [&](const std::string& v) { return nomeDi(v) == variabile.first; });
        voci.push_back(variabile.first + "=" + variabile.second);
    }
    return voci;
}

// The pointers lead into `testi`, which must stay alive and unchanged until the spawn is done; the
// null at the end closes the list, as argv and envp require.
std::vector<char*> puntatori(std::vector<std::string>& testi) {
    std::vector<char*> lista;
    for (auto& t : testi) lista.push_back(t.data());
    lista.push_back(nullptr);
    return lista;
}

// posix_spawn with both output streams on `scrittura`, signals as a fresh program has them.
int generaFiglio(pid_t& pid, const std::string& eseguibile, char* const argv[], char* const envp[],
                 int scrittura) {
    posix_spawn_file_actions_t azioni;
    posix_spawnattr_t attributi;
    if (const int errore = posix_spawn_file_actions_init(&azioni); errore != 0) return errore;
    if (const int errore = posix_spawnattr_init(&attributi); errore != 0) {
        posix_spawn_file_actions_destroy(&azioni);
        return errore;
    }
    posix_spawn_file_actions_adddup2(&azioni, scrittura, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&azioni, scrittura, STDERR_FILENO);
    // A thread that blocks signals, or a program that ignores SIGPIPE, would hand that on.
    sigset_t nessuno, predefiniti;
    sigemptyset(&nessuno);
    sigemptyset(&predefiniti);
    sigaddset(&predefiniti, SIGPIPE);
    posix_spawnattr_setsigmask(&attributi, &nessuno);
    posix_spawnattr_setsigdefault(&attributi, &predefiniti);
    // Without these flags the spawn would ignore the mask and the default set given above.
    posix_spawnattr_setflags(&attributi, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int esito = posix_spawn(&pid, eseguibile.c_str(), &azioni, &attributi, argv, envp);
    posix_spawnattr_destroy(&attributi);
    posix_spawn_file_actions_destroy(&azioni);
    return esito;
}

// An exit with 3 gives 3, a death by SIGKILL gives 9.
int codiceDi(int stato) {
    if (WIFEXITED(stato)) return WEXITSTATUS(stato);
    if (WIFSIGNALED(stato)) return WTERMSIG(stato);
    return -1;
}

}  // namespace

std::optional<Processo> Processo::avvia(
    const std::string& eseguibile, const std::vector<std::string>& argomenti,
    const std::vector<std::pair<std::string, std::string>>& variabili) {
    std::vector<std::string> argv = {eseguibile};
    argv.insert(argv.end(), argomenti.begin(), argomenti.end());
    std::vector<std::string> envp = ambiente(variabili);
    const auto argvC = puntatori(argv);
    const auto envpC = puntatori(envp);

    int tubo[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; the copies dup2 makes
    // for the child stay open.
    if (pipe2(tubo, O_CLOEXEC) != 0) return std::nullopt;
    Descrittore lettura(tubo[0]);
    Descrittore scrittura(tubo[1]);
    pid_t pid = -1;
    if (const int esito = generaFiglio(pid, eseguibile, argvC.data(), envpC.data(), tubo[1]);
        esito != 0) {
        // posix_spawn returns its error number instead of promising to set errno.
        errno = esito;
        return std::nullopt;
    }
    scrittura = Descrittore();  // only the child writes: its end is the end of the output
    // Not reaped yet, so the id cannot be another process's. Without pidfds: polled.
    Descrittore fine(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    return Processo(pid, std::move(fine), std::move(lettura));
}

Processo::Processo(pid_t pid, Descrittore fine, Descrittore uscita) noexcept
    : pid_(pid), fine_(std::move(fine)), uscita_(std::move(uscita)) {}

// The emptied object is left with -1 as its id, so its destructor neither kills nor waits for the
// child that the new one now owns.
Processo::Processo(Processo&& altro) noexcept
    : pid_(std::exchange(altro.pid_, -1)),
      fine_(std::move(altro.fine_)),
      uscita_(std::move(altro.uscita_)),
      codice_(altro.codice_) {}

// A child not yet reaped is killed and waited for, so that no zombie stays behind; this blocks
// until it is gone.
Processo::~Processo() {
    if (pid_ < 0 || codice_) return;
    kill(pid_, SIGKILL);
    int stato = 0;
    while (waitpid(pid_, &stato, 0) < 0 && errno == EINTR) {
    }
}

void Processo::attendi(std::chrono::milliseconds attesa, std::string& byte) {
    const bool vivo = !codice_;
    if (!vivo && !uscita_) return;
    pollfd eventi[2];
    nfds_t quanti = 0;
    // The pipe, while open, is entry 0, which the test after poll relies on.
    if (uscita_) eventi[quanti++] = {uscita_.fd(), POLLIN, 0};
    if (vivo && fine_) eventi[quanti++] = {fine_.fd(), POLLIN, 0};
    // Without a descriptor for its end, the process is looked at again soon.
    if (vivo && !fine_) attesa = std::min(attesa, std::chrono::milliseconds(10));
    // poll would take a negative time as no limit, and its argument is an int.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(attesa.count(), 0, INT_MAX);
    const int pronti = poll(eventi, quanti, static_cast<int>(ms));
    // A hang-up counts too: the read then finds the end and closes the pipe.
    if (pronti > 0 && uscita_ && eventi[0].revents != 0) leggi(byte);
    // Tried even when poll timed out, since without `fine_` nothing else tells of the end.
    if (vivo) raccogli();
}

void Processo::segnala(Segnale segnale) noexcept {
    if (pid_ < 0 || codice_) return;
    kill(pid_, segnale == Segnale::termina ? SIGTERM : SIGKILL);
}

void Processo::raccogli() noexcept {
    int stato = 0;
    pid_t finito;
    do {
        finito = waitpid(pid_, &stato, WNOHANG);
    } while (finito < 0 && errno == EINTR);
    if (finito == 0) return;
    // A failed wait gives -1, so the process counts as ended and is not waited for again.
    codice_ = finito == pid_ ? codiceDi(stato) : -1;
    fine_ = Descrittore();
}

void Processo::leggi(std::string& byte) {
    char blocco[65536];
    // One read a call, after poll has reported something, so that it does not block; longer output
    // comes over several calls.
    const ssize_t letti = read(uscita_.fd(), blocco, sizeof blocco);
    if (letti > 0)
        byte.append(blocco, static_cast<std::size_t>(letti));
    else if (letti == 0 || (errno != EINTR && errno != EAGAIN))
        uscita_ = Descrittore();
}

}  // namespace piattaforma
