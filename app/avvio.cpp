#include "app/avvio.h"

#include "platform/bundle.h"
#include "platform/sistema.h"
#include "platform/utenti.h"

namespace app {
namespace fs = std::filesystem;

const base::Ambiente& ambienteCorrente() {
    static const base::Ambiente valore = [] {
        const auto casaProva = piattaforma::variabile("TAVELO_DISINSTALLA_CASA");
        const bool inProva = casaProva && !casaProva->empty();
        std::error_code errore;  // no current folder: a relative test home stays relative
        const fs::path corrente = inProva ? fs::current_path(errore) : fs::path();
        base::Ambiente ambiente = base::Ambiente::daVariabile(
            casaProva ? casaProva->c_str() : nullptr,
            inProva ? fs::path() : piattaforma::cartellaCasa(), corrente);
        if (const auto radice = piattaforma::variabile("TAVELO_DISINSTALLA_RADICE");
            radice && !radice->empty()) {
            std::error_code ignorato;
            ambiente.radice = fs::absolute(*radice, ignorato);
        }
        // Under sudo the home is still its user's: that user's apps are the ones to close.
        ambiente.proprietario = piattaforma::proprietarioDi(ambiente.casa);
        ambiente.identificativoProprio = piattaforma::identificativoBundle().value_or(
            std::string(base::identificativoFuoriBundle));
        return ambiente;
    }();
    return valore;
}

}  // namespace app
