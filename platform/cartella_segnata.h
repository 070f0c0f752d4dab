#pragma once
// A folder this program makes for a copy in progress, marked so that a later run tells it
// for its own and removes it, and nothing that is not shown to be its own.

#include <string>

#include "platform/descrittore.h"

namespace piattaforma {

/// A folder made new as `nome` in the held folder, on that folder's mount, holding a mark
/// with the text `testo` (on disk before it returns), by which a later run tells it for
/// its own. Held (O_PATH), or the failing call (EEXIST when `nome` is taken).
Risultato<Descrittore> creaCartellaSegnata(int cartella, const std::string& nome,
                                           const std::string& testo);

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

}  // namespace piattaforma
