#pragma once
// Reading a whole input file without ever blocking on it: a fifo, a device or a folder put
// where a file is expected is refused on the opened descriptor, never waited on.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/descrittore.h"
#include "platform/risultato.h"

namespace piattaforma {

/// Whether the last component of a path may be a symbolic link to what is read.
enum class Collegamento { segui, rifiuta };

/// The whole content of the regular file at `percorso`, opened without blocking and checked
/// on the descriptor itself, so that a name swapped after any earlier check cannot make it
/// read something else. None when it cannot be opened, is not a regular file once open (a
/// fifo, a socket, a device, a folder), is a link and `collegamento` refuses links, is larger
/// than `massimo` bytes, or a read fails.
std::optional<std::string> leggiFileRegolare(const std::filesystem::path& percorso,
                                             std::size_t massimo,
                                             Collegamento collegamento = Collegamento::segui);

/// The same for the file `relativo` beneath the held folder `base`, reached without any link
/// on the way (the file itself included) and without leaving `base`'s mount. The failing
/// call otherwise (ELOOP for a link, EXDEV for another mount, EINVAL for another kind of
/// file, EFBIG for one too large).
Risultato<std::string> leggiFileRegolareSotto(int base, const std::filesystem::path& relativo,
                                              std::size_t massimo);

/// The first `massimo` bytes (all of it when shorter) of the regular file at `percorso`, as
/// the user named it (links followed), opened without blocking and checked on its
/// descriptor: for a file another program is writing, read as far as it has got.
Risultato<std::string> leggiInizioFile(const std::filesystem::path& percorso, std::size_t massimo);

/// Whether the file at `percorso` (links followed) opens for reading, never waiting on it.
bool apribileInLettura(const std::filesystem::path& percorso);

/// Opens the regular file at `percorso` for reading only, never through a link as its last
/// component, never waiting, never becoming the terminal; its kind is seen before it is
/// opened at all (opening a fifo releases a writer waiting on it, opening a device may act
/// on it). Its access time is left as it was where the system allows (the owner, or a
/// privileged process). The failing call otherwise (EINVAL for another kind of file).
Risultato<Descrittore> apriFileRegolare(const char* percorso);

}  // namespace piattaforma
