/*
 * Checks the test home and the test key file before a mode acts on them. Both checks answer none
 * at once outside test mode, so a real run is not stopped by leftover test variables. They only
 * build the message; writing it and choosing the exit code are left to the caller.
 */
#include "app/ingressi.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "platform/lettura.h"
#include "platform/sistema.h"

namespace app {
namespace {

// The same bound as the queue reader's: a key file is small.
constexpr std::size_t limiteFileChiavi = 1 << 20;

}  // namespace

std::optional<std::string> casaDiProvaMancante(const base::Ambiente& ambiente) {
    if (ambiente.prova != base::Casa::prova) return std::nullopt;
    struct stat dati {};
    // stat follows links, so a link to a folder is accepted as a test home.
    if (stat(ambiente.casa.c_str(), &dati) == 0 && S_ISDIR(dati.st_mode)) {
        // A home the user may not list, enter or write in could only give a false outcome.
        if (access(ambiente.casa.c_str(), R_OK | W_OK | X_OK) == 0) return std::nullopt;
        return "La casa di prova " + ambiente.casa.string() +
               " non si puo' usare (mancano i permessi per leggerla e scriverci): controlla "
               "TAVELO_DISINSTALLA_CASA.";
    }
    const bool manca = errno == ENOENT || errno == ENOTDIR;
    return "La casa di prova " + ambiente.casa.string() +
           (manca ? " non esiste" : " non e' una cartella che si possa usare") +
           ": controlla TAVELO_DISINSTALLA_CASA.";
}

std::optional<std::string> chiaviDiProvaInutilizzabili(const base::Ambiente& ambiente) {
    if (ambiente.prova != base::Casa::prova) return std::nullopt;
    const auto file = piattaforma::variabile("TAVELO_DISINSTALLA_CHIAVI_PROVA");
    if (!file || file->empty()) return std::nullopt;
    const std::string inizio = "Il file delle chiavi di prova " + *file;
    const std::string fine = ": controlla TAVELO_DISINSTALLA_CHIAVI_PROVA.";
    const auto testo = piattaforma::leggiFileRegolare(*file, limiteFileChiavi);
    if (!testo)
        return inizio + " non si puo' leggere (non c'e', non e' un file o e' troppo grande)" + fine;
    // With exceptions turned off, malformed text gives a discarded value. That is not an object,
    // so it gets the same message as JSON of the wrong shape.
    const auto chiavi = nlohmann::json::parse(*testo, nullptr, false);
    bool testi = chiavi.is_object();
    // One value that is not a text refuses the whole file: {"a": 1} fails, while {} passes because
    // there is nothing to refuse.
    if (testi)
        for (const auto& valore : chiavi) testi = testi && valore.is_string();
    if (!testi) return inizio + " non e' un oggetto JSON di testi" + fine;
    return std::nullopt;
}

}  // namespace app
