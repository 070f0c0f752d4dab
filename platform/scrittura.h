#pragma once
// Writing files beneath a held folder: a whole new file on disk before it is called written,
// appends that never leave half a line, and the renames and removals around them.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/descrittore.h"
#include "platform/risultato.h"

namespace piattaforma {

/// Writes all of `testo` to the descriptor, going on after interruptions and short writes;
/// false when the descriptor refuses the rest.
bool scriviTutto(int fd, std::string_view testo);

/// Whom a file belongs to: for what root makes in a user's home, that user's from the start,
/// so that nothing of root's is ever given away by its name afterwards.
struct Proprietario {
    unsigned uid = 0;
    unsigned gid = 0;
};

/// Gives the entry held by `fd` to `proprietario`.
Risultato<void> daiA(int fd, const Proprietario& proprietario);

/// How a whole new file appears under its name: made under it and then filled (a kill on the
/// way leaves it part written), or filled unnamed and only then linked in, whole or not at
/// all (as made under its name where the file system has no unnamed files).
enum class Comparsa { subito, intera };

/// Whether the writer closes the file it wrote (checking what close reports) or gives it to
/// the caller, open for appends.
enum class Dopo { chiudi, tieniAperto };

/// Writes `testo` as the new file `nome` of the held folder `cartella`: never replacing an
/// entry (EEXIST when `nome` is taken, a link included), with exactly the mode `modo` whatever
/// the umask, all of it on disk (fsync) and, with `Dopo::chiudi`, closed with its close
/// result checked. On any failure nothing it made is left. The file open with
/// `Dopo::tieniAperto`, an empty descriptor with `Dopo::chiudi`; the failing call otherwise.
Risultato<Descrittore> scriviFileNuovo(int cartella, const std::string& nome,
                                       std::string_view testo, mode_t modo,
                                       Comparsa comparsa = Comparsa::subito,
                                       Dopo dopo = Dopo::chiudi,
                                       std::optional<Proprietario> proprietario = std::nullopt);

/// Whether the entry `nome` of the held folder is a file as `scriviFileNuovo` makes it with
/// `modo`: a regular file (not a link) of this process's user, with one link and exactly
/// that mode. A file someone else made, or linked elsewhere, is not one.
bool fileComeScritto(int cartella, const std::string& nome, mode_t modo);

/// Opens the new, empty file `nome` of the held folder for writing, never replacing an entry
/// and never through a link; mode `modo` less the umask.
Risultato<Descrittore> apriFileNuovo(int cartella, const std::string& nome, mode_t modo);

/// Appends all of `testo` at `lunghezza`, the end of the last whole piece of the open file,
/// on disk (fdatasync) before it returns, and moves `lunghezza` past it; a write cut short is
/// taken back to `lunghezza`, so that the next append never follows half of this one.
Risultato<void> aggiungiInFondo(int fd, off_t& lunghezza, std::string_view testo);

/// The held folder's entries (a name just made, one just removed) on disk too.
Risultato<void> sincronizzaCartella(int cartella);

/// Renames the entry `da` of the held folder `cartella` to `a`, replacing what `a` is: for a
/// file of this program's own that a new version takes the place of.
Risultato<void> rinominaSostituendo(int cartella, const std::string& da, const std::string& a);

/// Removes the file (not a folder) `nome` of the held folder.
Risultato<void> togliFileNellaCartella(int cartella, const std::string& nome);

/// Makes the folder `nome` in the held folder with mode `modo` less the umask (EEXIST when
/// the name is taken).
Risultato<void> creaCartellaIn(int cartella, const std::string& nome, mode_t modo);

}  // namespace piattaforma
