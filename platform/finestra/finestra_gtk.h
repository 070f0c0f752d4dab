#pragma once
// The one window: menu, web view, page, close guard and the page's messages.

#include <memory>
#include <optional>

#include "platform/finestra/cornice.h"
#include "platform/finestra/vista_gtk.h"
#include "window/vista.h"

namespace piattaforma {

/// The one window and what its callbacks need; they get it as their data.
struct Schermata {
    VistaGtk& vista;
    window::Controllore& controllore;
    GtkWidget* finestraGtk = nullptr;
    WebKitWebView* browser = nullptr;
    std::optional<Cornice> cornice;
};

/// Builds and shows the window for `controllore`, loads its page and connects everything.
/// The result must outlive the event loop; the frame it has at the end is saved by
/// `salvaCornice`.
std::unique_ptr<Schermata> costruisciFinestra(VistaGtk& vista, window::Controllore& controllore);

/// Saves the window's last frame for the next run.
void salvaCornice(const Schermata& schermata);

}  // namespace piattaforma
