#pragma once
// Runs the server's uninstall procedure and watches it until it ends.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/avanzamento.h"

namespace uninstall {

/// Runs `/bin/sh script` with the program's environment plus the procedure's variables, both
/// output streams on one pipe, reporting its progress page every 500 ms; no time limit. The
/// output is read to its end, at most 2 seconds after the procedure ended. Gives the output
/// lines, or none when the procedure could not be started.
std::optional<std::vector<std::string>> eseguiProcedura(const std::filesystem::path& script,
                                                        bool conDocker,
                                                        const records::Avanzamento& avanzamento);

}  // namespace uninstall
