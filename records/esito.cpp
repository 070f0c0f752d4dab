/*
 * Turns a page message into the user's choices, and an outcome into JSON. Reading is tolerant: a
 * missing or wrongly typed member falls back to its empty or false value, so consent is never
 * inferred from something like "true" or 1.
 */
#include "records/esito.h"

#include "records/json.h"

namespace records {
namespace {

bool booleano(const nlohmann::json& messaggio, const char* nome) {
    const auto membro = messaggio.find(nome);
    return membro != messaggio.end() && membro->is_boolean() && membro->get<bool>();
}

std::vector<std::string> testi(const nlohmann::json& messaggio, const char* nome) {
    const auto membro = messaggio.find(nome);
    if (membro == messaggio.end() || !membro->is_array()) return {};
    std::vector<std::string> valori;
    for (const auto& v : *membro) {
        // One element of another kind empties the whole list, so a partly understood choice
        // removes nothing: ["a", 3] gives no ids, not "a".
        if (!v.is_string()) return {};
        valori.push_back(v.get<std::string>());
    }
    return valori;
}

}  // namespace

Scelte scelteDaMessaggio(const nlohmann::json& messaggio) {
    if (!messaggio.is_object()) return {};
    return {testi(messaggio, "elementi"), booleano(messaggio, "copia"),
            booleano(messaggio, "accettaPerdita")};
}

void to_json(nlohmann::json& j, const Esito& e) {
    j = {{"tolti", e.tolti}, {"nonTolti", e.nonTolti}, {"daFareAMano", e.daFareAMano}};
    // The optional members are added after the assignment above, which replaces the whole of `j`.
    aggiungiSePresente(j, "copia", e.copia);
    aggiungiSePresente(j, "registro", e.registro);
    aggiungiSePresente(j, "record", e.record);
}

}  // namespace records
