#pragma once
// The environment of a run: which home is inspected and cleaned, where apps are looked for,
// whether it is a test home, and the running program's own identifier. A plain value: the
// entry reads the process once and hands a copy to whoever needs it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/costanti.h"

namespace base {

/// Which home a run works on: the user's own, or a test home named by the environment.
enum class Casa { reale, prova };

/// The user an administrator's run acts for, in that user's home.
struct PerConto {
    std::string nome;
    unsigned uid = 0;
    unsigned gid = 0;
    bool collegato = false;  ///< logged in at the console: their session can be asked
};

struct Ambiente {
    std::filesystem::path casa;
    std::vector<std::filesystem::path> applicazioni;
    Casa prova = Casa::reale;
    /// The bundle identifier of the running program, whose own names never count as the
    /// product's.
    std::string identificativoProprio = std::string(identificativoFuoriBundle);
    /// The folder that stands in for "/" (`TAVELO_DISINSTALLA_RADICE`), when the tests give one.
    std::optional<std::filesystem::path> radice;
    /// Whose running apps are this home's: the home's owner (none: the program's real uid).
    std::optional<unsigned> proprietario;
    /// Set in an administrator's run: the home's user, for whom root acts there.
    std::optional<PerConto> perConto;

    std::filesystem::path libreria() const { return casa / "Library"; }
    std::filesystem::path documenti() const { return casa / "Documents"; }

    /// The environment for a test-home variable's value (none or empty: unset, the home is
    /// `casaUtente`); a relative test home is taken inside `cartellaCorrente` (empty: left
    /// relative). Reads nothing of the process.
    static Ambiente daVariabile(const char* casaProva, const std::filesystem::path& casaUtente,
                                const std::filesystem::path& cartellaCorrente);
};

}  // namespace base
