#include "platform/lettura.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace piattaforma {

namespace {

// At most `massimo` bytes of the open file, checked regular on its descriptor; with
// `oltre`, a file larger than that is refused (EFBIG) instead of read up to it.
enum class Oltre { rifiuta, tronca };

Risultato<std::string> leggiDa(const Descrittore& fd, std::size_t massimo, Oltre oltre) {
    struct stat dati {};
    if (fstat(fd.fd(), &dati) != 0) return erroreDi("fstat");
    if (!S_ISREG(dati.st_mode) || dati.st_size < 0) return Errore{"fstat", EINVAL};
    if (oltre == Oltre::rifiuta && static_cast<std::uintmax_t>(dati.st_size) > massimo)
        return Errore{"fstat", EFBIG};
    std::string testo;
    testo.reserve(std::min(static_cast<std::size_t>(dati.st_size), massimo));
    char blocco[65536];
    while (oltre == Oltre::rifiuta || testo.size() < massimo) {
        const std::size_t chiesti = oltre == Oltre::rifiuta
                                        ? sizeof blocco
                                        : std::min(sizeof blocco, massimo - testo.size());
        const ssize_t letti = read(fd.fd(), blocco, chiesti);
        if (letti == 0) break;
        if (letti < 0 && errno == EINTR) continue;
        if (letti < 0) return erroreDi("read");
        // A file that grows past the limit while it is read is refused too.
        if (oltre == Oltre::rifiuta && testo.size() + static_cast<std::size_t>(letti) > massimo)
            return Errore{"read", EFBIG};
        testo.append(blocco, static_cast<std::size_t>(letti));
    }
    return testo;
}

}  // namespace

std::optional<std::string> leggiFileRegolare(const std::filesystem::path& percorso,
                                             std::size_t massimo, Collegamento collegamento) {
    // O_NONBLOCK: opening a fifo with no writer returns at once instead of waiting for one.
    int flag = O_RDONLY | O_NONBLOCK | O_NOCTTY;
    if (collegamento == Collegamento::rifiuta) flag |= O_NOFOLLOW;
    const auto fd = apri(percorso, flag);
    if (!fd) return std::nullopt;
    return leggiDa(*fd, massimo, Oltre::rifiuta).valore();
}

Risultato<std::string> leggiFileRegolareSotto(int base, const std::filesystem::path& relativo,
                                              std::size_t massimo) {
    const auto fd = apriSotto(base, relativo, O_RDONLY | O_NONBLOCK | O_NOCTTY, Montaggi::stesso);
    if (!fd) return fd.errore();
    return leggiDa(*fd, massimo, Oltre::rifiuta);
}

Risultato<std::string> leggiInizioFile(const std::filesystem::path& percorso, std::size_t massimo) {
    const auto fd = apri(percorso, O_RDONLY | O_NONBLOCK);
    if (!fd) return fd.errore();
    return leggiDa(*fd, massimo, Oltre::tronca);
}

bool apribileInLettura(const std::filesystem::path& percorso) {
    return static_cast<bool>(apri(percorso, O_RDONLY | O_NONBLOCK));
}

Risultato<Descrittore> apriFileRegolare(const char* percorso) {
    const Descrittore posto(open(percorso, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!posto) return erroreDi("open");
    struct stat dati {};
    if (fstat(posto.fd(), &dati) != 0) return erroreDi("fstat");
    if (!S_ISREG(dati.st_mode)) return Errore{"fstat", EINVAL};
    // The very file seen, opened again through its descriptor: no name is looked up again.
    const std::string visto = "/proc/self/fd/" + std::to_string(posto.fd());
    // Its access time left as it was: only the owner or a privileged process may ask that.
    constexpr int flag = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (Descrittore fd(open(visto.c_str(), flag | O_NOATIME)); fd) return fd;
    if (errno != EPERM) return erroreDi("open");
    if (Descrittore fd(open(visto.c_str(), flag)); fd) return fd;
    return erroreDi("open");
}

}  // namespace piattaforma
