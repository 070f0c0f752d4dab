#include "stores/forma_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/lettura.h"
#include "platform/posto.h"

namespace stores {

namespace {
constexpr char intestazione[] = "SQLite format 3";  // and its zero byte: 16 bytes
constexpr off_t paginaMinima = 512;
}  // namespace

FormaDatabase formaDatabase(const std::filesystem::path& percorso) {
    // Links resolved first: the file itself is then seen to be regular before it is opened,
    // and read as the database is, its access time left as it was.
    std::error_code errore;
    const bool comeDato = piattaforma::nominatoTramite(percorso.native());
    const auto reale = comeDato ? percorso : std::filesystem::canonical(percorso, errore);
    if (errore) return FormaDatabase::illeggibile;
    const auto aperto = piattaforma::apriFileRegolare(reale.c_str());
    if (!aperto)
        return aperto.errore().numero == EINVAL ? FormaDatabase::nonDatabase
                                                : FormaDatabase::illeggibile;
    const int fd = aperto->fd();
    struct stat dati {};
    FormaDatabase forma = FormaDatabase::nonDatabase;
    if (fstat(fd, &dati) == 0 && S_ISREG(dati.st_mode)) {
        char inizio[sizeof intestazione] = {};
        ssize_t letti = 0;
        do letti = pread(fd, inizio, sizeof inizio, 0);
        while (letti < 0 && errno == EINTR);
        const bool semplice = letti == static_cast<ssize_t>(sizeof inizio) &&
                              std::memcmp(inizio, intestazione, sizeof inizio) == 0;
        const bool pagine = dati.st_size >= paginaMinima && dati.st_size % paginaMinima == 0;
        if (semplice)
            forma = FormaDatabase::semplice;
        else if (pagine)
            forma = FormaDatabase::altro;
    }
    return forma;
}

}  // namespace stores
