#pragma once
// The C interface of the secrets module (libsegreti.so), which alone links libsecret and GLib.
// It is loaded only when the secret store is needed: linking those libraries into the program
// would slow every start, also of the modes that never touch the store. Texts are UTF-8 and
// zero-terminated; the callbacks copy what they are given and must not throw.

#include <cstddef>

extern "C" {

/// Called once per item found; `account` is null when the item has none.
using DisinstallaVoceSegreta = void (*)(void* contesto, const char* account);
/// Called once with the secret's bytes.
using DisinstallaDatiSegreti = void (*)(void* contesto, const char* byte, std::size_t lunghezza);

/// Lists the items whose `service` is `servizio`; 1 when the store answered, 0 otherwise.
using DisinstallaElencaSegreti = int (*)(const char* servizio, DisinstallaVoceSegreta voce,
                                         void* contesto);
/// Reads the first item with `service` and `account`; 1 when `dati` was called, 0 otherwise.
using DisinstallaLeggiSegreto = int (*)(const char* servizio, const char* account,
                                        DisinstallaDatiSegreti dati, void* contesto);
/// Deletes the items with `service` and `account`; 1 when none is left, 0 otherwise.
using DisinstallaCancellaSegreto = int (*)(const char* servizio, const char* account);
}

namespace piattaforma {

inline constexpr const char* moduloSegreti = "libsegreti.so";
inline constexpr const char* simboloElenca = "disinstalla_segreti_elenca";
inline constexpr const char* simboloLeggi = "disinstalla_segreti_leggi";
inline constexpr const char* simboloCancella = "disinstalla_segreti_cancella";

}  // namespace piattaforma
