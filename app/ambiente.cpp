/*
 * Settles which home and application folders a run works on. A non-empty test value replaces the
 * user's home and leaves /Applications out, while an empty one counts as unset.
 */
#include "app/ambiente.h"

#include <cstdlib>

#include "platform/sistema.h"

namespace app {
namespace fs = std::filesystem;

Ambiente Ambiente::daVariabile(const char* casaProva, const fs::path& casaUtente) {
    if (casaProva && casaProva[0] != '\0') {
        std::error_code errore;
        fs::path casa = fs::absolute(casaProva, errore);
        // Making the path absolute can fail, and the value is then kept as it was given.
        if (errore) casa = casaProva;
        return {casa, {casa / "Applications"}, true};
    }
    return {casaUtente, {"/Applications", casaUtente / "Applications"}, false};
}

Ambiente Ambiente::corrente() {
    static const Ambiente valore = [] {
        const char* casaProva = std::getenv("TAVELO_DISINSTALLA_CASA");
        const bool inProva = casaProva && casaProva[0] != '\0';
        return daVariabile(casaProva, inProva ? fs::path() : piattaforma::cartellaCasa());
    }();
    return valore;
}

}  // namespace app
