#pragma once
// Where an item lies: the folder that holds it, opened once, and the item's name in it. Every
// step that acts on an item acts relative to that held folder, never on its path again.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/descrittore.h"
#include "platform/identita.h"

namespace piattaforma {

/// Which links on the way to an item's folder the one open follows.
enum class Collegamenti {
    /// Below `casa`, none (the folder is opened beneath `casa`); elsewhere as named.
    rifiutati,
    /// As named, links followed, kept only when the folder reached lies below the real place
    /// of `casa` (a test home: a link the user made inside it, never one out of it).
    dentroCasa,
    /// As named, links followed (the user's own home: a link on the way is the user's).
    seguiti,
};

/// Why the folder of an item could not be held.
enum class Impedimento {
    nessuno,
    collegamento,  ///< `rifiutati`: a folder on the way is a link
    fuoriCasa,     ///< `dentroCasa`: the item, or the folder its path leads to, is not in `casa`
    fallito,       ///< missing, not a folder, or refused by the system
};

struct Posto {
    Descrittore cartella;  ///< O_PATH, on the folder that holds the item
    std::string nome;      ///< the item's name in it
    Impedimento impedimento = Impedimento::nessuno;
};

/// Opens the folder holding `voce` (absolute, no trailing slash) once, as `collegamenti` says.
Posto apriPosto(const std::filesystem::path& voce, const std::filesystem::path& casa,
                Collegamenti collegamenti);

/// The identity of the item as seen now through `apriPosto`; none when it cannot be held or
/// read. What the check records, so that a later step can tell the entry it acts on is the
/// one the user was shown.
std::optional<IdentitaVoce> identitaVista(const std::filesystem::path& voce,
                                          const std::filesystem::path& casa,
                                          Collegamenti collegamenti);

/// A path naming the item through its held folder itself, for a library that opens files by
/// name (and names others beside it by appending to that name): the folder is never looked
/// up again, whatever is renamed or linked in its place meanwhile. Valid while `posto` holds
/// it; a name that opens nothing when it holds no folder.
std::filesystem::path percorsoTramite(const Posto& posto);

/// Whether `percorso` is a name `percorsoTramite` gave: one that must be opened as it stands
/// and never resolved by its text, which names the folder only as it lay when it was held.
bool nominatoTramite(std::string_view percorso);

/// Where the held folder `fd` lies now, as the kernel names it; none once it was removed
/// (a name that merely ends like the kernel's mark of a removed entry is kept).
std::optional<std::filesystem::path> percorsoDi(int fd);

}  // namespace piattaforma
