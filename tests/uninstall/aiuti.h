#pragma once
// Fixtures of the uninstall tests.

#include <cstdint>
#include <filesystem>

namespace prova {

/// Copies the tree `da` to the new entry `a` the way the safety copy does; the number of
/// entries left out.
std::int64_t copiaComeLaCopiaDiSicurezza(const std::filesystem::path& da,
                                         const std::filesystem::path& a);

}  // namespace prova
