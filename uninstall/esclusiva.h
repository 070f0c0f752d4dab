#pragma once
// One uninstallation at a time on a home: two runs on the same files would each take what the
// other moved for a failure.

#include <filesystem>
#include <string>

#include "platform/descrittore.h"

namespace uninstall {

/// The right of one run to change a home, held as an exclusive lock on the home folder itself:
/// nothing is written for it, and the system lets it go when the process ends, however it
/// ends. The lock belongs to the open folder, not to the process: a second taking in the same
/// process is refused too.
struct Esclusiva {
    enum class Stato {
        presa,     ///< held while this value lives
        occupata,  ///< another run holds it
        mancante,  ///< the home could not be opened or locked; `errore` says why
    };
    Stato stato = Stato::mancante;
    int errore = 0;                 ///< errno when `mancante`
    piattaforma::Descrittore casa;  ///< the home, open while `presa`
};

/// Tries once, never waiting, to take the right for the home `casa` (links followed, as the
/// home is named by the user).
Esclusiva prendiEsclusiva(const std::filesystem::path& casa);

/// What a run that found the right taken says to the person: another uninstallation is going
/// on in `casa`, nothing was done, wait and try again.
std::string avvisoOccupata(const std::filesystem::path& casa);

}  // namespace uninstall
