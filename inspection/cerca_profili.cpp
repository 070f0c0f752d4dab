#include "inspection/controllo.h"
#include "inspection/righe_strumenti.h"
#include "support/lancia.h"

namespace inspection {

std::vector<std::string> Controllo::cercaProfili() const {
    // The exit code says nothing useful: whatever was printed is read.
    const auto elenco = support::lancia(strumenti_.profiles, {"list"}, 10);
    return profiliTavelo(elenco.uscita);
}

}  // namespace inspection
