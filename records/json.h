#pragma once
// JSON forms of the records, and the writer of the command-line modes.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "records/rapporto.h"

namespace records {

void to_json(nlohmann::json& j, Gruppo gruppo);
void to_json(nlohmann::json& j, const Elemento& elemento);
void to_json(nlohmann::json& j, const StatoCoda& coda);
void to_json(nlohmann::json& j, const StatoServer& server);
void to_json(nlohmann::json& j, const Rapporto& rapporto);

/// The command-line form: members sorted by name, pretty-printed, non-ASCII written as UTF-8,
/// every "/" written "\/". Invalid UTF-8 in a text is replaced, never an error.
std::string testoRigaDiComando(const nlohmann::json& valore);

/// The compact form sent to the page; invalid UTF-8 replaced as above.
std::string testoCompatto(const nlohmann::json& valore);

/// Sets member `nome` only when the optional holds a value: an absent field is never null.
template <typename T>
void aggiungiSePresente(nlohmann::json& j, const char* nome, const std::optional<T>& valore) {
    if (valore) j[nome] = *valore;
}

}  // namespace records
