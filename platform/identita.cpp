#include "platform/identita.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/descrittore.h"
#include "platform/voce.h"

namespace piattaforma {
namespace {

TipoVoce tipoDi(std::uint16_t modo) {
    if (S_ISDIR(modo)) return TipoVoce::cartella;
    if (S_ISREG(modo)) return TipoVoce::file;
    if (S_ISLNK(modo)) return TipoVoce::link;
    return TipoVoce::altro;
}

std::int64_t nanosecondi(const statx_timestamp& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The generation needs a real open; only plain files and folders are opened (a fifo or a
// device could block or act on open), without following a link and without blocking.
std::optional<std::uint32_t> generazione(int cartella, const char* nome, TipoVoce tipo) {
    if (tipo != TipoVoce::file && tipo != TipoVoce::cartella) return std::nullopt;
    const int salvato = errno;
    const Descrittore fd(
        openat(cartella, nome, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    std::optional<std::uint32_t> risultato;
    int valore = 0;
    if (fd && ioctl(fd.fd(), FS_IOC_GETVERSION, &valore) == 0)
        risultato = static_cast<std::uint32_t>(valore);
    errno = salvato;
    return risultato;
}

std::optional<IdentitaVoce> leggi(int cartella, const char* nome, int flag) {
    struct statx dati {};
    const unsigned chiesto = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    for (;;) {
        if (statx(cartella, nome, flag | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, chiesto, &dati) ==
            0)
            break;
        if (errno != EINTR) return std::nullopt;
    }
    IdentitaVoce id;
    id.dispositivo = makedev(dati.stx_dev_major, dati.stx_dev_minor);
    id.inode = dati.stx_ino;
    id.tipo = tipoDi(dati.stx_mode);
    id.dimensione = static_cast<std::int64_t>(dati.stx_size);
    id.modificato = nanosecondi(dati.stx_mtime);
    if (dati.stx_mask & STATX_BTIME) id.nascita = nanosecondi(dati.stx_btime);
    id.generazione = generazione(cartella, nome, id.tipo);
    if (id.tipo == TipoVoce::link) {
        const int salvato = errno;
        if (auto testo = leggiLink(cartella, nome, static_cast<std::size_t>(dati.stx_size)))
            id.destinazione = std::move(*testo);
        errno = salvato;
    }
    return id;
}

template <typename T>
bool diversi(const std::optional<T>& a, const std::optional<T>& b) {
    return a && b && *a != *b;
}

// What was read before and cannot be read now (a new file the user may not open, on the
// same inode) is no proof of the same entry.
template <typename T>
bool perso(const std::optional<T>& prima, const std::optional<T>& ora) {
    return prima && !ora;
}

}  // namespace

std::optional<Identita> identita(int fd) {
    struct stat dati {};
    if (fstat(fd, &dati) != 0) return std::nullopt;
    return Identita{dati.st_dev, dati.st_ino};
}

const char* nomeTipo(TipoVoce tipo) {
    switch (tipo) {
        case TipoVoce::cartella:
            return "cartella";
        case TipoVoce::file:
            return "file";
        case TipoVoce::link:
            return "link";
        case TipoVoce::altro:
            break;
    }
    return "altro";
}

TipoVoce tipoDaNome(const std::string& nome) {
    for (const TipoVoce tipo : {TipoVoce::cartella, TipoVoce::file, TipoVoce::link})
        if (nome == nomeTipo(tipo)) return tipo;
    return TipoVoce::altro;
}

std::optional<IdentitaVoce> identitaVoce(int cartella, const std::string& nome) {
    if (nome.empty() || nome == "." || nome == ".." || nome.find('/') != std::string::npos) {
        errno = EINVAL;
        return std::nullopt;
    }
    return leggi(cartella, nome.c_str(), 0);
}

std::optional<IdentitaVoce> identitaVoce(int fd) {
    // The generation is read through /proc's reopen of an O_PATH descriptor: "" with
    // AT_EMPTY_PATH cannot be opened for reading.
    auto id = leggi(fd, "", AT_EMPTY_PATH);
    if (id && !id->generazione && (id->tipo == TipoVoce::file || id->tipo == TipoVoce::cartella)) {
        const std::string proprio = "/proc/self/fd/" + std::to_string(fd);
        const int salvato = errno;
        const Descrittore riaperto(
            open(proprio.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        int valore = 0;
        if (riaperto && ioctl(riaperto.fd(), FS_IOC_GETVERSION, &valore) == 0)
            id->generazione = static_cast<std::uint32_t>(valore);
        errno = salvato;
    }
    return id;
}

bool stessaVoce(const IdentitaVoce& prima, const IdentitaVoce& ora) {
    const bool debole = !identitaForte(prima, ora);
    return prima.dispositivo == ora.dispositivo && prima.inode == ora.inode &&
           prima.tipo == ora.tipo && !diversi(prima.nascita, ora.nascita) &&
           !diversi(prima.generazione, ora.generazione) && !perso(prima.nascita, ora.nascita) &&
           !perso(prima.generazione, ora.generazione) &&
           !diversi(prima.destinazione, ora.destinazione) &&
           (!debole || (prima.dimensione == ora.dimensione && prima.modificato == ora.modificato));
}

bool identitaForte(const IdentitaVoce& prima, const IdentitaVoce& ora) {
    return (prima.nascita && ora.nascita) || (prima.generazione && ora.generazione);
}

}  // namespace piattaforma
