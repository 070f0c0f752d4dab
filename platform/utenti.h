#pragma once
// The users of the machine and the one at the console: read from the system, or from a root
// of the tests' own that stands in for "/" (its etc/passwd and dev/console).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descrittore.h"

namespace piattaforma {

struct UtenteDiSistema {
    std::string nome;
    unsigned uid = 0;
    unsigned gid = 0;
    /// The home as the users file writes it (under a test root: relative to it).
    std::filesystem::path casa;

    bool operator==(const UtenteDiSistema&) const = default;
};

/// The entries of a text in the passwd format (name:password:uid:gid:gecos:home:shell), in
/// file order. A line that is empty, a comment, or lacks a name, a whole decimal uid and gid
/// (each below 2^32) or an absolute home is skipped; a name is kept only when it has no
/// control character, slash or comma. Never fails.
std::vector<UtenteDiSistema> utentiDaPasswd(std::string_view testo);

/// The machine's users: with `radice`, those of `radice/etc/passwd` (a regular file, no link,
/// at most 4 MiB), each home put beneath `radice` (a home that would lead out of it is left
/// out); without, the system's user database. Empty when it cannot be read.
std::vector<UtenteDiSistema> utentiDelSistema(const std::optional<std::filesystem::path>& radice);

/// The uid of the user logged in at the console: with `radice`, the owner of
/// `radice/dev/console` (a plain file there, never through a link); without, the active
/// session of the first seat. None when nobody is: root or nobody at the console, or nothing
/// can be read.
std::optional<unsigned> uidConsole(const std::optional<std::filesystem::path>& radice);

/// A user's home opened for root: `fd` open on it, or invalid with `motivo` (Italian) saying
/// why the home is not to be acted in.
struct CasaAperta {
    Descrittore fd;
    std::string motivo;
};

/// Opens the absolute home `casa` from "/" one folder at a time, no link followed, and checks
/// each folder on the descriptor it opened: every folder above the home is root's and
/// writable by nobody else (a sticky one only for a next folder of root's), so that no user
/// can put something else at that path while root works there; the home is a folder of
/// `uid`'s. A path with "." or ".." is refused.
CasaAperta apriCasa(const std::filesystem::path& casa, unsigned uid);

/// Opens the absolute folder `cartella` of root's from "/" the same way, making the folders
/// that are missing (mode 0755), for what root writes on the machine (its log): every folder
/// on the way, and the folder itself, only root may change. The folder, or why not.
Risultato<Descrittore> apriCartellaDiRoot(const std::filesystem::path& cartella);

/// Which file a descriptor is open on: its device and inode.
struct FileAperto {
    std::uint64_t dispositivo = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileAperto&) const = default;
};
std::optional<FileAperto> fileDi(int fd);

/// Whether `a` and `b` are open on the same file (device and inode).
bool stessoFile(int a, int b);

/// Whether the program runs with root's rights (effective uid 0).
bool eAmministratore();

/// The real uid of the program.
unsigned uidReale();

/// The owner of what `percorso` names (a link itself, not followed); none when unreadable.
std::optional<unsigned> proprietarioDi(const std::filesystem::path& percorso);

}  // namespace piattaforma
