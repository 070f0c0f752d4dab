#pragma once
// Open descriptors as owned values, and paths resolved beneath a held folder: the file
// operations act on what they checked, never on a second lookup of the same name.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/risultato.h"

namespace piattaforma {

/// One open file descriptor, closed when the value goes; empty (-1) when nothing is open.
class Descrittore {
  public:
    Descrittore() = default;
    explicit Descrittore(int fd) noexcept : fd_(fd) {}
    Descrittore(Descrittore&& altro) noexcept : fd_(std::exchange(altro.fd_, -1)) {}
    Descrittore& operator=(Descrittore&& altro) noexcept;
    Descrittore(const Descrittore&) = delete;
    Descrittore& operator=(const Descrittore&) = delete;
    ~Descrittore();

    int fd() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    /// Closes now and tells how that went: for a file just written, where a failing close
    /// can be the first sign that its data did not reach the disk. Empty afterwards, either
    /// way (the descriptor is gone even when close reports an error).
    Risultato<void> chiudi() noexcept;
    /// Gives the descriptor up to the caller, who closes it; empty afterwards.
    [[nodiscard]] int rilascia() noexcept { return std::exchange(fd_, -1); }

  private:
    int fd_ = -1;
};

/// Whether resolution beneath a held folder may step onto another mount (a bind mount
/// included, even of the same file system).
enum class Montaggi { stesso, anche_altri };

/// Opens `relativo` beneath the held folder `base` in one step of the kernel: no component
/// may be a symbolic link, climb above `base` or be absolute, and with `Montaggi::stesso`
/// none may cross onto another mount. An empty `relativo` reopens `base` itself. `flag` are
/// open(2) flags; O_CLOEXEC is always added. The failing "openat2" otherwise (ELOOP for a
/// link, EXDEV for a mount, EXDEV or EINVAL for an escape).
Risultato<Descrittore> apriSotto(int base, const std::filesystem::path& relativo, int flag,
                                 Montaggi montaggi = Montaggi::stesso, mode_t modo = 0);

/// Opens a path as the user named it (links followed), for the roots a run starts from: a
/// home, a Trash. O_CLOEXEC is always added. The failing "open" otherwise.
Risultato<Descrittore> apri(const std::filesystem::path& percorso, int flag, mode_t modo = 0);

/// A second descriptor of what `fd` holds, of its own to close (the open file and its offset
/// shared).
Risultato<Descrittore> duplica(int fd);

/// Takes the exclusive lock (flock) of what `fd` holds, never waiting: it belongs to the open
/// file, not to the process, and goes when its last descriptor closes. EWOULDBLOCK when
/// another open file holds it.
Risultato<void> bloccaSenzaAttesa(int fd);

/// The identity of the mount the descriptor lies on; none when the system cannot tell.
std::optional<std::uint64_t> montaggio(int fd);

/// The entry `nome` of the held folder `cartella` is the root of a mount (a mount point or a
/// bind mount), never following a link. False when it cannot be told or is missing.
bool eMontaggio(int cartella, const std::filesystem::path& nome);

/// `percorso` relative to `base` when it lies lexically beneath it (".." and "." folded,
/// neither may be relative); none when it is `base` itself or lies outside.
std::optional<std::filesystem::path> relativoSotto(const std::filesystem::path& base,
                                                   const std::filesystem::path& percorso);

}  // namespace piattaforma
