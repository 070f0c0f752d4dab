// The module's entry: the program calls it in window mode, after loading the module.
#include <unistd.h>

#include <cstdio>

#include "platform/finestra/finestra_gtk.h"
#include "window/modulo.h"

extern "C" __attribute__((visibility("default"))) int disinstalla_finestra(
    int argc, char** argv, const window::CreaControllore& crea) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs(
            "Disinstalla Tavelo: non riesco ad aprire la finestra, nessuno schermo "
            "disponibile.\n",
            stderr);
        return 1;
    }
    piattaforma::VistaGtk vista;
    const auto controllore = crea(vista);
    const auto schermata = piattaforma::costruisciFinestra(vista, *controllore);
    gtk_main();
    piattaforma::salvaCornice(*schermata);
    // Quitting does not wait for a run in progress; it must not outlive what it works on.
    if (vista.occupata()) _exit(0);
    return 0;
}

static_assert(sizeof(&disinstalla_finestra) == sizeof(IngressoFinestra*));
