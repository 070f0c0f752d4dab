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
/// gives them. Empty, at once, when there is no session bus or no store on it.
std::vector<VoceSegreta> vociSegrete(const std::string& servizio);

/// The stored bytes of the first item with these `service` and `account` attributes, its
/// collection unlocked when needed (the store may ask the user); none when there is no such
/// item, no store, or the store refuses.
std::optional<std::string> segreto(const std::string& servizio, const std::string& account);

/// Deletes every item with these `service` and `account` attributes; true when none is left,
/// also when there was none. False when the store refuses or cannot be reached.
bool cancellaSegreto(const std::string& servizio, const std::string& account);

/// The paths of the applications allowed to read the item without asking. Always none here:
/// the Secret Service keeps no such lists.
std::optional<std::vector<std::string>> applicazioniFidate(const std::string& riferimento);

}  // namespace piattaforma
