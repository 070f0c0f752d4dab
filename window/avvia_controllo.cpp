#include "records/json.h"
#include "window/finestra.h"

namespace window {

void Finestra::avviaControllo() {
    if (lavoro_) return;
    lavoro_ = true;
    invia("controllo", nlohmann::json{{"fase", "Comincio il controllo…"}});
    vista_.inSottofondo([this] {
        // The window always reads the keychain.
        auto controllo = std::make_shared<inspection::Controllo>(ambiente_, true, strumenti_);
        auto rapporto = controllo->esegui(avanzamento("controllo"));
        vista_.sulPrincipale(
            [this, controllo = std::move(controllo), rapporto = std::move(rapporto)]() mutable {
                controllo_ = std::move(controllo);
                rapporto_ = std::move(rapporto);
                lavoro_ = false;
                invia("riepilogo", nlohmann::json(*rapporto_));
            });
    });
}

}  // namespace window
