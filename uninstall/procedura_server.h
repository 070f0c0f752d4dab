#pragma once
// Runs the server's uninstall procedure and watches it until it ends.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/avanzamento.h"

namespace uninstall {

/// Marks a line of the procedure that announces its progress page.
inline constexpr std::string_view marcaPagina = "TAVELO_AVANZAMENTO=";

/// Whether the procedure is to remove Docker Desktop as well.
enum class DockerDesktop { resta, togli };

/// The procedure's output as it arrives: its lines in order, and the progress page that the
/// last announcing line named (the announcing lines stay among the lines too).
struct RigheProcedura {
    std::vector<std::string> righe;
    std::optional<std::string> pagina;

    void aggiungi(std::string riga);
};

/// How the procedure ended: its output lines, and its exit status (the signal's number when
/// a signal ended it; 0 only for a plain exit with status 0).
struct FineProcedura {
    std::vector<std::string> righe;
    int codice = 0;
};

/// Runs `/bin/sh script` with the program's environment plus the procedure's variables, both
/// output streams on one pipe, reporting its progress page every 500 ms; no time limit, never
/// signalled. The output is read to its end, at most 2 seconds after the procedure ended.
/// None when the script cannot be read or the procedure could not be started.
std::optional<FineProcedura> eseguiProcedura(const std::filesystem::path& script,
                                             DockerDesktop docker,
                                             const records::Avanzamento& avanzamento);

}  // namespace uninstall
