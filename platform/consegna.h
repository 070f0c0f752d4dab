#pragma once
// What root made in a user's home is given to that user, as if the user had made it; and
// whether root may read a folder there at all.

#include <filesystem>

namespace piattaforma {

/// Gives `uid`:`gid` the entry `relativo` of the held home `casa` (reached beneath it, no
/// link followed, no other mount) and, with `ricorsivo`, everything below it, each entry only
/// when it belongs to root: what the user already owns stays as it is. A file with more than
/// one name is never given (another name could be anywhere), and each entry is checked and
/// given on its own descriptor, so that an entry swapped meanwhile is not the one changed.
/// Gives up quietly where something cannot be read.
void consegna(int casa, const std::filesystem::path& relativo, unsigned uid, unsigned gid,
              bool ricorsivo);

/// The same for the entry held by `fd` (opened on it, never through a link), not recursive:
/// for an entry checked on that descriptor, so that the one given is the one checked.
void consegnaTenuta(int fd, unsigned uid, unsigned gid);

/// Whether the folder `relativo` of the held home `casa` can be listed by this process (a
/// missing one can: there is nothing to keep from it). False when opening or reading it is
/// refused (on a Mac: the folder of a sandboxed app without Full Disk Access).
bool elencabile(int casa, const std::filesystem::path& relativo);

}  // namespace piattaforma
