#pragma once
// Where the window opens: a remembered frame is kept only where the user can see it.

#include <vector>

namespace window {

/// A rectangle on the screen, in pixels; origin at the top left.
struct Riquadro {
    int x = 0;
    int y = 0;
    int larghezza = 0;
    int altezza = 0;
};

/// The frame to open with: `salvato` itself when some screen of `schermi` shows its title bar
/// (its top 40 pixels, over at least 100 pixels of width or its whole width); otherwise the
/// same size, cut to fit the first screen but never below `minimo`, centred on that screen.
/// With no screens, `salvato` unchanged.
Riquadro riquadroInVista(const Riquadro& salvato, const std::vector<Riquadro>& schermi,
                         const Riquadro& minimo);

}  // namespace window
