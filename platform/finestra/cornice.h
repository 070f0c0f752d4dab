#pragma once
// The window's frame: remembered between runs in a key file under the user's configuration
// folder, group "DisinstallaTavelo", and brought back only where the user can see it, as the
// Mac's window system does by itself.

#include <filesystem>
#include <optional>
#include <vector>

namespace piattaforma {

/// A rectangle on the screen, in pixels; origin at the top left.
struct Cornice {
    int x = 0;
    int y = 0;
    int larghezza = 0;
    int altezza = 0;
    bool operator==(const Cornice&) const = default;
};

/// The key file: $XDG_CONFIG_HOME (default ~/.config)/disinstalla-tavelo/finestra.ini.
std::filesystem::path fileCornice();

/// The frame saved in `file`; none when there is none or it is not whole and positive.
std::optional<Cornice> leggiCornice(const std::filesystem::path& file);

/// Saves the frame in `file`, creating its folder; failures are ignored.
void scriviCornice(const std::filesystem::path& file, const Cornice& cornice);

/// The frame to open with: `salvata` itself when some screen of `schermi` shows its title bar
/// (its top 40 pixels, over at least 100 pixels of width or its whole width); otherwise the
/// same size, cut to fit the first screen but never below `minimo`, centred on that screen.
/// With no screens, `salvata` unchanged.
Cornice corniceInVista(const Cornice& salvata, const std::vector<Cornice>& schermi,
                       const Cornice& minimo);

}  // namespace piattaforma
