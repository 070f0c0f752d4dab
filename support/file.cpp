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
    return !percorso.empty() && stat(percorso.c_str(), &dati) == 0 && S_ISREG(dati.st_mode) &&
           access(percorso.c_str(), X_OK) == 0;
}

std::vector<fs::path> contenuto(const fs::path& cartella) {
    std::vector<fs::path> voci;
    std::error_code errore;
    fs::directory_iterator voce(cartella, errore);
    for (const fs::directory_iterator fine; !errore && voce != fine; voce.increment(errore))
        voci.push_back(voce->path());
    if (errore) return {};
    return voci;
}

std::int64_t peso(const fs::path& percorso) {
    std::error_code errore;
    if (fs::is_symlink(percorso, errore)) return piattaforma::dimensioneAllocata(percorso);
    if (eCartella(percorso)) return piattaforma::dimensioneAlbero(percorso);
    return piattaforma::dimensioneAllocata(percorso);
}

}  // namespace support
