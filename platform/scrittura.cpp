#include "platform/scrittura.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>

namespace piattaforma {

namespace {

// All of `testo` in the open file, with the mode `modo` and on disk. The mode comes first: a
// file a kill leaves half written has it already, by which a later run tells it for its own.
Risultato<void> riempi(int fd, std::string_view testo, mode_t modo,
                       const std::optional<Proprietario>& proprietario) {
    if (proprietario)
        if (auto dato = daiA(fd, *proprietario); !dato) return dato;
    if (fchmod(fd, modo) != 0) return erroreDi("fchmod");
    if (!scriviTutto(fd, testo)) return Errore{"write", errno ? errno : EIO};
    if (fsync(fd) != 0) return erroreDi("fsync");
    return {};
}

// The file filled while it has no name, then linked in as `nome`, never replacing; none when
// the folder's file system makes no unnamed files, for the caller to make it named.
std::optional<Risultato<Descrittore>> scriviAnonimo(
    int cartella, const std::string& nome, std::string_view testo, mode_t modo,
    const std::optional<Proprietario>& proprietario) {
    Descrittore fd(openat(cartella, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, modo));
    if (!fd) return std::nullopt;
    if (auto riempito = riempi(fd.fd(), testo, modo, proprietario); !riempito)
        return riempito.errore();
    const std::string proprio = "/proc/self/fd/" + std::to_string(fd.fd());
    if (linkat(AT_FDCWD, proprio.c_str(), cartella, nome.c_str(), AT_SYMLINK_FOLLOW) != 0)
        // Taken: said so. Anything else (no /proc to link it in through): made named instead.
        return errno == EEXIST ? std::optional(Risultato<Descrittore>(erroreDi("linkat")))
                               : std::nullopt;
    return Risultato<Descrittore>(std::move(fd));
}

}  // namespace

bool scriviTutto(int fd, std::string_view testo) {
    std::size_t scritti = 0;
    while (scritti < testo.size()) {
        const ssize_t n = write(fd, testo.data() + scritti, testo.size() - scritti);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        scritti += static_cast<std::size_t>(n);
    }
    return true;
}

Risultato<Descrittore> apriFileNuovo(int cartella, const std::string& nome, mode_t modo) {
    for (;;) {
        const int fd = openat(cartella, nome.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modo);
        if (fd >= 0) return Descrittore(fd);
        if (errno != EINTR) return erroreDi("openat");
    }
}

Risultato<Descrittore> scriviFileNuovo(int cartella, const std::string& nome,
                                       std::string_view testo, mode_t modo, Comparsa comparsa,
                                       Dopo dopo, std::optional<Proprietario> proprietario) {
    std::optional<Risultato<Descrittore>> scritto;
    if (comparsa == Comparsa::intera)
        scritto = scriviAnonimo(cartella, nome, testo, modo, proprietario);
    if (!scritto) {
        scritto = apriFileNuovo(cartella, nome, modo);
        if (!*scritto) return scritto->errore();
        if (auto riempito = riempi((*scritto)->fd(), testo, modo, proprietario); !riempito) {
            std::ignore = unlinkat(cartella, nome.c_str(), 0);  // made just now, incomplete
            return riempito.errore();
        }
    }
    if (!*scritto) return scritto->errore();  // an unnamed file goes with its descriptor
    Descrittore fd = std::move(**scritto);
    if (dopo == Dopo::tieniAperto) return fd;
    if (auto chiuso = fd.chiudi(); !chiuso) {
        std::ignore = unlinkat(cartella, nome.c_str(), 0);  // its data may not be on disk
        return chiuso.errore();
    }
    return Descrittore{};
}

Risultato<void> daiA(int fd, const Proprietario& proprietario) {
    if (fchown(fd, proprietario.uid, proprietario.gid) != 0) return erroreDi("fchown");
    return {};
}

bool fileComeScritto(int cartella, const std::string& nome, mode_t modo) {
    struct stat dati {};
    return fstatat(cartella, nome.c_str(), &dati, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(dati.st_mode) && dati.st_uid == geteuid() && dati.st_nlink == 1 &&
           (dati.st_mode & 07777) == modo;
}

Risultato<void> aggiungiInFondo(int fd, off_t& lunghezza, std::string_view testo) {
    if (testo.empty()) return {};
    Risultato<void> esito;
    if (lseek(fd, lunghezza, SEEK_SET) != lunghezza)
        esito = Errore{"lseek", errno ? errno : EIO};
    else if (!scriviTutto(fd, testo))
        esito = Errore{"write", errno ? errno : EIO};
    else if (fdatasync(fd) != 0)
        esito = Errore{"fdatasync", errno ? errno : EIO};
    if (esito) {
        lunghezza += static_cast<off_t>(testo.size());
        return esito;
    }
    std::ignore = ftruncate(fd, lunghezza);  // back to the last whole piece
    return esito;
}

Risultato<void> sincronizzaCartella(int cartella) {
    if (fsync(cartella) != 0) return erroreDi("fsync");
    return {};
}

Risultato<void> rinominaSostituendo(int cartella, const std::string& da, const std::string& a) {
    if (renameat(cartella, da.c_str(), cartella, a.c_str()) != 0) return erroreDi("renameat");
    return {};
}

Risultato<void> togliFileNellaCartella(int cartella, const std::string& nome) {
    if (unlinkat(cartella, nome.c_str(), 0) != 0) return erroreDi("unlinkat");
    return {};
}

Risultato<void> creaCartellaIn(int cartella, const std::string& nome, mode_t modo) {
    if (mkdirat(cartella, nome.c_str(), modo) != 0) return erroreDi("mkdirat");
    return {};
}

}  // namespace piattaforma
