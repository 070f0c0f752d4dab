#pragma once

#include <functional>
#include <optional>
#include <string>

namespace records {

/// The progress callback of the drivers: a phase text and a fraction between 0 and 1, or none.
using Avanzamento = std::function<void(const std::string& fase, std::optional<double> frazione)>;

}  // namespace records
