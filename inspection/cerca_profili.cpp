#include "inspection/controllo.h"

namespace inspection {

std::vector<std::string> Controllo::cercaProfili() const { return {}; }

}  // namespace inspection
