#pragma once
// The one window: menu, web view, page, close guard and the page's messages.

#include "platform/finestra/vista_gtk.h"
#include "window/finestra.h"

namespace piattaforma {

/// Builds and shows the window for `finestra`, loads the page and connects everything; the
/// window lives until the program ends. The frame it has at the end is saved by
/// `salvaCornice`.
void costruisciFinestra(VistaGtk& vista, window::Finestra& finestra);

/// Saves the window's last frame for the next run.
void salvaCornice();

}  // namespace piattaforma
