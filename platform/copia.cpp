#include "platform/copia.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

namespace piattaforma {
namespace {

class Descrittore {
  public:
    explicit Descrittore(int fd) : fd_(fd) {}
    ~Descrittore() {
        if (fd_ >= 0) std::ignore = close(fd_);  // only reached on paths already failed
    }
    Descrittore(const Descrittore&) = delete;
    Descrittore& operator=(const Descrittore&) = delete;
    int fd() const { return fd_; }
    /// Closes now, so that a late write error (full disk, network file system) is seen.
    bool chiudi() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

  private:
    int fd_;
};

// Below this size a clone request costs more than the copy it would save.
constexpr off_t sogliaClone = 64 * 1024;

bool copiaConLetture(int da, int a) {
    std::vector<char> blocco(128 * 1024);
    for (;;) {
        const ssize_t letti = read(da, blocco.data(), blocco.size());
        if (letti < 0 && errno == EINTR) continue;
        if (letti < 0) return false;
        if (letti == 0) return true;
        for (ssize_t scritti = 0; scritti < letti;) {
            const ssize_t n = write(a, blocco.data() + scritti, letti - scritti);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            scritti += n;
        }
    }
}

bool copiaContenuto(int da, int a, off_t dimensione) {
    if (dimensione >= sogliaClone && ioctl(a, FICLONE, da) == 0) return true;
    // Up to the size seen at the start: one call for a small file, none for an empty one.
    off_t copiati = 0;
    while (copiati < dimensione) {
        const ssize_t n = copy_file_range(da, nullptr, a, nullptr,
                                          static_cast<std::size_t>(dimensione - copiati), 0);
        if (n > 0) {
            copiati += n;
            continue;
        }
        if (n == 0) return true;  // it shrank meanwhile
        if (errno == EINTR) continue;
        // File systems or kernels without the offload: the offsets have moved by what was
        // copied, so plain reads and writes go on from there.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            (errno == EPERM && copiati == 0))
            return copiaConLetture(da, a);
        return false;
    }
    return true;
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

std::optional<std::int64_t> copiaFile(const std::filesystem::path& da,
                                      const std::filesystem::path& a) {
    // Non-blocking, so that a fifo put in place of the file never hangs the copy.
    Descrittore sorgente(open(da.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat dati {};
    if (sorgente.fd() < 0 || fstat(sorgente.fd(), &dati) != 0 || !S_ISREG(dati.st_mode))
        return std::nullopt;
    Descrittore copia(open(a.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (copia.fd() < 0) return std::nullopt;
    bool riuscita = copiaContenuto(sorgente.fd(), copia.fd(), dati.st_size);
    if (riuscita) {
        copiaAttributiEstesi(sorgente.fd(), copia.fd());
        std::ignore = fchown(copia.fd(), dati.st_uid, dati.st_gid);  // allowed to root only
        const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
        riuscita =
            fchmod(copia.fd(), dati.st_mode & 07777) == 0 && futimens(copia.fd(), tempi) == 0;
    }
    riuscita = copia.chiudi() && riuscita;
    if (!riuscita) {
        std::ignore = unlink(a.c_str());  // a partial copy must not pass for a whole one
        return std::nullopt;
    }
    return static_cast<std::int64_t>(dati.st_blocks) * 512;
}

std::optional<std::string> destinazioneLink(const std::filesystem::path& link, off_t dimensione) {
    std::string testo(static_cast<std::size_t>(dimensione > 0 ? dimensione : 255) + 1, '\0');
    for (;;) {
        const ssize_t n = readlink(link.c_str(), testo.data(), testo.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < testo.size()) {
            testo.resize(static_cast<std::size_t>(n));
            return testo;
        }
        testo.resize(testo.size() * 2);  // the link changed since it was measured
    }
}

bool copiaLink(const std::filesystem::path& da, const std::filesystem::path& a,
               const struct stat& dati) {
    const auto destinazione = destinazioneLink(da, dati.st_size);
    if (!destinazione || symlink(destinazione->c_str(), a.c_str()) != 0) return false;
    std::ignore = lchown(a.c_str(), dati.st_uid, dati.st_gid);  // allowed to root only
    const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
    std::ignore = utimensat(AT_FDCWD, a.c_str(), tempi, AT_SYMLINK_NOFOLLOW);  // as cp -a
    return true;
}

bool copiaSpeciale(const std::filesystem::path& a, const struct stat& dati) {
    if (mknod(a.c_str(), dati.st_mode, dati.st_rdev) != 0) return false;
    std::ignore = lchown(a.c_str(), dati.st_uid, dati.st_gid);  // allowed to root only
    const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
    return chmod(a.c_str(), dati.st_mode & 07777) == 0 &&
           utimensat(AT_FDCWD, a.c_str(), tempi, 0) == 0;
}

}  // namespace

std::optional<std::int64_t> copiaVoce(const std::filesystem::path& da,
                                      const std::filesystem::path& a) {
    struct stat dati {};
    if (lstat(da.c_str(), &dati) != 0 || S_ISDIR(dati.st_mode)) return std::nullopt;
    if (S_ISREG(dati.st_mode)) return copiaFile(da, a);
    if (S_ISLNK(dati.st_mode))
        return copiaLink(da, a, dati) ? std::optional<std::int64_t>(0) : std::nullopt;
    if (copiaSpeciale(a, dati)) return 0;
    std::ignore = unlink(a.c_str());
    return std::nullopt;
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

}  // namespace piattaforma
