#include <charconv>

#include "records/json.h"
#include "window/finestra.h"

namespace window {

std::string testoFrazione(double frazione) {
    char testo[64];
    const auto fine = std::to_chars(testo, testo + sizeof testo, frazione);
    std::string risultato(testo, fine.ptr);
    // Whole values get their decimal; an exponent or a non-finite value stays as written.
    if (risultato.find_first_of(".eEin") == std::string::npos) risultato += ".0";
    return risultato;
}

void Finestra::invia(const std::string& stato, const std::optional<nlohmann::json>& dati) {
    nlohmann::json messaggio = {{"stato", stato}, {"prova", ambiente_.prova == base::Casa::prova}};
    if (dati) messaggio["dati"] = *dati;
    std::string script = "mostra(" + records::testoCompatto(messaggio) + ")";
    vista_.sulPrincipale([this, script = std::move(script)] { vista_.eseguiNellaPagina(script); });
}

records::Avanzamento Finestra::avanzamento(std::string stato) {
    return
        [this, stato = std::move(stato)](const std::string& fase, std::optional<double> frazione) {
            nlohmann::json dati = {{"fase", fase}};
            if (frazione) dati["frazione"] = testoFrazione(*frazione);
            invia(stato, dati);
        };
}

}  // namespace window
