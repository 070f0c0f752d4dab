#pragma once
// Runs one outside program to its end, or until a time limit, never through a shell.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

struct Uscita {
    int codice = -1;     ///< exit code, or the number of the signal that ended it; -1: not started
                         ///< (or its status was lost: something else reaped it)
    std::string uscita;  ///< standard output and error merged as written, invalid UTF-8 replaced
};

/// Seconds between the termination request and the forced kill.
inline constexpr double graziaSecondi = 5;

/// How long the output is still read after the program ended (a child may hold the pipe).
inline constexpr std::chrono::seconds attesaUscita{2};

/// How one run goes beyond the defaults of `lancia`.
struct Opzioni {
    /// Seconds from the start to the termination request (SIGTERM, then SIGKILL if it is
    /// still there `graziaSecondi` later). None: no limit, the program is never signalled.
    std::optional<double> limite = 15;
    /// Set over the inherited environment, replacing variables of the same name.
    std::vector<std::pair<std::string, std::string>> variabili;
    /// When set, the output comes here line by line as each line completes, instead of into
    /// `uscita`, cut as `Righe` (support/righe.h) cuts it; once the output ends or its wait is
    /// over, the unfinished last line too. What was read stands even when a child held it.
    std::function<void(std::string)> riga;
    /// When set, called right after the start and then `ogni` after each call returned, for as
    /// long as the program runs.
    std::function<void()> intanto;
    std::chrono::milliseconds ogni{500};
};

/// Runs `eseguibile` (an absolute path) with `argomenti`, inheriting the environment, the
/// working folder and standard input; the program starts with no signal blocked and SIGPIPE
/// at its default. Both streams are drained while it runs, on the calling thread, which also
/// makes every call of `opzioni`. Its output is awaited at most `attesaUscita` after it
/// ended: a child still holding the pipe gives an empty `uscita`. A missing or
/// non-executable path, or a start the system refuses, gives (-1, "") at once. A callback
/// that throws ends the call: the program is killed and the exception passes on.
Uscita lancia(const std::string& eseguibile, const std::vector<std::string>& argomenti,
              const Opzioni& opzioni);

/// `lancia` with a time limit of `limite` seconds and nothing else beyond the defaults.
Uscita lancia(const std::string& eseguibile, const std::vector<std::string>& argomenti,
              double limite = 15);

}  // namespace support
