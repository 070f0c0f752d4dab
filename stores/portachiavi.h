#pragma once
// The client's keychain items.

#include <optional>
#include <string>
#include <vector>

namespace stores {

/// One keychain item of the client. The Secret Service has no item references: an item is
/// found again by its attributes, so `riferimento` stays absent there.
struct VocePortachiavi {
    std::string account;
    std::optional<std::string> riferimento;
};

namespace Portachiavi {

/// The client's items, in the order the keychain returned them.
std::vector<VocePortachiavi> vociTavelo();

/// The stored text of the client's item with that account; none when absent or not UTF-8.
std::optional<std::string> leggi(const std::string& account);

/// Deletes the item; true when it is gone (also when it was already gone).
bool cancella(const VocePortachiavi& voce);

}  // namespace Portachiavi
}  // namespace stores
