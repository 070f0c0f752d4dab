#pragma once
// Property lists: XML and binary, read with libplist.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace piattaforma {

/// The text values of a property list whose top level is a dictionary; members of any other
/// kind are left out. None when the file cannot be read, is not a property list, or its top
/// level is not a dictionary.
std::optional<std::map<std::string, std::string>> testiPlist(const std::filesystem::path& file);

/// The same for property-list bytes already in memory.
std::optional<std::map<std::string, std::string>> testiPlist(std::string_view byte);

}  // namespace piattaforma
