/*
 * Answers questions about paths and measures their disk use. The std::filesystem calls take an
 * error_code, so a file-system failure comes back as a value instead of an exception. Both
 * measuring functions split items by the same test, then leave the counting to the platform layer:
 * a tree walk for a real folder, a single measurement for anything else.
 */
#include "support/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dimensioni.h"

namespace support {
namespace fs = std::filesystem;

bool esiste(const fs::path& percorso) {
    std::error_code errore;
    return fs::exists(percorso, errore);
}

bool eCartella(const fs::path& percorso) {
    std::error_code errore;
    return fs::is_directory(percorso, errore);
}

bool eEseguibile(const fs::path& percorso) {
    struct stat dati {};
    // The S_ISREG test is needed because folders usually carry the execute bit too and would pass
    // access.
    return !percorso.empty() && stat(percorso.c_str(), &dati) == 0 && S_ISREG(dati.st_mode) &&
           access(percorso.c_str(), X_OK) == 0;
}

std::vector<fs::path> contenuto(const fs::path& cartella) {
    std::vector<fs::path> voci;
    std::error_code errore;
    fs::directory_iterator voce(cartella, errore);
    for (const fs::directory_iterator fine; !errore && voce != fine; voce.increment(errore))
        voci.push_back(voce->path());
    // An error halfway discards the entries already read, so a partial listing is never returned.
    if (errore) return {};
    return voci;
}

namespace {

// A folder to walk, as opposed to an entry measured by itself (a file, or a link even to a
// folder).
bool daCamminare(const fs::path& percorso) {
    std::error_code errore;
    // eCartella follows links, so they must be ruled out first.
    return !fs::is_symlink(percorso, errore) && eCartella(percorso);
}

}  // namespace

std::int64_t peso(const fs::path& percorso) {
    if (daCamminare(percorso)) return piattaforma::dimensioneAlbero(percorso);
    return piattaforma::dimensioneAllocata(percorso);
}

std::vector<std::int64_t> pesi(const std::vector<fs::path>& percorsi,
                               piattaforma::Camminatori& camminatori) {
    std::vector<std::int64_t> byte(percorsi.size());
    std::vector<fs::path> cartelle;
    std::vector<std::size_t> posti;  // where each folder's size goes
    for (std::size_t i = 0; i < percorsi.size(); ++i) {
        if (!daCamminare(percorsi[i])) {
            byte[i] = piattaforma::dimensioneAllocata(percorsi[i]);
            continue;
        }
        cartelle.push_back(percorsi[i]);
        posti.push_back(i);
    }
    // Relies on one size per folder, in order: for file, folder, link, folder, posti is {1, 3} and
    // alberi[1] lands in byte[3].
    const auto alberi = camminatori.alberi(cartelle);
    for (std::size_t j = 0; j < posti.size(); ++j) byte[posti[j]] = alberi[j];
    return byte;
}

}  // namespace support
