/*
 * Builds a run's environment from a variable's value: a test home looks for apps only in its own
 * Applications folder, never in the machine's /Applications.
 */
#include "base/ambiente.h"

namespace base {
namespace fs = std::filesystem;

Ambiente Ambiente::daVariabile(const char* casaProva, const fs::path& casaUtente,
                               const fs::path& cartellaCorrente) {
    if (casaProva && casaProva[0] != '\0') {
        const fs::path casa = cartellaCorrente / casaProva;  // an absolute one stays itself
        return {casa, {casa / "Applications"}, Casa::prova};
    }
    return {casaUtente, {"/Applications", casaUtente / "Applications"}, Casa::reale};
}

}  // namespace base
