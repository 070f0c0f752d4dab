#include "platform/albero.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>

#include "platform/cartella.h"
#include "platform/descrittore.h"
#include "platform/voce.h"

namespace piattaforma {
namespace {

// Deeper than any real tree: a folder that seems to hold itself ends the walk.
constexpr int profonditaMassima = 4096;

// The entry itself, never what a link points to, with the mount it lies on.
bool guarda(int cartella, const std::string& nome, struct statx& dati) {
    for (;;) {
        if (statx(cartella, nome.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                  STATX_BASIC_STATS | STATX_MNT_ID, &dati) == 0)
            return true;
        if (errno != EINTR) return false;
    }
}

Identita identitaDi(const struct statx& dati) {
    return {makedev(dati.stx_dev_major, dati.stx_dev_minor), dati.stx_ino};
}

// The mount of the entry; on kernels that cannot tell, its file system at least.
std::uint64_t montaggioDi(const struct statx& dati) {
    if (dati.stx_mask & STATX_MNT_ID) return dati.stx_mnt_id;
    return makedev(dati.stx_dev_major, dati.stx_dev_minor);
}

std::int64_t nanosecondi(const statx_timestamp& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Whether `b`, a copy given the modification time of `a`, still has it: exactly on the same
// file system; on another, within the coarsest time a file system keeps (2 s), which a copy
// may have rounded down. A write to `a` since moves its time on.
bool stessaModifica(const struct statx& a, const struct statx& b) {
    const std::int64_t avanti = nanosecondi(a.stx_mtime) - nanosecondi(b.stx_mtime);
    if (identitaDi(a).dispositivo == identitaDi(b).dispositivo) return avanti == 0;
    return avanti >= 0 && avanti < 2'000'000'000;
}

// One side of a comparison: the folder holding the entry, and the mount its tree keeps to.
struct Lato {
    int cartella;
    const std::string& nome;
    std::uint64_t montaggio;
};

bool stessaVoce(const Lato& a, const Lato& b, Contenuti contenuti, int profondita) {
    struct statx da {
    }, db{};
    if (profondita > profonditaMassima || !guarda(a.cartella, a.nome, da) ||
        !guarda(b.cartella, b.nome, db) || montaggioDi(da) != a.montaggio ||
        montaggioDi(db) != b.montaggio)
        return false;
    const unsigned tipo = da.stx_mode & S_IFMT;
    if (tipo != (db.stx_mode & S_IFMT)) return false;
    if (tipo == S_IFLNK) {
        const auto ta = leggiLink(a.cartella, a.nome, da.stx_size);
        const auto tb = leggiLink(b.cartella, b.nome, db.stx_size);
        return ta && tb && *ta == *tb;
    }
    if ((da.stx_mode & 07777) != (db.stx_mode & 07777)) return false;
    if (tipo == S_IFREG) {
        if (da.stx_size != db.stx_size) return false;
        if (contenuti == Contenuti::giaConfrontati) return stessaModifica(da, db);
        const auto fa = apriIn(a.cartella, a.nome, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        const auto fb = apriIn(b.cartella, b.nome, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        return fa && fb && stessiByte(fa->fd(), fb->fd(), static_cast<std::int64_t>(da.stx_size));
    }
    if (tipo != S_IFDIR) return tipo == S_IFIFO;
    const auto ca = apriCartella(a.cartella, a.nome);
    const auto cb = apriCartella(b.cartella, b.nome);
    if (!ca || !cb) return false;
    const auto na = nomiIn(ca->fd());
    const auto nb = nomiIn(cb->fd());
    if (!na || !nb || *na != *nb) return false;
    for (const auto& voce : *na)
        if (!stessaVoce({ca->fd(), voce, a.montaggio}, {cb->fd(), voce, b.montaggio}, contenuti,
                        profondita + 1))
            return false;
    return true;
}

using Filtro = std::function<bool(const Identita&)>;

bool daTogliere(const struct statx& dati, std::uint64_t montaggio, const Filtro& soltanto) {
    return montaggioDi(dati) == montaggio && (!soltanto || soltanto(identitaDi(dati)));
}

// Removes the entry `nome`, not a folder, just looked at and allowed by `daTogliere`. The top
// entry of a removal kept to a filter is the one a swap by name can reach (a folder's own
// entries are reached through the folder held): it is first taken aside under a hidden name
// and looked at again there, and an entry put under its name since the look goes back. Below
// the top, it is removed by its name at once, as nothing can be taken aside without a kill
// leaving it hidden.
bool togliNonCartella(int cartella, const std::string& nome, std::uint64_t montaggio,
                      const Filtro& soltanto, bool cima) {
    if (!soltanto || !cima) return unlinkat(cartella, nome.c_str(), 0) == 0;
    const std::string aParte = nomeNascosto("rimossa");
    if (rinominaSenzaSostituire(cartella, nome, aParte)) return false;
    struct statx dati {};
    if (guarda(cartella, aParte, dati) && (dati.stx_mode & S_IFMT) != S_IFDIR &&
        daTogliere(dati, montaggio, soltanto))
        return unlinkat(cartella, aParte.c_str(), 0) == 0;
    std::ignore = rinominaSenzaSostituire(cartella, aParte, nome);
    return false;
}

bool rimuoviVoce(int cartella, const std::string& nome, std::uint64_t montaggio,
                 const Filtro& soltanto, int profondita) {
    struct statx dati {};
    if (!guarda(cartella, nome, dati)) return errno == ENOENT;
    if (!daTogliere(dati, montaggio, soltanto)) return false;
    if ((dati.stx_mode & S_IFMT) != S_IFDIR)
        return togliNonCartella(cartella, nome, montaggio, soltanto, profondita == 0);
    if (profondita > profonditaMassima) return false;
    const auto dentro = apriCartella(cartella, nome);
    const auto aperta = dentro ? identita(dentro->fd()) : std::nullopt;
    if (!aperta || *aperta != identitaDi(dati)) return false;  // another folder came meanwhile
    const auto voci = nomiIn(dentro->fd());
    if (!voci) return false;
    bool tutto = true;
    for (const auto& voce : *voci)
        tutto = rimuoviVoce(dentro->fd(), voce, montaggio, soltanto, profondita + 1) && tutto;
    return tutto && unlinkat(cartella, nome.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

bool stessoAlbero(int cartellaA, const std::string& a, int cartellaB, const std::string& b,
                  Contenuti contenuti) {
    struct statx da {
    }, db{};
    if (!guarda(cartellaA, a, da) || !guarda(cartellaB, b, db)) return false;
    return stessaVoce({cartellaA, a, montaggioDi(da)}, {cartellaB, b, montaggioDi(db)}, contenuti,
                      0);
}

bool rimuoviAlbero(int cartella, const std::string& nome, const Filtro& soltanto) {
    const auto sopra = montaggio(cartella);
    return sopra && rimuoviVoce(cartella, nome, *sopra, soltanto, 0);
}

}  // namespace piattaforma
