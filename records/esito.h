#pragma once
// The user's choices for an uninstallation and its outcome.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace records {

struct Scelte {
    std::vector<std::string> elementi;  ///< ids of the report items chosen for removal
    bool copia = false;                 ///< make the safety copy first
    bool accettaPerdita = false;        ///< the user accepts losing unsent changes
};

struct Esito {
    std::vector<std::string> tolti;
    std::vector<std::string> nonTolti;
    std::vector<std::string> daFareAMano;
    std::optional<std::string> copia;     ///< the safety copy folder, when one was made
    std::optional<std::string> registro;  ///< the log file, when it was written
    std::optional<std::string> record;    ///< the restore record beside the log, when written
};

/// The choices of a page message, member by member: "elementi" only when it is an array of
/// strings alone (else empty), "copia" and "accettaPerdita" only when booleans (else false).
/// Other members are ignored; never fails.
Scelte scelteDaMessaggio(const nlohmann::json& messaggio);

void to_json(nlohmann::json& j, const Esito& esito);

}  // namespace records
