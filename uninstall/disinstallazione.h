#pragma once
// The uninstall driver: one object per run, made from the report the user saw, the check
// that made it and the user's choices.

#include <memory>
#include <string>
#include <vector>

#include "app/ambiente.h"
#include "inspection/controllo.h"
#include "records/avanzamento.h"
#include "records/esito.h"
#include "records/rapporto.h"

namespace uninstall {

class Disinstallazione {
public:
    /// A run on the current environment.
    Disinstallazione(records::Rapporto rapporto, std::shared_ptr<const inspection::Controllo> controllo,
                     records::Scelte scelte);

    /// Carries out the choices on the calling thread, step by step, and returns the outcome.
    /// Never fails: every problem becomes a line of the outcome and of the log.
    records::Esito esegui(const records::Avanzamento& avanzamento);

private:
    app::Ambiente ambiente_;
    records::Rapporto rapporto_;
    std::shared_ptr<const inspection::Controllo> controllo_;
    records::Scelte scelte_;
    std::vector<std::string> registro_;
    records::Esito esito_;
};

}  // namespace uninstall
