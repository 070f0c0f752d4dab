#pragma once
// Runs the built program as a user would, for end-to-end checks.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace prova {

struct Risultato {
    int codice = -1;
    std::string uscita;  ///< standard output
    std::string errori;  ///< standard error
};

/// Runs `eseguibile` with `argomenti`; `ambiente` entries are set (a value of none unsets).
Risultato esegui(const std::string& eseguibile, const std::vector<std::string>& argomenti,
                 const std::map<std::string, std::optional<std::string>>& ambiente = {});

}  // namespace prova
