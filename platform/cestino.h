#pragma once
// The Trash of the freedesktop.org specification, which file managers and trash-cli read,
// the test home's own ".Trash", and the one way the program moves an item. Every move acts
// on the folder that holds the item, opened once, and never crosses into another mount.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/identita.h"

namespace piattaforma {

/// Why an item was left where it was.
enum class Motivo {
    nessuno,       ///< moved
    collegamento,  ///< a folder on its path below the home is a symbolic link
    fuoriCasa,     ///< test mode: its path does not lie below the test home
    daFuori,       ///< test mode: it lies on a mount whose data is also seen outside the home
    montaggio,     ///< it is, or holds, a mount point: no rename moves it whole
    cestino,       ///< the Trash is not a folder of its own (a link, a file, another mount)
    fallito,       ///< the system refused, or the copy across file systems failed
    cambiato,      ///< the entry at its place is not the one the check saw
    nonRimesso,    ///< another entry under its name went to the Trash and could not go back
    permessi,      ///< the system did not allow the rename (the item's or a folder's permissions)
};

/// Where an item went, or why it stayed.
struct Spostamento {
    std::optional<std::filesystem::path> arrivo;  ///< present exactly when moved
    Motivo motivo = Motivo::fallito;
    /// `nonRimesso`: where the other entry lies in the Trash.
    std::optional<std::filesystem::path> altroNelCestino;
};

/// Moves `da` to `a` (which must be free; nothing is ever replaced), a link as the link. The
/// item is looked up once in its folder, which is opened as named. An item that is or holds a
/// mount point is refused. Across file systems the item is copied whole under a hidden name
/// beside `a`, never entering another mount, compared with the original, given its name, and
/// only then is the original removed, entry by entry, only what was copied; a failed or
/// differing copy is removed again and the original stays. True when the item is at `a` (its
/// original may then still be partly in place if it could not all be removed).
bool sposta(const std::filesystem::path& da, const std::filesystem::path& a);

/// `nome` cut to at most `massimo` bytes, on a character boundary of UTF-8 (no sequence is
/// split; bytes that are no UTF-8 count as characters of their own). `nome` itself when it fits.
std::string accorciaNome(const std::string& nome, std::size_t massimo);

/// Whether `nelCestino` is a name a move to the Trash gives an entry called `nome`: in a
/// real trash `nome` (cut to fit) alone or with " N" (N from 2), in a test home's `.Trash`
/// `nome` (cut to fit) with " " and 6 upper-case hexadecimal digits.
bool nomeDatoDalCestino(const std::string& nelCestino, const std::string& nome, bool prova);

/// The home trash: `$XDG_DATA_HOME/Trash` when that is absolute, else `~/.local/share/Trash`.
std::filesystem::path cestinoDiCasa();

/// Moves the item into the trash of its file system: `cestinoCasa` when the item lies on the
/// same file system as it, else `$topdir/.Trash/$uid` (when `.Trash` is a sticky folder and
/// no link) or `$topdir/.Trash-$uid`, `$topdir` being the root of the item's mount. Every
/// trash folder is held open once made, never through a link. Writes `info/NAME.trashinfo`
/// first (reserved, never replaced) and then renames the item to `files/NAME`, NAME being the
/// item's name (shortened so that NAME.trashinfo fits a directory entry), or it followed by
/// " 2", " 3", … when taken. Given `vista`, the identity the check recorded, the item's
/// folder is opened once as named (a link the user made on the way is followed at that open)
/// and the entry there is moved only when it is still that one (else `cambiato`, left
/// alone); without it, a folder below `casa` is opened beneath `casa` with links refused, and
/// one elsewhere as named. Moved only when nothing is left under the item's name in that
/// folder afterwards; an item refused is where it was, no entry left.
Spostamento spostaNelCestino(const std::filesystem::path& voce, const std::filesystem::path& casa,
                             const std::filesystem::path& cestinoCasa = cestinoDiCasa(),
                             const std::optional<IdentitaVoce>& vista = std::nullopt);

/// `spostaNelCestino` with no home: the new location, or none when the item was not moved.
std::optional<std::filesystem::path> nelCestino(
    const std::filesystem::path& voce, const std::filesystem::path& cestinoCasa = cestinoDiCasa());

/// Test mode: moves `voce`, which must lie below `casa`, into `casa/.Trash` (made when
/// missing; a real folder of the home, on its mount) as its name, a space and `suffisso()`,
/// the name shortened so that all of it fits a directory entry; a taken name draws a new
/// suffix. Given `vista`, the item's folder is opened once as named, kept only when it lies
/// in the home (a link the user made inside the home is followed, never one out of it), and
/// the entry there is moved only when it is still the one the check saw (else `cambiato`);
/// without it, the folder is opened beneath `casa` with links refused. The item is looked up
/// there once; an item on another mount is moved only when that mount is seen nowhere but
/// below the home (a file system mounted only there), never one whose data lives elsewhere.
/// Moved only when nothing is left under the item's name in its folder afterwards.
Spostamento nelCestinoDiProva(const std::filesystem::path& casa, const std::filesystem::path& voce,
                              const std::function<std::string()>& suffisso,
                              const std::optional<IdentitaVoce>& vista = std::nullopt);

/// Whether the held folder `cartella` lies on the mount of the held home `casa`, or on a
/// mount seen nowhere but below it: the mounts a test home's items are moved from, and the
/// only ones they are put back onto. False when it cannot be told.
bool suMontaggioDellaCasa(int casa, int cartella);

}  // namespace piattaforma
