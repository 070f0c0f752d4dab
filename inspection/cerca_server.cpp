#include "inspection/controllo.h"

namespace inspection {

records::StatoServer Controllo::cercaServer() const { return {}; }

std::optional<std::string> Controllo::trovaDocker(const support::Strumenti&) { return std::nullopt; }

std::string Controllo::socketDocker(const std::filesystem::path& casa) {
    return "unix://" + (casa / ".docker" / "run" / "docker.sock").string();
}

}  // namespace inspection
