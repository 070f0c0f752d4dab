/*
 * Reads the managed setting from property-list bytes and lays one user's values over the
 * machine's. Each known key is checked for its kind and stored as an optional, so a key that was
 * not given stays distinct from one set to false or to an empty list. The first bad key ends the
 * reading with an error and no values; the merge then works field by field on that difference.
 */
#include "records/impostazione.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace records {
namespace {

using piattaforma::ValorePlist;

// These names must stay the same as the group texts in records/rapporto.cpp and as the list
// spelled out in the error for "Elementi".
constexpr std::array<std::string_view, 6> gruppi{"app",    "dati",    "resti",
                                                 "server", "profili", "portachiavi"};

LetturaImpostazione errata(const std::string& chiave, const char* atteso) {
    return {LetturaImpostazione::Stato::errata, {}, chiave + ": deve essere " + atteso};
}

}  // namespace

bool gruppoAmmesso(const std::string& gruppo) {
    return std::find(gruppi.begin(), gruppi.end(), gruppo) != gruppi.end();
}

LetturaImpostazione impostazioneDaByte(const std::string& byte) {
    const auto valori = piattaforma::valoriPlist(byte);
    if (!valori)
        return {LetturaImpostazione::Stato::errata, {}, "non e' un dizionario di preferenze"};
    LetturaImpostazione lettura{LetturaImpostazione::Stato::letta, {}, {}};
    auto& i = lettura.valori;
    // The pointers lead into `lettura`, so one loop can check and fill three fields.
    const std::pair<const char*, std::optional<bool>*> booleani[] = {
        {"Consenti", &i.consenti},
        {"AccettaPerdita", &i.accettaPerdita},
        {"CopiaDiSicurezza", &i.copiaDiSicurezza}};
    for (const auto& [chiave, campo] : booleani) {
        const auto trovato = valori->find(chiave);
        if (trovato == valori->end()) continue;
        if (trovato->second.tipo != ValorePlist::Tipo::booleano)
            return errata(chiave, "un valore booleano");
        *campo = trovato->second.booleano;
    }
    if (const auto trovato = valori->find("Utenti"); trovato != valori->end()) {
        if (trovato->second.tipo != ValorePlist::Tipo::testo || trovato->second.testo.empty())
            return errata("Utenti", "un testo non vuoto");
        i.utenti = trovato->second.testo;
    }
    if (const auto trovato = valori->find("Elementi"); trovato != valori->end()) {
        const auto& v = trovato->second;
        // An empty list passes this test and is stored as a list naming no group, which is not the
        // same as an absent key.
        if (v.tipo != ValorePlist::Tipo::listaDiTesti ||
            !std::all_of(v.testi.begin(), v.testi.end(), gruppoAmmesso))
            return errata("Elementi",
                          "una lista di gruppi (app, dati, resti, server, profili, "
                          "portachiavi)");
        i.elementi = v.testi;
    }
    return lettura;
}

Impostazione unisci(const Impostazione& macchina, const Impostazione& utente) {
    // The tests ask whether a value is present, not whether it is true: a user's false wins over
    // the machine's true. The order must follow the fields of Impostazione.
    return {utente.consenti ? utente.consenti : macchina.consenti,
            utente.elementi ? utente.elementi : macchina.elementi,
            utente.accettaPerdita ? utente.accettaPerdita : macchina.accettaPerdita,
            utente.copiaDiSicurezza ? utente.copiaDiSicurezza : macchina.copiaDiSicurezza,
            utente.utenti ? utente.utenti : macchina.utenti};
}

}  // namespace records
