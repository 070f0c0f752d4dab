#pragma once
// One entry of a held folder, named by that folder and one name in it: opened without
// following it, its link read, renamed without replacing anything, its bytes compared.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/descrittore.h"
#include "platform/risultato.h"

namespace piattaforma {

/// Opens the entry `nome` of the held folder with open(2) `flag`, never following it when it
/// is a link; an interrupted open is tried again. The failing "openat" otherwise.
Risultato<Descrittore> apriIn(int cartella, const std::string& nome, int flag);

/// A descriptor (O_PATH) of the entry `nome` of the held folder, the entry itself when it is
/// a link. `nome` must be one component. The failing call otherwise (ENOENT when nothing is
/// there).
Risultato<Descrittore> apriVoce(int cartella, const std::string& nome);

/// Whether something (a dangling link included) is at `nome` in the held folder; none when
/// that cannot be told (errno other than ENOENT).
std::optional<bool> occupato(int cartella, const std::string& nome);

/// Removes the file `nome` of the held folder (not a folder); false on failure.
bool togliFile(int cartella, const std::string& nome);

/// The target of the link `nome` of the held folder ("" with a descriptor of the link itself),
/// as it reads now: read again into a larger buffer while it fills the one given, so that a
/// link grown since `misura` (its length as last seen) is read whole.
Risultato<std::string> leggiLink(int cartella, const std::string& nome, std::size_t misura = 0);

/// Renames `da` in the held folder `daCartella` to `a` in the held folder `aCartella` only
/// when nothing is at `a`, in one step: two callers can never both take the same name; neither
/// name is followed. Where the file system lacks the flag for it, an entry that is not a
/// folder is linked under the new name (as exclusive) and its old name removed, and a folder
/// first takes the new name as an empty folder of ours that only that rename may replace. The
/// system's error (EEXIST when `a` is taken, EXDEV across mounts), none on success.
std::error_code rinominaSenzaSostituire(int daCartella, const std::string& da, int aCartella,
                                        const std::string& a);

/// The same within one held folder.
inline std::error_code rinominaSenzaSostituire(int cartella, const std::string& da,
                                               const std::string& a) {
    return rinominaSenzaSostituire(cartella, da, cartella, a);
}

/// The same for two paths, each looked up in the folder its path names.
std::error_code rinominaSenzaSostituire(const std::filesystem::path& da,
                                        const std::filesystem::path& a);

/// Whether the files open as `a` and `b` hold the same bytes, each read from its start to its
/// end (holes read as zeros, as a reader of either sees them); an interrupted or short read is
/// read on. `dimensione`, the length last seen, only sizes the reads. False when either cannot
/// be read.
bool stessiByte(int a, int b, std::int64_t dimensione);

/// A name for a new hidden entry, ".PREFISSO-" + 16 random hexadecimal digits.
std::string nomeNascosto(const std::string& prefisso);

}  // namespace piattaforma
