#pragma once
// The user's secret store (the Secret Service): items found, read and deleted by their
// `service` and `account` attributes, whatever schema stored them.

#include <optional>
#include <string>
#include <vector>

namespace piattaforma {

/// One stored item. The Secret Service gives no item references, so `riferimento` stays absent.
struct VoceSegreta {
    std::optional<std::string> account;  ///< none when the item has no `account` attribute
    std::optional<std::string> riferimento;
};

/// Every item whose `service` attribute is `servizio`, locked ones too, in the order the store
/// gives them; empty when the store answered that it has none. None when the store could not
/// be asked or did not answer: no session bus (then at once), no store on it, no module, an
/// error, or no reply within the time limit.
std::optional<std::vector<VoceSegreta>> vociSegrete(const std::string& servizio);

/// The stored bytes of the first item with these `service` and `account` attributes; none
/// when there is no such item, no store, or the store refuses. A locked collection is
/// unlocked through the store's own prompt only where a user can answer it (a display);
/// otherwise its items are not read.
std::optional<std::string> segreto(const std::string& servizio, const std::string& account);

/// What is left after a deletion, as found by looking again.
enum class Cancellazione {
    tolta,      ///< no such item is left (also when there was none)
    bloccata,   ///< some are left in a locked collection
    rifiutata,  ///< some are left although unlocked, or the store cannot be reached
};

/// Deletes every item with these `service` and `account` attributes, then looks again,
/// locked items included: the store silently leaves locked items in place. A locked
/// collection is unlocked through the store's own prompt only where a user can answer it.
Cancellazione cancellaSegreto(const std::string& servizio, const std::string& account);

/// The paths of the applications allowed to read the item without asking. Always none here:
/// the Secret Service keeps no such lists.
std::optional<std::vector<std::string>> applicazioniFidate(const std::string& riferimento);

}  // namespace piattaforma
