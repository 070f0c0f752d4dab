#pragma once
// The entries a restore acts on, each named by a held folder and one name in it: identities
// read from the entry itself, renames that never replace, trees compared and removed without
// following a link or leaving their mount (trees are copied by platform/copia.h's engine).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/descrittore.h"
#include "platform/identita.h"

namespace piattaforma {

/// A descriptor (O_PATH) of the entry `nome` of the held folder, the entry itself when it is
/// a link. `nome` must be one component. Empty with errno set (ENOENT when nothing is there).
Descrittore apriVoce(int cartella, const std::string& nome);

/// Holds (O_PATH) the folder `percorso` as the user named it, for the roots a restore starts
/// from: links above it are followed, the folder itself may not be a link. Empty on failure.
Descrittore tieniCartella(const std::filesystem::path& percorso);

/// The names in the held folder ("." and ".." left out), sorted; empty when it cannot be read.
std::vector<std::string> nomiIn(int cartella);

/// Whether something (a dangling link included) is at `nome` in the held folder; none when
/// that cannot be told (errno other than ENOENT).
std::optional<bool> occupato(int cartella, const std::string& nome);

/// Renames `da` in folder `daCartella` to `a` in folder `aCartella` only when `a` is free, in
/// one step. The system's error (EEXIST when taken, EXDEV across mounts), none on success.
std::error_code rinominaTra(int daCartella, const std::string& da, int aCartella,
                            const std::string& a);

/// Removes the file `nome` of the held folder (not a folder); false on failure.
bool togliFile(int cartella, const std::string& nome);

/// Opens (O_PATH) the folder `relativo` beneath `base`, never through a link or above `base`;
/// with `Creazione::mancanti` the missing folders are made on the way (mode `modo` less the
/// umask). An empty `relativo` is `base` itself. Empty on failure with errno set.
enum class Creazione { nessuna, mancanti };
Descrittore apriCartellaSotto(int base, const std::filesystem::path& relativo,
                              Creazione creazione = Creazione::nessuna, mode_t modo = 0755);

/// How two trees' plain files are compared: their bytes read, or (for a copy whose files were
/// each compared as written, see `OsservaCopia::confronta`) their length and modification time
/// only, which the copy carries from its source and any later write to the source changes.
enum class Contenuti { letti, giaConfrontati };

/// The entries `a` and `b` hold the same tree: the same names, types and permission bits,
/// files with the same content as `contenuti` tells, links with the same target. False when
/// anything differs or cannot be read.
bool stessoAlbero(int cartellaA, const std::string& a, int cartellaB, const std::string& b,
                  Contenuti contenuti = Contenuti::letti);

/// Removes the entry `nome` of the held folder with all its content, never following a link
/// and never entering a folder on a mount other than the held folder's (a bind mount of the
/// same file system included); false when anything could not be removed.
bool rimuoviAlbero(int cartella, const std::string& nome);

/// A folder made new as `nome` in the held folder, on that folder's mount, holding a mark
/// with the text `testo` (on disk before it returns), by which a later run tells it for
/// its own. Held (O_PATH); empty on failure with errno set (EEXIST when `nome` is taken).
Descrittore creaCartellaSegnata(int cartella, const std::string& nome, const std::string& testo);

/// The one entry besides its mark that a folder of `creaCartellaSegnata` may hold: the copy
/// being made in it.
inline constexpr const char* nomeCopiaSegnata = "copia";

/// What was at `nome` for `togliCartellaSegnata`: nothing, a folder of ours now removed, an
/// entry not shown to be ours (left as it is), or one of ours not wholly removed.
enum class Lasciato { nessuno, tolto, altrui, nonTolto };

/// Removes `nome` of the held folder only when `creaCartellaSegnata` made it with the same
/// `testo`: a folder (not a link) on the held folder's own mount holding nothing but a mark
/// with exactly `testo` and `nomeCopiaSegnata`, or that is empty (made, its mark not yet in).
/// It is emptied through the folder checked, never entering another mount, and removed by
/// name only once empty.
Lasciato togliCartellaSegnata(int cartella, const std::string& nome, const std::string& testo);

/// A folder of this program's own for the files an outside tool reads or writes: made new,
/// mode 0700, in `$TMPDIR` when that names a folder, else in /tmp, and held by a descriptor;
/// checked to be a folder of this user with no access for others. Removed with what it holds
/// when the value goes. Empty when none could be made (nothing throws).
class CartellaPrivata {
  public:
    CartellaPrivata() = default;
    explicit CartellaPrivata(const std::string& prefisso);
    ~CartellaPrivata();
    CartellaPrivata(CartellaPrivata&&) = default;
    CartellaPrivata& operator=(CartellaPrivata&&) = delete;

    explicit operator bool() const { return static_cast<bool>(cartella_); }
    int fd() const { return cartella_.fd(); }
    /// The path an outside tool is given for the entry `nome` inside it.
    std::filesystem::path percorso(const std::string& nome) const { return percorso_ / nome; }
    /// The content of the regular file `nome` inside it (never a link), at most `massimo`
    /// bytes; none otherwise.
    std::optional<std::string> leggi(const std::string& nome, std::size_t massimo) const;

  private:
    Descrittore sopra_;
    Descrittore cartella_;
    std::string nome_;
    std::filesystem::path percorso_;
};

/// A name for a new hidden entry, ".PREFISSO-" + 16 random hexadecimal digits.
std::string nomeNascosto(const std::string& prefisso);

}  // namespace piattaforma
