/*
 * Wraps Linux calls that open, close, duplicate, lock and identify files. Each new descriptor goes
 * straight into a Descrittore, which owns it until it is closed, moved from or released. Opening
 * and locking start again after an interrupting signal and report other failures as a Risultato,
 * while the mount queries answer with an empty optional or false.
 */
#include "platform/descrittore.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>

namespace piattaforma {

Descrittore& Descrittore::operator=(Descrittore&& altro) noexcept {
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &altro) {
        if (fd_ >= 0) std::ignore = close(fd_);  // nothing to do if close fails here
        fd_ = std::exchange(altro.fd_, -1);
    }
    return *this;
}

Descrittore::~Descrittore() {
    if (fd_ >= 0) std::ignore = close(fd_);  // nothing to do if close fails here
}

Risultato<void> Descrittore::chiudi() noexcept {
    if (fd_ < 0) return {};
    // Never retried: on Linux the descriptor is released even when close is interrupted.
    if (close(std::exchange(fd_, -1)) != 0) return erroreDi("close");
    return {};
}

Risultato<Descrittore> apriSotto(int base, const std::filesystem::path& relativo, int flag,
                                 Montaggi montaggi, mode_t modo) {
    if (relativo.is_absolute()) return Errore{"openat2", EINVAL};
    open_how come{};
    come.flags = static_cast<std::uint64_t>(flag | O_CLOEXEC);
    if (flag & (O_CREAT | O_TMPFILE)) come.mode = modo;
    come.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    if (montaggi == Montaggi::stesso) come.resolve |= RESOLVE_NO_XDEV;
    // The kernel refuses an empty path with ENOENT, so "." stands for the base itself.
    const std::string testo = relativo.empty() ? std::string(".") : relativo.string();
    for (;;) {
        const long fd = syscall(SYS_openat2, base, testo.c_str(), &come, sizeof come);
        if (fd >= 0) return Descrittore(static_cast<int>(fd));
        // EAGAIN is also temporary: a rename or mount elsewhere can keep the kernel from proving
        // that a ".." stayed beneath the base.
        if (errno != EINTR && errno != EAGAIN) return erroreDi("openat2");
    }
}

Risultato<Descrittore> apri(const std::filesystem::path& percorso, int flag, mode_t modo) {
    for (;;) {
        const int fd = open(percorso.c_str(), flag | O_CLOEXEC, modo);
        if (fd >= 0) return Descrittore(fd);
        if (errno != EINTR) return erroreDi("open");
    }
}

Risultato<Descrittore> duplica(int fd) {
    // A failed fcntl gives -1, which makes an empty value that closes nothing.
    Descrittore copia(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copia) return erroreDi("fcntl");
    return copia;
}

Risultato<void> bloccaSenzaAttesa(int fd) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
        if (errno != EINTR) return erroreDi("flock");
    }
}

std::optional<std::uint64_t> montaggio(int fd) {
    struct statx dati {};
    // The call can succeed without filling in the mount id, so the returned mask is checked too.
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &dati) != 0 ||
        !(dati.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    return dati.stx_mnt_id;
}

bool eMontaggio(int cartella, const std::filesystem::path& nome) {
    struct statx dati {};
    if (statx(cartella, nome.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MNT_ID, &dati) !=
        0)
        return false;
    // The mask tells whether the attribute is supported; only then does a clear bit mean "not a
    // mount root".
    if (dati.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (dati.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    const auto sopra = montaggio(cartella);  // older kernels: compare with the folder's mount
    return sopra && (dati.stx_mask & STATX_MNT_ID) && dati.stx_mnt_id != *sopra;
}

std::optional<std::filesystem::path> relativoSotto(const std::filesystem::path& base,
                                                   const std::filesystem::path& percorso) {
    if (!base.is_absolute() || !percorso.is_absolute()) return std::nullopt;
    // Whole components are compared, without touching the disk: for base /a/b, /a/b/./c gives "c",
    // while /a/bc gives "../bc" and is rejected below.
    const auto relativo = percorso.lexically_normal().lexically_relative(base.lexically_normal());
    if (relativo.empty() || relativo == "." || *relativo.begin() == "..") return std::nullopt;
    return relativo;
}

}  // namespace piattaforma
