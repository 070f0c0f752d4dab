#include "inspection/controllo.h"
#include "platform/segnali.h"
#include "records/esito.h"
#include "records/json.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/esclusiva.h"
#include "uninstall/ripristino.h"
#include "window/avvisi.h"
#include "window/finestra.h"
#include "window/id_pagina.h"
#include "window/perdita.h"
#include "window/ripristinabile.h"

namespace window {

Avviso avvisoSceltaSconosciuta() {
    return {Avviso::Stile::critico,
            "Alcuni elementi scelti non sono nel controllo",
            "Non tolgo niente. Controlla di nuovo e scegli ancora che cosa togliere.",
            {},
            Avviso::Primo::normale};
}

Avviso avvisoOccupata(const std::filesystem::path& casa) {
    return {Avviso::Stile::critico,
            "Un'altra disinstallazione è in corso",
            uninstall::avvisoOccupata(casa),
            {},
            Avviso::Primo::normale};
}

void Finestra::confermaEDisinstalla(const nlohmann::json& messaggio) {
    if (lavoro_ != Lavoro::nessuno || !rapporto_ || !controllo_) return;
    auto scelte = records::scelteDaMessaggio(messaggio);
    if (scelte.elementi.empty()) return;
    // The alert counts, and the uninstall acts on, the items ticked, not their ids: a report
    // with the same id twice gives the run only the one the user ticked.
    auto scelto = rapportoDeiScelti(scelte.elementi, idPagina_, *rapporto_);
    const auto propri = scelto ? idDegliElementi(*scelto) : std::vector<std::string>{};
    // Only the queues the chosen items hold are at risk: the others stay where they are. A
    // choice of items the report does not have is refused below; until then it is weighed
    // against every queue.
    const bool aRischio = scelto
                              ? perditaDi(*scelto, propri).daAccettare()
                              : rapporto_->modificheNonInviate() > 0 || rapporto_->codaIllegibile();
    if (aRischio && !scelte.accettaPerdita) return;

    // What the alert describes is what runs: this report, this check, these choices. The
    // work is reserved first, because page messages still arrive while the alert is open.
    lavoro_ = Lavoro::conferma;
    uninstall::Visto visto{controllo_->vociPortachiavi, controllo_->identita};
    if (!scelto) return rifiuta(avvisoSceltaSconosciuta());
    auto rapporto = std::move(*scelto);
    // The right, once taken, goes with the run.
    auto esclusiva = confermaConEsclusiva(avvisoConferma(
        rapporto, propri, scelte.copia ? Copia::con : Copia::senza, ambiente_.prova));
    if (!esclusiva) return;
    scelte.elementi = propri;

    lavoro_ = Lavoro::disinstallazione;
    recordEsito_.reset();
    invia("esecuzione", nlohmann::json{{"fase", "Comincio…"}});
    vista_.inSottofondo([this, rapporto = std::move(rapporto), visto = std::move(visto),
                         scelte = std::move(scelte), esclusiva = std::move(esclusiva)]() mutable {
        uninstall::Disinstallazione disinstallazione(
            ambiente_, std::move(rapporto), std::move(visto), std::move(scelte), strumenti_);
        disinstallazione.sottoEsclusiva(std::move(*esclusiva));
        const piattaforma::FermataDaSegnali segnali;
        auto esito =
            disinstallazione.esegui(avanzamento("esecuzione"), [&] { return segnali.chiesta(); });
        // The page offers the restore only when the run's record has something to bring back;
        // the record is read again, under the home's right, when the user asks.
        auto record = recordDellEsito(esito);
        nlohmann::json perLaPagina = esito;
        const auto letto = record ? uninstall::leggiRecord(*record) : std::nullopt;
        perLaPagina["ripristinabile"] = letto && daRipristinare(*letto);
        vista_.sulPrincipale(
            [this, record = std::move(record), perLaPagina = std::move(perLaPagina)]() mutable {
                lavoro_ = Lavoro::nessuno;
                recordEsito_ = std::move(record);
                invia("fine", perLaPagina);
            });
    });
}

}  // namespace window
