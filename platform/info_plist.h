#pragma once
// What an app bundle's Contents/Info.plist says about the bundle.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace piattaforma {

/// The text values of `bundle`/Contents/Info.plist, read as `testiPlist` reads a file; none in
/// the same cases (missing, not a regular file, too large or too deep, not a dictionary).
std::optional<std::map<std::string, std::string>> testiInfoPlist(
    const std::filesystem::path& bundle);

/// The CFBundleIdentifier among the text values of an Info.plist; none when it has no text
/// under that key (an empty text is returned as it is).
std::optional<std::string> identificativoIn(const std::map<std::string, std::string>& testi);

/// CFBundleIdentifier of the bundle at `bundle`; none when its Info.plist cannot be read or
/// has no text under that key.
std::optional<std::string> identificativoDiBundle(const std::filesystem::path& bundle);

}  // namespace piattaforma
