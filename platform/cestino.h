#pragma once
// The Trash of the freedesktop.org specification, which file managers and trash-cli read,
// and the one way the program moves an item.

#include <filesystem>
#include <optional>

namespace piattaforma {

/// Moves `da` to `a` (which must be free; nothing is ever replaced), a link as the link.
/// Across file systems the item is copied whole under a hidden name beside `a`, the copy is
/// compared with the original, given its name, and only then is the original removed; a
/// failed or differing copy is removed again and the original stays. True when the item is
/// at `a` (its original may then still be partly in place if it could not all be removed).
bool sposta(const std::filesystem::path& da, const std::filesystem::path& a);

/// The home trash: `$XDG_DATA_HOME/Trash` when that is absolute, else `~/.local/share/Trash`.
std::filesystem::path cestinoDiCasa();

/// Moves the item into the trash of its file system: `cestinoCasa` when the item lies on the
/// same file system as it, else `$topdir/.Trash/$uid` (when `.Trash` is a sticky folder and
/// no link) or `$topdir/.Trash-$uid`. Writes `info/NAME.trashinfo` first (reserved, never
/// replaced) and then renames the item to `files/NAME`, NAME being the item's name, or it
/// followed by " 2", " 3", … when taken. The new location, or none when the item was not
/// moved (it is then where it was and no entry is left).
std::optional<std::filesystem::path> nelCestino(
    const std::filesystem::path& voce, const std::filesystem::path& cestinoCasa = cestinoDiCasa());

}  // namespace piattaforma
