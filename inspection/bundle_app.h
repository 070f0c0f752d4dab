#pragma once
// What an app bundle says about itself in its Contents/Info.plist (XML or binary).

#include <filesystem>
#include <optional>
#include <string>

namespace inspection {

/// CFBundleIdentifier of the bundle at `bundle`; none when Info.plist is missing, unreadable,
/// not a property list, not a dictionary at its top level, or the value is not text.
std::optional<std::string> bundleId(const std::filesystem::path& bundle);

/// The bundle's version: CFBundleShortVersionString, followed by " (build " + CFBundleVersion
/// + ")" when that build is not empty and differs from it. A missing or non-text key counts as
/// empty (a build written as an integer is not text); empty when Info.plist cannot be read.
std::string versione(const std::filesystem::path& bundle);

}  // namespace inspection
