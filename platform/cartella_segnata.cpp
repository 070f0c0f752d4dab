#include "platform/cartella_segnata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

#include "platform/albero.h"
#include "platform/cartella.h"
#include "platform/scrittura.h"
#include "platform/voce.h"

namespace piattaforma {
namespace {

constexpr const char* nomeSegno = ".segno-ripristino";

// The mark appears whole or not at all: written to an unnamed file, on disk, then linked
// in (a plain new file where the file system has no unnamed ones).
bool scriviSegno(int cartella, const std::string& testo) {
    Descrittore fd(openat(cartella, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    const bool anonimo = static_cast<bool>(fd);
    if (!anonimo)
        fd = Descrittore(openat(cartella, nomeSegno,
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || !scriviTutto(fd.fd(), testo) || fsync(fd.fd()) != 0) return false;
    if (!anonimo) return true;
    const std::string proprio = "/proc/self/fd/" + std::to_string(fd.fd());
    return linkat(AT_FDCWD, proprio.c_str(), cartella, nomeSegno, AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

Descrittore creaCartellaSegnata(int cartella, const std::string& nome, const std::string& testo) {
    const auto sopra = montaggio(cartella);
    if (!sopra) return Descrittore{};
    if (mkdirat(cartella, nome.c_str(), 0700) != 0) return Descrittore{};
    auto dentro = apriIn(cartella, nome, O_PATH | O_DIRECTORY);
    if (!dentro || montaggio(dentro.fd()) != sopra || !scriviSegno(dentro.fd(), testo)) {
        const int errore = errno;
        std::ignore = rimuoviAlbero(cartella, nome);  // made just now, ours
        errno = errore;
        return Descrittore{};
    }
    return dentro;
}

Lasciato togliCartellaSegnata(int cartella, const std::string& nome, const std::string& testo) {
    struct stat dati {};
    if (fstatat(cartella, nome.c_str(), &dati, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Lasciato::nessuno : Lasciato::nonTolto;
    const auto sopra = montaggio(cartella);
    const auto dentro =
        S_ISDIR(dati.st_mode) ? apriIn(cartella, nome, O_RDONLY | O_DIRECTORY) : Descrittore{};
    if (!dentro || !sopra || montaggio(dentro.fd()) != sopra) return Lasciato::altrui;
    // A run killed before its mark was linked in leaves the folder empty: removed only while
    // it still is (the kernel refuses to remove a folder with anything in it).
    if (unlinkat(cartella, nome.c_str(), AT_REMOVEDIR) == 0) return Lasciato::tolto;
    // Ours holds the mark and at most the copy in progress, nothing else.
    const auto contenuto = nomiIn(dentro.fd());
    if (!contenuto || std::any_of(contenuto->begin(), contenuto->end(), [](const std::string& n) {
            return n != nomeSegno && n != nomeCopiaSegnata;
        }))
        return Lasciato::altrui;
    const auto segno = apriIn(dentro.fd(), nomeSegno, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat datiSegno {};
    if (!segno || fstat(segno.fd(), &datiSegno) != 0 || !S_ISREG(datiSegno.st_mode) ||
        static_cast<std::size_t>(datiSegno.st_size) != testo.size())
        return Lasciato::altrui;
    std::string letto(testo.size(), '\0');
    for (std::size_t n = 0; n < letto.size();) {
        const ssize_t r = read(segno.fd(), letto.data() + n, letto.size() - n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return Lasciato::altrui;
        n += static_cast<std::size_t>(r);
    }
    if (letto != testo) return Lasciato::altrui;
    // Emptied through the folder that was checked, never by its name again: whatever is put
    // at the name meanwhile is not entered, and the last step, removing the empty folder by
    // name, is refused by the kernel for a folder that holds anything.
    if (!rimuoviAlbero(dentro.fd(), nomeCopiaSegnata) ||
        (unlinkat(dentro.fd(), nomeSegno, 0) != 0 && errno != ENOENT))
        return Lasciato::nonTolto;
    return unlinkat(cartella, nome.c_str(), AT_REMOVEDIR) == 0 ? Lasciato::tolto
                                                               : Lasciato::nonTolto;
}

}  // namespace piattaforma
