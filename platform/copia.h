#pragma once
// Copies of single entries as `cp -a` makes them: contents through the kernel's copy offload,
// mode, owner (where allowed) and times kept; a link copied as the link.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace piattaforma {

/// Copies one entry that is not a folder to `a`, which must not exist (never replaced).
/// A plain file's bytes go by reflink or `copy_file_range` where the file systems allow, else
/// by reads and writes; a fifo or socket is made anew; a link is copied as the link. Mode,
/// owner (when allowed) and times follow. On failure nothing is left at `a`. Gives the
/// source's allocated size (0 for anything but a plain file), none on failure.
std::optional<std::int64_t> copiaVoce(const std::filesystem::path& da,
                                      const std::filesystem::path& a);

/// Gives folder `a` the mode, owner (when allowed) and times of folder `da`; false on failure.
/// Done after its content is copied, as a read-only folder could not be filled afterwards.
bool copiaAttributiCartella(const std::filesystem::path& da, const std::filesystem::path& a);

/// Renames `da` to `a` only when nothing is at `a`, in one step: two callers can never both
/// take the same name. The error of the system (EEXIST when `a` is taken, EXDEV across file
/// systems), none on success.
std::error_code rinominaSenzaSostituire(const std::filesystem::path& da,
                                        const std::filesystem::path& a);

}  // namespace piattaforma
