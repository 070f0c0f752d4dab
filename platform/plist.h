#pragma once
// Property lists: XML and binary, read with libplist.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace piattaforma {

/// The deepest nesting of a list that is read: deeper lists (an XML element inside this many
/// others, a binary container inside this many containers) are not read at all.
inline constexpr std::size_t profonditaMassimaPlist = 256;

/// The text values of a property list whose top level is a dictionary; members of any other
/// kind, and keys written more than once, are left out. None when the file cannot be read (it is
/// read only when it is a regular file once opened, never waiting on a fifo or a device, up to 16
/// MiB), is not a property list, is nested deeper than `profonditaMassimaPlist`, or its top level
/// is not a dictionary.
std::optional<std::map<std::string, std::string>> testiPlist(const std::filesystem::path& file);

/// The same for property-list bytes already in memory. A binary list whose references form a
/// cycle, or whose shared objects would expand past 2^17 nodes (no Info.plist comes near), is not
/// read either.
std::optional<std::map<std::string, std::string>> testiPlist(std::string_view byte);

}  // namespace piattaforma

namespace piattaforma {

/// One top-level value of a property list, by kind: what a managed setting may hold.
struct ValorePlist {
    enum class Tipo { booleano, testo, listaDiTesti, altro };
    Tipo tipo = Tipo::altro;
    bool booleano = false;
    std::string testo;
    std::vector<std::string> testi;  ///< a list whose members are all texts
};

/// Every top-level member of a property list whose top level is a dictionary, by kind (a
/// list holding anything but texts, and a key written more than once, is `altro`). None as for
/// `testiPlist`.
std::optional<std::map<std::string, ValorePlist>> valoriPlist(std::string_view byte);

}  // namespace piattaforma
