/*
 * Runs a check in the background and hands its report to the page. `lavoro_` is reserved before
 * the work starts and freed only once the result is stored, so a second request meanwhile does
 * nothing. The members are replaced in the callback passed to `sulPrincipale`, together, so that
 * report, check and page ids always belong to the same run.
 */
#include "inspection/controllo.h"
#include "records/json.h"
#include "window/finestra.h"
#include "window/id_pagina.h"

namespace window {

void Finestra::avviaControllo() {
    if (lavoro_ != Lavoro::nessuno) return;
    lavoro_ = Lavoro::controllo;
    recordEsito_.reset();  // the page leaves the outcome
    invia("controllo", nlohmann::json{{"fase", "Comincio il controllo…"}});
    vista_.inSottofondo([this] {
        // The window always reads the keychain.
        auto controllo = std::make_shared<inspection::Controllo>(
            ambiente_, inspection::LeggiPortachiavi::si, strumenti_);
        auto rapporto = controllo->esegui(avanzamento("controllo"));
        vista_.sulPrincipale(
            [this, controllo = std::move(controllo), rapporto = std::move(rapporto)]() mutable {
                controllo_ = std::move(controllo);
                rapporto_ = std::move(rapporto);
                idPagina_ = idPerLaPagina(*rapporto_);
                lavoro_ = Lavoro::nessuno;
                nlohmann::json perLaPagina = *rapporto_;
                auto& elementi = perLaPagina["elementi"];
                // Ids are matched to items by position; the double bound keeps a shorter list from
                // being overrun.
                for (std::size_t i = 0; i < elementi.size() && i < idPagina_.size(); ++i)
                    elementi[i]["id"] = idPagina_[i];
                invia("riepilogo", perLaPagina);
            });
    });
}

}  // namespace window
