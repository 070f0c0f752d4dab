#pragma once
// Where the Docker client is and which daemon it talks to: shared by the server detection
// and the server removal.

#include <filesystem>
#include <optional>
#include <string>

#include "support/strumenti.h"

namespace inspection {

/// The first executable Docker client among `strumenti.docker`, in their order (a link
/// counts by its target); none when none is.
std::optional<std::string> trovaDocker(const support::Strumenti& strumenti);

/// "unix://" + the path of ".docker/run/docker.sock" inside `casa`, whatever `casa` holds.
std::string socketDocker(const std::filesystem::path& casa);

}  // namespace inspection
