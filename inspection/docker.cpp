#include "inspection/docker.h"

#include "support/file.h"

namespace inspection {

std::optional<std::string> trovaDocker(const support::Strumenti& strumenti) {
    for (const auto& candidato : strumenti.docker)
        if (support::eEseguibile(candidato)) return candidato;
    return std::nullopt;
}

std::string socketDocker(const std::filesystem::path& casa) {
    return "unix://" + (casa / ".docker" / "run" / "docker.sock").string();
}

}  // namespace inspection
