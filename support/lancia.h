#pragma once
// Runs one outside program to its end, or until a time limit, never through a shell.

#include <string>
#include <vector>

namespace support {

struct Uscita {
    int codice = -1;     ///< exit code, or the number of the signal that ended it; -1: not started
    std::string uscita;  ///< standard output and error merged as written, invalid UTF-8 replaced
};

/// Runs `eseguibile` (an absolute path) with `argomenti`, inheriting the environment, the
/// working folder and standard input. Both streams are drained while it runs. At `limite`
/// seconds it gets SIGTERM, and SIGKILL if it is still there `graziaSecondi` later. Its
/// output is awaited at most 2 seconds after it ended: a child still holding the pipe gives
/// an empty `uscita`. A missing or non-executable path gives (-1, "") at once.
Uscita lancia(const std::string& eseguibile, const std::vector<std::string>& argomenti,
              double limite = 15);

/// Seconds between the termination request and the forced kill.
inline constexpr double graziaSecondi = 5;

}  // namespace support
