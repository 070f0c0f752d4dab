#include "uninstall/disinstallazione.h"

namespace uninstall {

Disinstallazione::Disinstallazione(records::Rapporto rapporto,
                                   std::shared_ptr<const inspection::Controllo> controllo,
                                   records::Scelte scelte)
    : ambiente_(app::Ambiente::corrente()),
      rapporto_(std::move(rapporto)),
      controllo_(std::move(controllo)),
      scelte_(std::move(scelte)) {}

records::Esito Disinstallazione::esegui(const records::Avanzamento& avanzamento) {
    avanzamento("Fatto.", 1.0);
    return esito_;
}

}  // namespace uninstall
