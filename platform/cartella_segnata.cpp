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

}  // namespace

Risultato<Descrittore> creaCartellaSegnata(int cartella, const std::string& nome,
                                           const std::string& testo) {
    const auto sopra = montaggio(cartella);
    if (!sopra) return erroreDi("statx");
    if (mkdirat(cartella, nome.c_str(), 0700) != 0) return erroreDi("mkdirat");
    auto dentro = apriIn(cartella, nome, O_PATH | O_DIRECTORY);
    std::optional<Errore> errore;
    if (!dentro)
        errore = dentro.errore();
    else if (montaggio(dentro->fd()) != sopra)
        errore = Errore{"statx", EXDEV};
    // The mark appears whole or not at all: written unnamed, on disk, then linked in.
    else if (auto segno = scriviFileNuovo(dentro->fd(), nomeSegno, testo, 0600, Comparsa::intera);
             !segno)
        errore = segno.errore();
    if (!errore) return dentro;
    std::ignore = rimuoviAlbero(cartella, nome);  // made just now, ours
    return *errore;
}

Lasciato togliCartellaSegnata(int cartella, const std::string& nome, const std::string& testo) {
    struct stat dati {};
    if (fstatat(cartella, nome.c_str(), &dati, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Lasciato::nessuno : Lasciato::nonTolto;
    const auto sopra = montaggio(cartella);
    const auto dentro = S_ISDIR(dati.st_mode) ? apriIn(cartella, nome, O_RDONLY | O_DIRECTORY)
                                              : Risultato<Descrittore>(Errore{"fstatat", ENOTDIR});
    if (!dentro || !sopra || montaggio(dentro->fd()) != sopra) return Lasciato::altrui;
    // A run killed before its mark was linked in leaves the folder empty: removed only while
    // it still is (the kernel refuses to remove a folder with anything in it).
    if (unlinkat(cartella, nome.c_str(), AT_REMOVEDIR) == 0) return Lasciato::tolto;
    // Ours holds the mark and at most the copy in progress, nothing else.
    const auto contenuto = nomiIn(dentro->fd());
    if (!contenuto || std::any_of(contenuto->begin(), contenuto->end(), [](const std::string& n) {
            return n != nomeSegno && n != nomeCopiaSegnata;
        }))
        return Lasciato::altrui;
    const auto segno = apriIn(dentro->fd(), nomeSegno, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat datiSegno {};
    if (!segno || fstat(segno->fd(), &datiSegno) != 0 || !S_ISREG(datiSegno.st_mode) ||
        static_cast<std::size_t>(datiSegno.st_size) != testo.size())
        return Lasciato::altrui;
    std::string letto(testo.size(), '\0');
    for (std::size_t n = 0; n < letto.size();) {
        const ssize_t r = read(segno->fd(), letto.data() + n, letto.size() - n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return Lasciato::altrui;
        n += static_cast<std::size_t>(r);
    }
    if (letto != testo) return Lasciato::altrui;
    // Emptied through the folder that was checked, never by its name again: whatever is put
    // at the name meanwhile is not entered, and the last step, removing the empty folder by
    // name, is refused by the kernel for a folder that holds anything.
    if (!rimuoviAlbero(dentro->fd(), nomeCopiaSegnata) ||
        (unlinkat(dentro->fd(), nomeSegno, 0) != 0 && errno != ENOENT))
        return Lasciato::nonTolto;
    return unlinkat(cartella, nome.c_str(), AT_REMOVEDIR) == 0 ? Lasciato::tolto
                                                               : Lasciato::nonTolto;
}

}  // namespace piattaforma
