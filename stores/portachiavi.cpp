#include "stores/portachiavi.h"

namespace stores::Portachiavi {

std::vector<VocePortachiavi> vociTavelo() { return {}; }

}  // namespace stores::Portachiavi
