#include "platform/segnali.h"
#include "records/esito.h"
#include "records/json.h"
#include "uninstall/disinstallazione.h"
#include "window/finestra.h"

namespace window {

Avviso avvisoConferma(std::size_t elementi, bool copia, std::int64_t perse) {
    std::string informativo = "Verranno tolti " + std::to_string(elementi) +
                              " elementi. App e dati vanno nel Cestino; le voci del Portachiavi "
                              "e i profili si cancellano subito.";
    if (copia) informativo += " Prima viene fatta una copia dei dati locali in Documenti.";
    if (perse > 0)
        informativo +=
            "\n\n" + std::to_string(perse) + " modifiche mai arrivate al server andranno perse.";
    return {Avviso::Stile::critico,
            "Disinstallare Tavelo da questo Mac?",
            std::move(informativo),
            {"Disinstalla", "Annulla"},
            true};
}

void Finestra::confermaEDisinstalla(const nlohmann::json& messaggio) {
    if (lavoro_ || !rapporto_ || !controllo_) return;
    auto scelte = records::scelteDaMessaggio(messaggio);
    if (scelte.elementi.empty()) return;
    const auto perse = rapporto_->modificheNonInviate();
    if ((perse > 0 || rapporto_->codaIllegibile()) && !scelte.accettaPerdita) return;
    if (vista_.chiedi(avvisoConferma(scelte.elementi.size(), scelte.copia, perse)) != 0) return;

    lavoro_ = true;
    invia("esecuzione", nlohmann::json{{"fase", "Comincio…"}});
    vista_.inSottofondo([this, rapporto = *rapporto_,
                         controllo = std::shared_ptr<const inspection::Controllo>(controllo_),
                         scelte = std::move(scelte)]() mutable {
        uninstall::Disinstallazione disinstallazione(
            ambiente_, std::move(rapporto), std::move(controllo), std::move(scelte), strumenti_);
        const piattaforma::FermataDaSegnali segnali;
        auto esito =
            disinstallazione.esegui(avanzamento("esecuzione"), [&] { return segnali.chiesta(); });
        vista_.sulPrincipale([this, esito = std::move(esito)] {
            lavoro_ = false;
            invia("fine", nlohmann::json(esito));
        });
    });
}

}  // namespace window
