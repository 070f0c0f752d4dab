#include <unistd.h>

#include <algorithm>
#include <tuple>

#include "app/avvio.h"
#include "app/ingressi.h"
#include "app/modalita.h"
#include "inspection/controllo.h"
#include "platform/scrittura.h"
#include "records/json.h"

namespace app {

bool haOpzione(const std::vector<std::string>& argomenti, const char* opzione) {
    return std::find(argomenti.begin() + (argomenti.empty() ? 0 : 1), argomenti.end(), opzione) !=
           argomenti.end();
}

void scrivi(int fd, const std::string& testo) {
    std::ignore = piattaforma::scriviTutto(fd, testo);  // a closed stream: nothing more to say
}

int modalitaRapporto(const std::vector<std::string>& argomenti) {
    // The report is made all the same (its encrypted databases then read as not read); the
    // line says why.
    if (const auto chiavi = chiaviDiProvaInutilizzabili(ambienteCorrente()))
        scrivi(STDERR_FILENO, *chiavi + "\n");
    inspection::Controllo controllo(ambienteCorrente(), haOpzione(argomenti, "--senza-portachiavi")
                                                            ? inspection::LeggiPortachiavi::no
                                                            : inspection::LeggiPortachiavi::si);
    const auto rapporto = controllo.esegui(
        [](const std::string& fase, std::optional<double>) { scrivi(STDERR_FILENO, fase + "\n"); });
    scrivi(STDOUT_FILENO, records::testoRigaDiComando(rapporto));
    scrivi(STDOUT_FILENO, "\n");
    return 0;
}

}  // namespace app
