#pragma once
// Whole trees, each named by a held folder and one name in it, walked by held descriptors:
// never by a second lookup of a name, never through a link, never onto another mount.
// Copies (copia_albero.cpp) are made as `cp -a` makes them: data extents through the kernel's
// copy offload (holes stay holes), mode, owner (where allowed) and times kept, a link copied
// as the link. Trees are also compared and removed (albero.cpp).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/identita.h"

namespace piattaforma {

/// Copies one entry that is not a folder to `a`, which must not exist (never replaced).
/// A plain file's data go by reflink or `copy_file_range` where the file systems allow, else
/// by reads and writes, extent by extent so that holes stay holes; a fifo or socket is made
/// anew; a link is copied as the link. Mode, owner (when allowed) and times follow. On failure
/// nothing is left at `a`. Given `attesa`, only an entry with that device and inode is
/// copied (a plain file is then read from the very inode). Gives the source's allocated size
/// (0 for anything but a plain file), none on failure.
std::optional<std::int64_t> copiaVoce(const std::filesystem::path& da,
                                      const std::filesystem::path& a,
                                      const std::optional<Identita>& attesa = std::nullopt);

/// Why an entry is missing from a copy.
enum class Mancanza {
    illeggibile,     ///< it, or the folder holding it, could not be read or made
    senzaSpazio,     ///< the destination had no more space (or quota)
    altroMontaggio,  ///< it lies on another mount (a bind mount included): never descended
    cambiato,        ///< a plain file whose copy, read back, differs from it: it changed meanwhile
    altraVoce,       ///< the tree's top is not the entry the caller expected
};

/// What a tree copy tells as it goes, and how it is asked to stop. Each member may be empty.
/// Called on the thread that called `copiaAlbero`, in walk order, whichever thread copied.
struct OsservaCopia {
    std::function<void(std::int64_t)> copiato;  ///< allocated size of each plain file copied
    std::function<void(Mancanza)> mancante;     ///< once for each entry left out
    std::function<bool()> fermati;              ///< asked before each entry: true ends the walk
    /// Each plain file written without a name and named only once whole (true), or under its
    /// name from the start: for a tree that is itself made under a hidden name and renamed
    /// into place only once whole and compared, where a file cut short is never seen.
    bool fileAnonimi = true;
    /// Each plain file, once written, read back and compared with its source (both still in
    /// the page cache), on the thread that copied it: one that differs is removed and told as
    /// `Mancanza::cambiato`. What a tree's later comparison need not read again.
    bool confronta = false;
    /// The source's device and inode of each entry copied (a folder once its content is), for
    /// a caller that afterwards removes from the source only what was copied.
    std::function<void(const Identita&)> preso;
};

/// Copies the entry `nome` of the held folder `da`, with all it holds, as the new entry
/// `nomeCopia` of the held folder `in`, as `copiaVoce` does for each entry; nothing is
/// followed and no name is looked up twice (each folder is opened without following links
/// and walked by its descriptor). Entries on another mount than `nome` itself, and the
/// folder `esclusa` (the copy's own), are left out. Once the destination is full, what
/// remains is only counted. A folder that cannot be read or made is left out, its content
/// unseen. Folders get their attributes after their content. Plain files are copied by a few
/// helper threads (none on one core), a bounded number in flight, while the calling thread
/// walks and retires each entry in walk order: what is told, copied and left out is what a
/// copy one entry at a time would give, a full destination included. A stop ends the walk;
/// files already handed out are finished and told. False when `osserva.fermati` stopped the
/// walk, true otherwise. Given `attesa`, the tree is copied only when `nome` is that entry
/// (else it is left out as `altraVoce`), and then from that very inode.
bool copiaAlbero(int da, const std::string& nome, int in, const std::string& nomeCopia,
                 const OsservaCopia& osserva, std::optional<Identita> esclusa = std::nullopt,
                 std::optional<Identita> attesa = std::nullopt);

/// How two trees' plain files are compared: their bytes read, or (for a copy whose files were
/// each compared as written, see `OsservaCopia::confronta`) their length and modification time
/// only, which the copy carries from its source and any later write to the source changes.
enum class Contenuti { letti, giaConfrontati };

/// The entries `a` and `b` hold the same tree: the same names, types and permission bits,
/// files with the same content as `contenuti` tells, links with the same target, fifos (any
/// other special file counts as a difference: a copy cannot carry it). Each tree is read on
/// the mount of its top entry only. False when anything differs, lies on another mount or
/// cannot be read.
bool stessoAlbero(int cartellaA, const std::string& a, int cartellaB, const std::string& b,
                  Contenuti contenuti = Contenuti::letti);

/// Removes the entry `nome` of the held folder with all its content, never following a link
/// and never entering a folder on a mount other than the held folder's (a bind mount of the
/// same file system included). Given `soltanto`, only the entries it accepts (by device and
/// inode) are removed or entered: whatever came meanwhile stays. A top entry that is not a
/// folder is first taken aside under a hidden name of its folder and looked at again there,
/// so that one swapped in under its name goes back; below the top, each entry is removed by
/// its name right after it was looked at, through the folder held. True when nothing is left
/// under `nome`; false when anything could not be removed or was left.
bool rimuoviAlbero(int cartella, const std::string& nome,
                   const std::function<bool(const Identita&)>& soltanto = {});

}  // namespace piattaforma
