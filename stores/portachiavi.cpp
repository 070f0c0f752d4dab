#include "stores/portachiavi.h"

namespace stores::Portachiavi {

std::vector<VocePortachiavi> vociTavelo() { return {}; }

std::optional<std::string> leggi(const std::string&) { return std::nullopt; }

bool cancella(const VocePortachiavi&) { return false; }

}  // namespace stores::Portachiavi
