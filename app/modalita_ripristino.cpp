// `--ripristina [RECORD]`: puts back what an uninstallation moved, from the record named by
// the argument after the switch (when it is not itself a switch) or else from the newest
// record in the home's Documents. The outcome as JSON on standard output; exit code 0 when
// everything restorable is back, 1 when something is not, 66 when there is no record, 128 +
// the signal when a stop was asked.
#include <unistd.h>

#include <algorithm>

#include "app/avvio.h"
#include "app/modalita.h"
#include "platform/segnali.h"
#include "records/json.h"
#include "uninstall/ripristino.h"

namespace app {
namespace {

std::optional<std::filesystem::path> recordNominato(const std::vector<std::string>& argomenti) {
    const auto opzione = std::find(argomenti.begin() + 1, argomenti.end(), "--ripristina");
    if (opzione == argomenti.end() || opzione + 1 == argomenti.end() ||
        (opzione + 1)->starts_with("--") || (opzione + 1)->empty())
        return std::nullopt;
    std::error_code errore;
    const auto file = std::filesystem::absolute(*(opzione + 1), errore);
    if (errore) return std::filesystem::path(*(opzione + 1));
    return file;
}

}  // namespace

int modalitaRipristino(const std::vector<std::string>& argomenti) {
    const auto& ambiente = ambienteCorrente();
    auto file = argomenti.empty() ? std::nullopt : recordNominato(argomenti);
    if (!file) file = uninstall::recordPiuRecente(ambiente.documenti());
    if (!file) {
        scrivi(STDERR_FILENO,
               "Nessun record di disinstallazione in " + ambiente.documenti().string() + ".\n");
        return 66;
    }
    // SIGTERM, SIGINT and SIGHUP stop the restore between two items; the log is still written.
    const piattaforma::FermataDaSegnali segnali;
    const auto esito =
        uninstall::ripristina(ambiente, *file, {}, {}, [&] { return segnali.chiesta(); });
    try {
        scrivi(STDOUT_FILENO, records::testoRigaDiComando(esito) + "\n");
    } catch (...) {  // an outcome that cannot be written is left unsaid; the log has it
    }
    if (segnali.chiesta()) return 128 + segnali.segnale();
    return uninstall::tuttoRipristinato(esito) ? 0 : 1;
}

}  // namespace app
