#pragma once
// Space occupied on disk: allocated blocks, never following a symbolic link.

#include <cstdint>
#include <filesystem>

namespace piattaforma {

/// The allocated size of one entry itself (a link is measured as the link); 0 when it
/// cannot be read.
std::int64_t dimensioneAllocata(const std::filesystem::path& voce);

/// The allocated size of every entry below the folder, at every depth, links met as entries
/// of their own and never followed; folders add nothing, the folder itself is not counted.
/// Unreadable subfolders are passed over, and so is every folder on another mount than the
/// folder's own (a mount point below it, a bind mount of the same file system included); 0
/// when the folder cannot be opened or is itself a symbolic link. Uses several
/// threads for large trees; memory grows with the number of folders waiting, not of files.
std::int64_t dimensioneAlbero(const std::filesystem::path& cartella);

}  // namespace piattaforma
