#include "inspection/controllo.h"

namespace inspection {

std::vector<records::Elemento> Controllo::cercaLibreria() const { return {}; }

}  // namespace inspection
