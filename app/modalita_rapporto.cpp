#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/modalita.h"
#include "inspection/controllo.h"
#include "records/json.h"

namespace app {

bool haOpzione(const std::vector<std::string>& argomenti, const char* opzione) {
    return std::find(argomenti.begin() + (argomenti.empty() ? 0 : 1), argomenti.end(), opzione) !=
           argomenti.end();
}

void scrivi(int fd, const std::string& testo) {
    std::size_t scritti = 0;
    while (scritti < testo.size()) {
        const ssize_t n = write(fd, testo.data() + scritti, testo.size() - scritti);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a closed stream: nothing more can be said
        scritti += static_cast<std::size_t>(n);
    }
}

int modalitaRapporto(const std::vector<std::string>& argomenti) {
    inspection::Controllo controllo(!haOpzione(argomenti, "--senza-portachiavi"));
    const auto rapporto = controllo.esegui(
        [](const std::string& fase, std::optional<double>) { scrivi(STDERR_FILENO, fase + "\n"); });
    scrivi(STDOUT_FILENO, records::testoRigaDiComando(rapporto));
    scrivi(STDOUT_FILENO, "\n");
    return 0;
}

}  // namespace app
