#pragma once
// Program-wide constants, fixed at start and never changed.

#include <algorithm>
#include <array>
#include <string_view>

namespace base {

/// The program's own identifier when it runs outside a bundle (inside one, its bundle's
/// identifier stands in its place: see `Ambiente::identificativoProprio`).
inline constexpr std::string_view identificativoFuoriBundle = "com.kelvart.tavelo.disinstalla";

/// Bundle-identifier prefixes of the client product, in the order they are tried.
inline constexpr std::array<std::string_view, 2> prefissiTavelo{"com.kelvart.tavelo",
                                                                "com.example.taveloApp"};

/// Bundle identifiers of the client apps.
inline constexpr std::array<std::string_view, 3> bundleClient{
    "com.kelvart.tavelo", "com.example.taveloApp", "com.kelvart.tavelo.demo"};

/// Bundle identifier of the server manager app.
inline constexpr std::string_view bundleManager = "com.kelvart.tavelo.server";

/// Whether a bundle identifier is exactly a client app's or the server manager's: the apps
/// that are listed as still open and asked to quit.
inline bool eAppDiTavelo(std::string_view id) {
    return id == bundleManager ||
           std::find(bundleClient.begin(), bundleClient.end(), id) != bundleClient.end();
}

/// Keychain service name under which the client stores its items.
inline constexpr std::string_view servizioPortachiavi = "flutter_secure_storage_service";

/// Account-name prefixes of the client's keychain items.
inline constexpr std::array<std::string_view, 5> prefissiVociTavelo{
    "tavelo.", "posta.", "sessione_", "salesforce.partner.", "zero_carta_"};

}  // namespace base
