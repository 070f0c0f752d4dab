#include "inspection/controllo.h"

namespace inspection {

std::vector<records::StatoCoda> Controllo::leggiCode(const records::Avanzamento&) const {
    return {};
}

}  // namespace inspection
