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

}  // namespace Portachiavi
}  // namespace stores
