#include "platform/copia.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/descrittore.h"

namespace piattaforma {
namespace {

// Below this size a clone request costs more than the copy it would save.
constexpr off_t sogliaClone = 64 * 1024;

// What became of one entry: copied, or the errno that stopped it.
struct Fatto {
    int errore = 0;
    std::int64_t byte = 0;
};

bool spazioFinito(int errore) {
    return errore == ENOSPC || errore == EDQUOT;
}

// The bytes [inizio, fine) of `da` at the same offsets of `a`: by the kernel's offload, else
// by reads and writes. 0 or the errno of the failure; a source that shrank meanwhile ends it.
int copiaIntervallo(int da, int a, off_t inizio, off_t fine) {
    off_t letto = inizio;
    off_t scritto = inizio;
    bool offload = true;
    std::vector<char> blocco;
    while (letto < fine) {
        const auto resto = static_cast<std::size_t>(fine - letto);
        if (offload) {
            const ssize_t n = copy_file_range(da, &letto, a, &scritto, resto, 0);
            if (n > 0) continue;  // both offsets moved on
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            // File systems or kernels without the offload: plain reads and writes go on.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                errno != EPERM)
                return errno;
            offload = false;
            blocco.resize(128 * 1024);
            continue;
        }
        const ssize_t letti = pread(da, blocco.data(), std::min(resto, blocco.size()), letto);
        if (letti < 0 && errno == EINTR) continue;
        if (letti < 0) return errno;
        if (letti == 0) return 0;
        for (ssize_t fatti = 0; fatti < letti;) {
            const ssize_t n =
                pwrite(a, blocco.data() + fatti, static_cast<std::size_t>(letti - fatti), scritto);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? errno : EIO;
            fatti += n;
            scritto += n;
        }
        letto += letti;
    }
    return 0;
}

// The whole content, holes left as holes: a clone where the file systems share extents, else
// each data extent on its own (the offload alone would write every hole on some file
// systems) and the length set at the end. 0 or the errno of the failure.
int copiaContenuto(int da, int a, const struct stat& dati) {
    const off_t dimensione = dati.st_size;
    if (dimensione >= sogliaClone && ioctl(a, FICLONE, da) == 0) return 0;
    // A file that takes at least its length has no hole worth looking for.
    if (static_cast<std::int64_t>(dati.st_blocks) * 512 >= dimensione)
        return copiaIntervallo(da, a, 0, dimensione);
    for (off_t posto = 0; posto < dimensione;) {
        const off_t inizio = lseek(da, posto, SEEK_DATA);
        if (inizio < 0 && errno == ENXIO) break;                           // only a hole is left
        if (inizio < 0) return copiaIntervallo(da, a, posto, dimensione);  // no extent map
        if (inizio >= dimensione) break;
        off_t fine = lseek(da, inizio, SEEK_HOLE);
        if (fine < 0 || fine > dimensione) fine = dimensione;
        if (const int errore = copiaIntervallo(da, a, inizio, fine)) return errore;
        posto = fine;
    }
    return ftruncate(a, dimensione) == 0 ? 0 : errno;
}

void copiaAttributiEstesi(int da, int a) {
    const ssize_t lunghezza = flistxattr(da, nullptr, 0);
    if (lunghezza <= 0) return;
    std::string nomi(static_cast<std::size_t>(lunghezza), '\0');
    const ssize_t letti = flistxattr(da, nomi.data(), nomi.size());
    if (letti <= 0) return;
    nomi.resize(static_cast<std::size_t>(letti));
    for (std::size_t i = 0; i < nomi.size(); i += std::string(nomi.c_str() + i).size() + 1) {
        const char* nome = nomi.c_str() + i;
        const ssize_t dimensione = fgetxattr(da, nome, nullptr, 0);
        if (dimensione < 0) continue;
        std::string valore(static_cast<std::size_t>(dimensione), '\0');
        const ssize_t n = fgetxattr(da, nome, valore.data(), valore.size());
        // Attributes the user may not set (security.*, trusted.*) are left behind, as cp does.
        if (n >= 0) std::ignore = fsetxattr(a, nome, valore.data(), static_cast<std::size_t>(n), 0);
    }
}

bool stesso(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Links the nameless file `fd` as `nome` of the held folder `in`, never replacing; 0 or the
// errno. Through /proc where linking by descriptor alone needs a privilege.
int daiNome(int fd, int in, const char* nome) {
    if (linkat(fd, "", in, nome, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return errno;
    const std::string proprio = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, proprio.c_str(), in, nome, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

Fatto copiaFile(int da, const char* nome, const struct stat& visto, int in, const char* nomeCopia) {
    // Non-blocking, so that a fifo put in place of the file never hangs the copy; and the
    // file opened must be the one looked at.
    Descrittore sorgente(
        openat(da, nome, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat dati {};
    if (!sorgente) return {errno};
    if (fstat(sorgente.fd(), &dati) != 0 || !S_ISREG(dati.st_mode) || !stesso(dati, visto))
        return {EAGAIN};
    // Written as a file without a name, which gets one only when whole: a copy killed in the
    // middle leaves no file cut short. Where the file system cannot, under its name at once.
    bool anonima = true;
    int copia = openat(in, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    if (copia < 0 && errno != ENOSPC && errno != EDQUOT) {
        anonima = false;
        copia = openat(in, nomeCopia, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (copia < 0) return {errno};
    int errore = copiaContenuto(sorgente.fd(), copia, dati);
    if (!errore) {
        copiaAttributiEstesi(sorgente.fd(), copia);
        std::ignore = fchown(copia, dati.st_uid, dati.st_gid);  // allowed to root only
        const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
        if (fchmod(copia, dati.st_mode & 07777) != 0 || futimens(copia, tempi) != 0) errore = errno;
    }
    if (!errore && anonima) errore = daiNome(copia, in, nomeCopia);
    // Closed now, so that a late write error (full disk, network file system) is seen.
    if (close(copia) != 0 && !errore) errore = errno;
    if (errore) {
        // A partial copy must not pass for a whole one (a nameless one goes with its close).
        if (!anonima) std::ignore = unlinkat(in, nomeCopia, 0);
        return {errore};
    }
    return {0, static_cast<std::int64_t>(dati.st_blocks) * 512};
}

std::optional<std::string> destinazioneLink(int da, const char* nome, off_t dimensione) {
    std::string testo(static_cast<std::size_t>(dimensione > 0 ? dimensione : 255) + 1, '\0');
    for (;;) {
        const ssize_t n = readlinkat(da, nome, testo.data(), testo.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < testo.size()) {
            testo.resize(static_cast<std::size_t>(n));
            return testo;
        }
        testo.resize(testo.size() * 2);  // the link changed since it was measured
    }
}

Fatto copiaLink(int da, const char* nome, const struct stat& dati, int in, const char* nomeCopia) {
    const auto destinazione = destinazioneLink(da, nome, dati.st_size);
    if (!destinazione) return {errno};
    if (symlinkat(destinazione->c_str(), in, nomeCopia) != 0) return {errno};
    std::ignore = fchownat(in, nomeCopia, dati.st_uid, dati.st_gid, AT_SYMLINK_NOFOLLOW);
    const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
    std::ignore = utimensat(in, nomeCopia, tempi, AT_SYMLINK_NOFOLLOW);  // as cp -a
    return {};
}

Fatto copiaSpeciale(const struct stat& dati, int in, const char* nomeCopia) {
    if (mknodat(in, nomeCopia, dati.st_mode, dati.st_rdev) != 0) return {errno};
    std::ignore = fchownat(in, nomeCopia, dati.st_uid, dati.st_gid, AT_SYMLINK_NOFOLLOW);
    const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
    if (fchmodat(in, nomeCopia, dati.st_mode & 07777, 0) == 0 &&
        utimensat(in, nomeCopia, tempi, AT_SYMLINK_NOFOLLOW) == 0)
        return {};
    const int errore = errno;
    std::ignore = unlinkat(in, nomeCopia, 0);
    return {errore};
}

// One entry that is not a folder, as `dati` describes it.
Fatto copiaNonCartella(int da, const char* nome, const struct stat& dati, int in,
                       const char* nomeCopia) {
    if (S_ISREG(dati.st_mode)) return copiaFile(da, nome, dati, in, nomeCopia);
    if (S_ISLNK(dati.st_mode)) return copiaLink(da, nome, dati, in, nomeCopia);
    if (S_ISDIR(dati.st_mode)) return {EISDIR};
    return copiaSpeciale(dati, in, nomeCopia);
}

void attributiCartella(int copia, const struct stat& dati) {
    std::ignore = fchown(copia, dati.st_uid, dati.st_gid);  // allowed to root only
    const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
    std::ignore = fchmod(copia, dati.st_mode & 07777);
    std::ignore = futimens(copia, tempi);
}

struct ChiudiCartella {
    void operator()(DIR* cartella) const { std::ignore = closedir(cartella); }
};

// The walk of one tree: the mount it keeps to, and whether the destination is full.
class Albero {
  public:
    Albero(const OsservaCopia& osserva, std::optional<Identita> esclusa)
        : osserva_(osserva), esclusa_(esclusa) {}

    bool copia(int da, const std::string& nome, int in, const std::string& nomeCopia) {
        struct stat dati {};
        if (leggi(da, nome.c_str(), dati, montaggio_) && !montaggio_)
            dispositivo_ = dati.st_dev;  // kernels without mount ids: the file system at least
        voce(da, nome.c_str(), in, nomeCopia.c_str());
        return !fermato_;
    }

  private:
    void manca(Mancanza perche) {
        if (osserva_.mancante) osserva_.mancante(perche);
    }
    void manca(int errore) {
        if (spazioFinito(errore)) pieno_ = true;
        manca(spazioFinito(errore) ? Mancanza::senzaSpazio : Mancanza::illeggibile);
    }

    // The entry as the walk needs it, in one call, never following it; false when unreadable.
    static bool leggi(int da, const char* nome, struct stat& dati,
                      std::optional<std::uint64_t>& suMontaggio) {
        struct statx x {};
        if (statx(da, nome, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_MNT_ID,
                  &x) != 0)
            return false;
        dati.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
        dati.st_ino = x.stx_ino;
        dati.st_mode = x.stx_mode;
        dati.st_nlink = x.stx_nlink;
        dati.st_uid = x.stx_uid;
        dati.st_gid = x.stx_gid;
        dati.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
        dati.st_size = static_cast<off_t>(x.stx_size);
        dati.st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
        dati.st_atim = {static_cast<time_t>(x.stx_atime.tv_sec), x.stx_atime.tv_nsec};
        dati.st_mtim = {static_cast<time_t>(x.stx_mtime.tv_sec), x.stx_mtime.tv_nsec};
        if (x.stx_mask & STATX_MNT_ID) suMontaggio = x.stx_mnt_id;
        return true;
    }

    void voce(int da, const char* nome, int in, const char* nomeCopia) {
        if (fermato_ || (osserva_.fermati && osserva_.fermati())) {
            fermato_ = true;
            return;
        }
        struct stat dati {};
        std::optional<std::uint64_t> suMontaggio;
        if (!leggi(da, nome, dati, suMontaggio)) return manca(errno);
        if ((montaggio_ && suMontaggio && *suMontaggio != *montaggio_) ||
            (dispositivo_ && dati.st_dev != *dispositivo_))
            return manca(Mancanza::altroMontaggio);
        if (S_ISDIR(dati.st_mode)) return cartella(da, nome, dati, in, nomeCopia);
        if (pieno_) return manca(Mancanza::senzaSpazio);  // counted, not tried
        const Fatto fatto = copiaNonCartella(da, nome, dati, in, nomeCopia);
        if (fatto.errore) return manca(fatto.errore);
        if (S_ISREG(dati.st_mode) && osserva_.copiato) osserva_.copiato(fatto.byte);
    }

    void cartella(int da, const char* nome, const struct stat& visto, int in,
                  const char* nomeCopia) {
        const int fd = openat(da, nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return manca(errno);
        std::unique_ptr<DIR, ChiudiCartella> lista(fdopendir(fd));
        if (!lista) {
            const int errore = errno;
            std::ignore = close(fd);
            return manca(errore);
        }
        struct stat dati {};
        if (fstat(fd, &dati) != 0 || !stesso(dati, visto) ||
            (montaggio_ && montaggio(fd) != montaggio_))
            return manca(Mancanza::illeggibile);
        if (esclusa_ && *esclusa_ == Identita{dati.st_dev, dati.st_ino})
            return manca(Mancanza::illeggibile);

        Descrittore copia;
        if (!pieno_) {
            if (mkdirat(in, nomeCopia, 0700) != 0) {
                if (!spazioFinito(errno)) return manca(errno);  // its content is not tried
                pieno_ = true;
            } else {
                copia = Descrittore(
                    openat(in, nomeCopia, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!copia) return manca(errno);
            }
        }
        for (;;) {
            errno = 0;
            const dirent* voce = readdir(lista.get());
            if (!voce) {
                if (errno != 0) manca(errno);  // a listing cut short: the rest is missing
                break;
            }
            if (std::strcmp(voce->d_name, ".") == 0 || std::strcmp(voce->d_name, "..") == 0)
                continue;
            this->voce(fd, voce->d_name, copia.fd(), voce->d_name);
            if (fermato_) break;
        }
        // Like cp -a, and only now: a read-only folder could not have been filled.
        if (copia) attributiCartella(copia.fd(), dati);
    }

    const OsservaCopia& osserva_;
    std::optional<Identita> esclusa_;
    std::optional<std::uint64_t> montaggio_;
    std::optional<dev_t> dispositivo_;
    bool pieno_ = false;
    bool fermato_ = false;
};

}  // namespace

std::optional<std::int64_t> copiaVoce(const std::filesystem::path& da,
                                      const std::filesystem::path& a) {
    const Descrittore sopra =
        apri(da.parent_path().empty() ? "." : da.parent_path(), O_PATH | O_DIRECTORY);
    const Descrittore dentro =
        apri(a.parent_path().empty() ? "." : a.parent_path(), O_PATH | O_DIRECTORY);
    struct stat dati {};
    if (!sopra || !dentro ||
        fstatat(sopra.fd(), da.filename().c_str(), &dati, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    const Fatto fatto = copiaNonCartella(sopra.fd(), da.filename().c_str(), dati, dentro.fd(),
                                         a.filename().c_str());
    if (fatto.errore) return std::nullopt;
    return fatto.byte;
}

bool copiaAttributiCartella(const std::filesystem::path& da, const std::filesystem::path& a) {
    struct stat dati {};
    if (lstat(da.c_str(), &dati) != 0 || !S_ISDIR(dati.st_mode)) return false;
    std::ignore = lchown(a.c_str(), dati.st_uid, dati.st_gid);  // allowed to root only
    const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
    return chmod(a.c_str(), dati.st_mode & 07777) == 0 &&
           utimensat(AT_FDCWD, a.c_str(), tempi, AT_SYMLINK_NOFOLLOW) == 0;
}

std::error_code rinominaSenzaSostituire(const std::filesystem::path& da,
                                        const std::filesystem::path& a) {
    if (renameat2(AT_FDCWD, da.c_str(), AT_FDCWD, a.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int errore = errno;
    // File systems without the flag: a hard link is just as exclusive, for what is not a folder.
    struct stat dati {};
    if (errore == EINVAL && lstat(da.c_str(), &dati) == 0 && !S_ISDIR(dati.st_mode)) {
        if (link(da.c_str(), a.c_str()) != 0) return {errno, std::generic_category()};
        std::ignore = unlink(da.c_str());  // both names are the same file; the new one counts
        return {};
    }
    return {errore, std::generic_category()};
}

std::error_code rinominaSenzaSostituire(int cartella, const std::string& da, const std::string& a) {
    if (renameat2(cartella, da.c_str(), cartella, a.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int errore = errno;
    struct stat dati {};
    if (errore != EINVAL || fstatat(cartella, da.c_str(), &dati, AT_SYMLINK_NOFOLLOW) != 0)
        return {errore, std::generic_category()};
    if (S_ISDIR(dati.st_mode)) {
        // The name taken by an empty folder of ours, which only that rename may replace.
        if (mkdirat(cartella, a.c_str(), 0700) != 0) return {errno, std::generic_category()};
        if (renameat(cartella, da.c_str(), cartella, a.c_str()) == 0) return {};
        const int fallito = errno;
        std::ignore = unlinkat(cartella, a.c_str(), AT_REMOVEDIR);
        return {fallito, std::generic_category()};
    }
    if (linkat(cartella, da.c_str(), cartella, a.c_str(), 0) != 0)
        return {errno, std::generic_category()};
    std::ignore = unlinkat(cartella, da.c_str(), 0);
    return {};
}

std::optional<Identita> identita(int fd) {
    struct stat dati {};
    if (fstat(fd, &dati) != 0) return std::nullopt;
    return Identita{dati.st_dev, dati.st_ino};
}

bool dentroDi(int cartella, const Identita& cima) {
    auto qui = identita(cartella);
    Descrittore sopra;
    for (int passi = 0; qui && passi < 4096; ++passi) {
        if (*qui == cima) return true;
        Descrittore su(
            openat(sopra ? sopra.fd() : cartella, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!su) return false;
        const auto prossima = identita(su.fd());
        if (!prossima || *prossima == *qui) return false;  // the root
        qui = prossima;
        sopra = std::move(su);
    }
    return false;
}

bool copiaAlbero(int da, const std::string& nome, int in, const std::string& nomeCopia,
                 const OsservaCopia& osserva, std::optional<Identita> esclusa) {
    return Albero(osserva, esclusa).copia(da, nome, in, nomeCopia);
}

}  // namespace piattaforma
