// `--ripristina [RECORD]`: puts back what an uninstallation moved, from the record named by
// the argument after the switch (when it is not itself a switch) or else from the newest
// record in the home's Documents. The outcome as JSON on standard output; exit code 0 when
// everything restorable is back, 1 when something is not, 66 when there is no record (or the
// one named, or the test home, is not there), 128 + the signal when a stop left something
// undone.
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "app/avvio.h"
#include "app/ingressi.h"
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

// How the restore words an item that was already at its place.
constexpr std::string_view giaAlSuoPosto = " (era gia' al suo posto)";

// Everything of the record was already back, nothing is missing: nothing was put back now.
bool nienteDaRimettere(const records::EsitoRipristino& esito) {
    return !esito.ripristinati.empty() && esito.nonRipristinati.empty() &&
           std::all_of(esito.ripristinati.begin(), esito.ripristinati.end(),
                       [](const std::string& riga) { return riga.ends_with(giaAlSuoPosto); });
}

}  // namespace

int modalitaRipristino(const std::vector<std::string>& argomenti) {
    const auto& ambiente = ambienteCorrente();
    if (const auto manca = casaDiProvaMancante(ambiente)) {
        scrivi(STDERR_FILENO, *manca + "\n");
        return codiceIngressoMancante;
    }
    auto file = argomenti.empty() ? std::nullopt : recordNominato(argomenti);
    if (file) {
        std::error_code errore;
        if (std::filesystem::status(*file, errore).type() ==
            std::filesystem::file_type::not_found) {
            scrivi(STDERR_FILENO, "Il record di ripristino " + file->string() + " non esiste.\n");
            return codiceIngressoMancante;
        }
        if (!uninstall::leggiRecord(*file)) {
            scrivi(STDERR_FILENO, "Il record di ripristino " + file->string() +
                                      " non si puo' usare: non e' un record di disinstallazione "
                                      "leggibile.\n");
            return codiceIngressoMancante;
        }
    }
    if (!file) file = uninstall::recordPiuRecente(ambiente.documenti());
    if (!file) {
        scrivi(STDERR_FILENO,
               "Nessun record di disinstallazione in " + ambiente.documenti().string() + ".\n");
        return codiceIngressoMancante;
    }
    // SIGTERM, SIGINT and SIGHUP stop the restore between two items; the log is still written.
    const piattaforma::FermataDaSegnali segnali;
    bool fermato = false;  // the restore acted on the stop: something may be left undone
    const auto esito = uninstall::ripristina(ambiente, *file, {}, {}, [&] {
        fermato = fermato || segnali.chiesta();
        return fermato;
    });
    if (nienteDaRimettere(esito))
        scrivi(STDERR_FILENO,
               "Niente da rimettere a posto: cio' che questo record ha tolto e' gia' tutto al suo "
               "posto.\n");
    try {
        scrivi(STDOUT_FILENO, records::testoRigaDiComando(esito) + "\n");
    } catch (...) {  // an outcome that cannot be written is left unsaid; the log has it
    }
    // A signal once nothing was left to do (the log being written) changed nothing.
    if (fermato) return 128 + segnali.segnale();
    return uninstall::tuttoRipristinato(esito) ? 0 : 1;
}

}  // namespace app
