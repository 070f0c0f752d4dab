#pragma once
// The user, the machine and the volume: what the system says about where the program runs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace piattaforma {

/// `$HOME` when it is set and absolute, otherwise the password database's entry of the user.
std::filesystem::path cartellaCasa();

/// The machine's name; none when the system gives none.
std::optional<std::string> nomeComputer();

/// The short name of the user running the program; empty when unknown.
std::string nomeUtente();

/// Bytes available to the user on the volume of `cartella`; 0 when it is missing or the
/// query fails.
std::int64_t spazioDisponibile(const std::filesystem::path& cartella);

/// The value of an environment variable, when it is set.
std::optional<std::string> variabile(const char* nome);

}  // namespace piattaforma
