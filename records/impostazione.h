#pragma once
// The managed setting an administrator delivers with a management profile: whether and what
// an unattended run may remove. The machine's values, and each user's over them.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/plist.h"

namespace records {

/// The setting's domain: its file is DOMAIN.plist.
inline constexpr const char* dominioImpostazione = "com.kelvart.tavelo.disinstalla";

struct Impostazione {
    std::optional<bool> consenti;                      ///< `Consenti`
    std::optional<std::vector<std::string>> elementi;  ///< `Elementi`: the groups allowed
    std::optional<bool> accettaPerdita;                ///< `AccettaPerdita`
    std::optional<bool> copiaDiSicurezza;              ///< `CopiaDiSicurezza`
    std::optional<std::string> utenti;                 ///< `Utenti`, as `--utenti` takes it

    bool operator==(const Impostazione&) const = default;
};

/// What reading one setting gave.
struct LetturaImpostazione {
    enum class Stato { assente, letta, errata };
    Stato stato = Stato::assente;
    Impostazione valori;
    std::string motivo;  ///< for `errata`: the key and what is wrong with it

    bool operator==(const LetturaImpostazione&) const = default;
};

/// The groups `Elementi` may name.
bool gruppoAmmesso(const std::string& gruppo);

/// The setting in property-list bytes (XML or binary): `errata` when they are not a
/// dictionary, or a known key has another kind than its own (or `Elementi` names an
/// unknown group). Unknown keys are ignored.
LetturaImpostazione impostazioneDaByte(const std::string& byte);

/// `utente`'s values where it has them, the machine's elsewhere.
Impostazione unisci(const Impostazione& macchina, const Impostazione& utente);

}  // namespace records
