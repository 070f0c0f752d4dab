#pragma once
// The window's frame, remembered between runs in a key file under the user's configuration
// folder, group "DisinstallaTavelo".

#include <filesystem>
#include <optional>

namespace piattaforma {

struct Cornice {
    int x = 0;
    int y = 0;
    int larghezza = 0;
    int altezza = 0;
};

/// The key file: $XDG_CONFIG_HOME (default ~/.config)/disinstalla-tavelo/finestra.ini.
std::filesystem::path fileCornice();

/// The frame saved in `file`; none when there is none or it is not whole and positive.
std::optional<Cornice> leggiCornice(const std::filesystem::path& file);

/// Saves the frame in `file`, creating its folder; failures are ignored.
void scriviCornice(const std::filesystem::path& file, const Cornice& cornice);

}  // namespace piattaforma
