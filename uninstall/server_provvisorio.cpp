// Stand-in for the server removal until its own file lands: removes nothing.
#include "uninstall/disinstallazione.h"

namespace uninstall {

void Disinstallazione::disinstallaServer(bool, const records::Avanzamento&) {}

std::optional<std::string> Disinstallazione::estrai(std::string_view, std::string_view,
                                                    std::string_view) {
    return std::nullopt;
}

}  // namespace uninstall
