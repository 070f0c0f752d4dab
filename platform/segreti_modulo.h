#pragma once
// The C interface of the secrets module (libsegreti.so), which alone links libsecret and GLib.
// It is loaded only when the secret store is needed: linking those libraries into the program
// would slow every start, also of the modes that never touch the store. Texts are UTF-8 and
// zero-terminated; the callbacks copy what they are given and must not throw.

#include <cstddef>

extern "C" {

/// Whether a locked collection may be unlocked through the store's own prompt: only where a
/// user can answer it.
enum DisinstallaSblocco { DISINSTALLA_SBLOCCA_MAI = 0, DISINSTALLA_SBLOCCA_CHIEDENDO = 1 };

/// What a deletion left, found by looking again, locked items included.
enum DisinstallaCancellazione {
    DISINSTALLA_RIFIUTATA = 0,  ///< some item is left, or the store could not be asked
    DISINSTALLA_TOLTA = 1,      ///< no such item is left
    DISINSTALLA_BLOCCATA = 2,   ///< some item is left in a locked collection
};

/// Called once per item found; `account` is null when the item has none.
using DisinstallaVoceSegreta = void (*)(void* contesto, const char* account);
/// Called once with the secret's bytes.
using DisinstallaDatiSegreti = void (*)(void* contesto, const char* byte, std::size_t lunghezza);

/// Lists the items whose `service` is `servizio`; 1 when the store answered, 0 otherwise.
using DisinstallaElencaSegreti = int (*)(const char* servizio, DisinstallaVoceSegreta voce,
                                         void* contesto);
/// Reads the first item with `service` and `account`, unlocking its collection only as
/// `sblocco` allows; 1 when `dati` was called, 0 otherwise.
using DisinstallaLeggiSegreto = int (*)(const char* servizio, const char* account,
                                        DisinstallaSblocco sblocco, DisinstallaDatiSegreti dati,
                                        void* contesto);
/// Deletes the items with `service` and `account`, unlocking their collection only as
/// `sblocco` allows, then looks again: a `DisinstallaCancellazione`.
using DisinstallaCancellaSegreto = int (*)(const char* servizio, const char* account,
                                           DisinstallaSblocco sblocco);
}

namespace piattaforma {

inline constexpr const char* moduloSegreti = "libsegreti.so";
inline constexpr const char* simboloElenca = "disinstalla_segreti_elenca";
inline constexpr const char* simboloLeggi = "disinstalla_segreti_leggi";
inline constexpr const char* simboloCancella = "disinstalla_segreti_cancella";

}  // namespace piattaforma
