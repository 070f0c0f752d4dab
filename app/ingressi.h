#pragma once
// What the command-line modes check of the inputs the environment names before they act: a
// test home that is not there, a test key file that cannot be used. Each answer is the
// Italian line for standard error; none when the input can be used.

#include <optional>
#include <string>

#include "base/ambiente.h"

namespace app {

/// Exit code of a mode whose input (a test home, a key file, a record) is missing or
/// unreadable (EX_NOINPUT of sysexits).
inline constexpr int codiceIngressoMancante = 66;

/// In test mode, when the test home is not an existing folder: the line that says so.
std::optional<std::string> casaDiProvaMancante(const base::Ambiente& ambiente);

/// In test mode, when `TAVELO_DISINSTALLA_CHIAVI_PROVA` names a file that is not a readable
/// JSON object of texts: the line that says so. None when the variable is unset or empty.
std::optional<std::string> chiaviDiProvaInutilizzabili(const base::Ambiente& ambiente);

}  // namespace app
