#pragma once
// File-system helpers: every failure gives a neutral result (false, an empty list, 0).

#include <cstdint>
#include <filesystem>
#include <vector>

namespace piattaforma {
class Camminatori;
}

namespace support {

/// Something exists at the path; a link is followed, so a dangling link counts as absent.
bool esiste(const std::filesystem::path& percorso);

/// A folder exists at the path; a link to a folder counts as a folder.
bool eCartella(const std::filesystem::path& percorso);

/// An executable regular file for the current user is there (a link is followed).
bool eEseguibile(const std::filesystem::path& percorso);

/// The folder's own entries (hidden ones included, links as themselves), in the order the
/// file system gives them; empty for a missing path, a file or an unreadable folder.
std::vector<std::filesystem::path> contenuto(const std::filesystem::path& cartella);

/// Bytes the item occupies on disk (allocated blocks). A folder is the sum of every entry
/// below it, nothing followed and no other mount entered; a symbolic link is the link's own size,
/// also when it points to a folder, because the item is the link: what it points to is neither
/// copied nor freed. 0 for a missing path.
std::int64_t peso(const std::filesystem::path& percorso);

/// `peso` of each item, in the order given, the folders walked together on `camminatori`
/// (one pool for a whole run instead of threads started for each item).
std::vector<std::int64_t> pesi(const std::vector<std::filesystem::path>& percorsi,
                               piattaforma::Camminatori& camminatori);

}  // namespace support
