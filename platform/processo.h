#pragma once
// A child process with its merged output on one pipe, watched through descriptors: one wait
// covers both its output and its end.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/descrittore.h"

namespace piattaforma {

/// What the watcher may send: the termination request, or the kill that cannot be refused.
enum class Segnale { termina, uccidi };

class Processo {
  public:
    /// Starts `eseguibile` (a path, never searched) with `argomenti` after its own name; the
    /// program's environment with `variabili` set over it (same names replaced; a name given
    /// twice: the last wins); working folder and standard input inherited; standard output
    /// and error both on one new pipe. The child starts with no signal blocked and SIGPIPE at
    /// its default, whatever the calling thread had. None when it could not start.
    static std::optional<Processo> avvia(
        const std::string& eseguibile, const std::vector<std::string>& argomenti,
        const std::vector<std::pair<std::string, std::string>>& variabili = {});

    Processo(Processo&& altro) noexcept;
    Processo& operator=(Processo&&) = delete;
    Processo(const Processo&) = delete;
    Processo& operator=(const Processo&) = delete;
    /// A process not yet reaped is killed and reaped: none outlives its watcher.
    ~Processo();

    /// Waits at most `attesa` for output or for the end of the process, whichever comes
    /// first; appends what one read gives to `byte`, and reaps the process once it has
    /// ended. Returns early on a signal, at once when there is nothing left to wait for.
    void attendi(std::chrono::milliseconds attesa, std::string& byte);

    /// The end of the output has not been read yet (a child of the process may hold it).
    bool uscitaAperta() const noexcept { return static_cast<bool>(uscita_); }
    /// Once reaped: the exit code, or the number of the signal that ended it; -1 when the
    /// status was lost (something else reaped it). None while it has not been reaped.
    std::optional<int> codice() const noexcept { return codice_; }
    /// Sends `segnale` to the process alone (not its children); nothing once it is reaped.
    void segnala(Segnale segnale) noexcept;

  private:
    Processo(pid_t pid, Descrittore fine, Descrittore uscita) noexcept;
    void raccogli() noexcept;
    void leggi(std::string& byte);

    pid_t pid_;
    Descrittore fine_;    // readable once the process ended; empty where the system has none
    Descrittore uscita_;  // the pipe's reading end, until its end of file
    std::optional<int> codice_;
};

}  // namespace piattaforma
