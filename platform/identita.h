#pragma once
// What an entry is, read from the entry itself and never through a link: enough to tell,
// later, whether the entry under a name is still the one that was seen. Device and inode
// alone are not: a file system hands a freed inode number to the next file made.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace piattaforma {

/// Device and inode alone: to tell the same folder under any name while it is held, or the
/// entries of one walk apart (never an entry seen earlier: see `IdentitaVoce`).
struct Identita {
    std::uint64_t dispositivo = 0;
    std::uint64_t nodo = 0;
    auto operator<=>(const Identita&) const = default;
};

/// The device and inode of what `fd` is open on; none when they cannot be read.
std::optional<Identita> identita(int fd);

enum class TipoVoce { cartella, file, link, altro };

/// The kind's name as records write it: "cartella", "file", "link", "altro".
const char* nomeTipo(TipoVoce tipo);

/// The kind named by `nomeTipo`; `altro` for any other text.
TipoVoce tipoDaNome(const std::string& nome);

struct IdentitaVoce {
    std::uint64_t dispositivo = 0;
    std::uint64_t inode = 0;
    TipoVoce tipo = TipoVoce::altro;
    std::int64_t dimensione = 0;
    std::int64_t modificato = 0;  ///< nanoseconds since the epoch
    /// Birth time in nanoseconds since the epoch, where the file system keeps one.
    std::optional<std::int64_t> nascita;
    /// The inode's generation (ext4, XFS, Btrfs: changes when an inode number is reused),
    /// read only from plain files and folders, where the file system gives it.
    std::optional<std::uint32_t> generazione;
    /// A link's target, as it reads.
    std::optional<std::string> destinazione;

    bool operator==(const IdentitaVoce&) const = default;
};

/// The identity of the entry `nome` (one component) of the held folder, the entry itself
/// when it is a link; none with errno set (ENOENT when nothing is there).
std::optional<IdentitaVoce> identitaVoce(int cartella, const std::string& nome);

/// The identity of what `fd` is open on (O_PATH included); none when it cannot be read.
std::optional<IdentitaVoce> identitaVoce(int fd);

/// Whether `ora` is the entry `prima` was: same device, inode and kind, the same birth time,
/// generation and link target wherever both sides have them, and a birth time or generation
/// `prima` had still readable. Where neither side has a birth time or generation, the size
/// and modification time must match too (a folder changed meanwhile then counts as another:
/// nothing else tells it from a new entry on a reused inode). Says nothing about content.
bool stessaVoce(const IdentitaVoce& prima, const IdentitaVoce& ora);

/// Whether `stessaVoce` rests on something a new file cannot copy (a birth time or a
/// generation on both sides); when false, only device and inode tell it, and a reused
/// inode number would pass.
bool identitaForte(const IdentitaVoce& prima, const IdentitaVoce& ora);

}  // namespace piattaforma
