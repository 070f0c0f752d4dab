/*
 * Runs the platform's tree copy between two opened parent folders and counts, through a callback,
 * the entries it reports as left out.
 */
#include "tests/uninstall/aiuti.h"

#include <fcntl.h>

#include "platform/albero.h"
#include "platform/descrittore.h"

namespace prova {
namespace fs = std::filesystem;

std::int64_t copiaComeLaCopiaDiSicurezza(const std::filesystem::path& da,
                                         const std::filesystem::path& a) {
    const auto sopra = piattaforma::apri(da.parent_path(), O_PATH | O_DIRECTORY);
    const auto in = piattaforma::apri(a.parent_path(), O_PATH | O_DIRECTORY);
    std::int64_t mancanti = 0;
    const piattaforma::OsservaCopia osserva{{}, [&](piattaforma::Mancanza) { ++mancanti; }, {}};
    // Returning -1 keeps a copy that failed, or a parent that did not open, apart from 0 entries
    // left out.
    if (!sopra || !in ||
        !piattaforma::copiaAlbero(sopra->fd(), da.filename(), in->fd(), a.filename(), osserva))
        return -1;
    return mancanti;
}

}  // namespace prova
