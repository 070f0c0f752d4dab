#pragma once
// Fixtures of the server removal tests: a fake home, the procedure and the Docker client as
// scripts of the test's own, and a run of the uninstall driver in a process of its own.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ambiente.h"
#include "records/esito.h"
#include "records/rapporto.h"
#include "support/strumenti.h"
#include "tests/comune/cartella.h"

namespace prova {

struct Chiamata {
    std::string fase;
    std::optional<double> frazione;
};

/// What one run of the driver left: the outcome, the log lines, the progress calls in order.
struct Corsa {
    records::Esito esito;
    std::vector<std::string> registro;
    std::vector<Chiamata> avanzamento;

    /// The log lines that begin with `inizio`, in order.
    std::vector<std::string> righe(std::string_view inizio) const;
    /// The progress calls after the one that announced the procedure.
    std::vector<Chiamata> dallaPagina() const;
};

/// A fake home "casa" (normal mode) in a temporary folder, tools that exist nowhere but in
/// it: the procedure "procedura.sh" and the Docker client "bin/docker".
class BancoServer {
  public:
    BancoServer();

    CartellaTemporanea tmp;
    base::Ambiente ambiente;
    support::Strumenti strumenti;
    records::Rapporto rapporto;
    /// The run switches to the unprivileged user 65534 first (as root only).
    bool comeNessuno = false;

    /// Writes the procedure. Its body may wait for the file named by $VISTO, which appears
    /// once the driver has reported progress from the procedure's page.
    void procedura(std::string_view corpo) const;
    /// A Docker client that records every call (one argument a line, then "--") and then runs
    /// `corpo` with the arguments.
    void dockerFinto(std::string_view corpo = "exit 0") const;
    /// The recorded Docker calls, each as its argument list.
    std::vector<std::vector<std::string>> chiamateDocker() const;

    /// Runs the driver with `elementi` as the choices in new process and mount namespaces (so
    /// that no other test's running apps are asked to quit), with `variabili` set (none:
    /// unset) in its environment. None when the system refuses the namespaces.
    std::optional<Corsa> esegui(
        std::vector<std::string> elementi = {"server"},
        const std::map<std::string, std::optional<std::string>>& variabili = {}) const;
};

}  // namespace prova
