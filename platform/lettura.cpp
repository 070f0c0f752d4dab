#include "platform/lettura.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descrittore.h"

namespace piattaforma {

namespace {

std::optional<std::string> leggiTutto(const Descrittore& fd, std::size_t massimo) {
    if (!fd) return std::nullopt;
    struct stat dati {};
    if (fstat(fd.fd(), &dati) != 0 || !S_ISREG(dati.st_mode) || dati.st_size < 0 ||
        static_cast<std::uintmax_t>(dati.st_size) > massimo)
        return std::nullopt;
    std::string testo;
    testo.reserve(static_cast<std::size_t>(dati.st_size));
    char blocco[65536];
    for (;;) {
        const ssize_t letti = read(fd.fd(), blocco, sizeof blocco);
        if (letti == 0) break;
        if (letti < 0 && errno == EINTR) continue;
        if (letti < 0) return std::nullopt;
        // A file that grows past the limit while it is read is refused too.
        if (testo.size() + static_cast<std::size_t>(letti) > massimo) return std::nullopt;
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
    return leggiTutto(apri(percorso, flag), massimo);
}

std::optional<std::string> leggiFileRegolareSotto(int base, const std::filesystem::path& relativo,
                                                  std::size_t massimo) {
    return leggiTutto(apriSotto(base, relativo, O_RDONLY | O_NONBLOCK | O_NOCTTY, Montaggi::stesso),
                      massimo);
}

int apriFileRegolare(const char* percorso) {
    const Descrittore posto(open(percorso, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!posto) return -1;
    struct stat dati {};
    if (fstat(posto.fd(), &dati) != 0 || !S_ISREG(dati.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // The very file seen, opened again through its descriptor: no name is looked up again.
    const std::string visto = "/proc/self/fd/" + std::to_string(posto.fd());
    // Its access time left as it was: only the owner or a privileged process may ask that.
    constexpr int flag = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = open(visto.c_str(), flag | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    return open(visto.c_str(), flag);
}

}  // namespace piattaforma
