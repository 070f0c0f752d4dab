#include "inspection/controllo.h"

namespace inspection {

std::vector<records::Elemento> Controllo::cercaApp() { return {}; }

}  // namespace inspection
