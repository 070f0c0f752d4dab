// The shape both confirmations share: the work is reserved before any alert opens, because
// page messages still arrive while it is open, and every way out gives it back.
#include "uninstall/esclusiva.h"
#include "window/avvisi.h"
#include "window/finestra.h"

namespace window {

void Finestra::rifiuta(const Avviso& avviso) {
    vista_.chiedi(avviso);
    lavoro_ = Lavoro::nessuno;
}

std::shared_ptr<uninstall::Esclusiva> Finestra::confermaConEsclusiva(const Avviso& avviso) {
    // Another run on this home (a second window, the command line) is refused before the
    // user is asked. While the right is held here no run of this program changes the home.
    auto esclusiva =
        std::make_shared<uninstall::Esclusiva>(uninstall::prendiEsclusiva(ambiente_.casa));
    if (esclusiva->stato == uninstall::Esclusiva::Stato::occupata) {
        rifiuta(avvisoOccupata(ambiente_.casa));
        return nullptr;
    }
    if (vista_.chiedi(avviso) != 0 || uscitaChiesta_) {
        lavoro_ = Lavoro::nessuno;
        return nullptr;
    }
    return esclusiva;
}

}  // namespace window
