#include "uninstall/disinstallazione.h"

namespace uninstall {

Disinstallazione::Disinstallazione(records::Rapporto rapporto,
                                   std::shared_ptr<const inspection::Controllo> controllo,
                                   records::Scelte scelte)
    : Disinstallazione(app::Ambiente::corrente(), std::move(rapporto), std::move(controllo),
                       std::move(scelte)) {}

Disinstallazione::Disinstallazione(app::Ambiente ambiente, records::Rapporto rapporto,
                                   std::shared_ptr<const inspection::Controllo> controllo,
                                   records::Scelte scelte, support::Strumenti strumenti)
    : ambiente_(std::move(ambiente)),
      rapporto_(std::move(rapporto)),
      controllo_(std::move(controllo)),
      scelte_(std::move(scelte)),
      strumenti_(std::move(strumenti)) {}

records::Esito Disinstallazione::esegui(const records::Avanzamento& avanzamento) {
    avanzamento("Fatto.", 1.0);
    return esito_;
}

}  // namespace uninstall
