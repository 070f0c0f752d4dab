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

/// The client's items, in the order the keychain returned them; items without an account are
/// skipped. None when the keychain could not be asked or did not answer: that is not the same
/// as an answer with no items of the client.
std::optional<std::vector<VocePortachiavi>> vociTavelo();

/// The applications that may read the item without asking; none when its access rules cannot
/// be read (always, where the keychain keeps no such rules).
std::optional<std::vector<std::string>> applicazioniFidate(const std::string& riferimento);

/// Whether an item belongs to the client. A non-empty `fidate` alone decides: some path must
/// end in a name "Tavelo….app" not starting "Tavelo Server", or contain "/Tavelo.app/".
/// Otherwise the account decides: after a leading "fss.wrapped.", one of the client's account
/// prefixes (case-sensitive).
bool diTavelo(const std::string& account, const std::optional<std::vector<std::string>>& fidate);

/// The stored text of the client's item with that account; none when absent or not UTF-8.
std::optional<std::string> leggi(const std::string& account);

/// What a deletion left behind, as found by looking again after it.
enum class Cancellazione {
    tolta,      ///< the item is gone (also when it was already gone)
    bloccata,   ///< it is still there, in a locked keychain nobody could unlock
    rifiutata,  ///< it is still there, or the keychain could not be asked
};

/// Deletes the item and looks again: `tolta` only when it is really gone. A locked keychain is
/// unlocked through the keychain's own prompt only where a user can answer it.
Cancellazione cancella(const VocePortachiavi& voce);

}  // namespace Portachiavi
}  // namespace stores
