/*
 * Decides by arithmetic on rectangles whether a saved frame can be reopened as it is. One screen
 * alone must show enough of its title bar; failing that, the first screen of the list receives it,
 * so the caller's order matters.
 */
#include "platform/finestra/cornice.h"

#include <algorithm>

namespace piattaforma {
namespace {

constexpr int altezzaTitolo = 40;
constexpr int larghezzaPresa = 100;  // enough title bar to take hold of and drag

// On a screen 1920 wide at x 0, a frame 760 wide at x 1850 shows 1920 - 1850 = 70 pixels and
// fails; at x 1820 it shows 100 and passes.
bool titoloVisibile(const Cornice& r, const Cornice& schermo) {
    const int alto = std::min(altezzaTitolo, r.altezza);
    const int sinistra = std::max(r.x, schermo.x);
    const int destra = std::min(r.x + r.larghezza, schermo.x + schermo.larghezza);
    const int sopra = std::max(r.y, schermo.y);
    const int sotto = std::min(r.y + alto, schermo.y + schermo.altezza);
    return destra - sinistra >= std::min(larghezzaPresa, r.larghezza) && sotto - sopra >= alto;
}

}  // namespace

Cornice corniceInVista(const Cornice& salvata, const std::vector<Cornice>& schermi,
                       const Cornice& minimo) {
    if (schermi.empty()) return salvata;
    for (const auto& schermo : schermi)
        if (titoloVisibile(salvata, schermo)) return salvata;
    const Cornice& schermo = schermi.front();
    Cornice r;
    // The outer max lets the minimum win: with a minimum of 560 and a screen of 500, a saved 760
    // becomes 560.
    r.larghezza = std::max(minimo.larghezza, std::min(salvata.larghezza, schermo.larghezza));
    r.altezza = std::max(minimo.altezza, std::min(salvata.altezza, schermo.altezza));
    // A screen smaller than the minimum gets the window at its top left corner.
    r.x = schermo.x + std::max(0, (schermo.larghezza - r.larghezza) / 2);
    r.y = schermo.y + std::max(0, (schermo.altezza - r.altezza) / 2);
    return r;
}

}  // namespace piattaforma
