#pragma once
// The Info.plist of a fake app bundle, written by libplist as a real one would be.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace prova {

enum class Formato { xml, binario };

using ValorePlist = std::variant<std::string, std::int64_t>;
using ValoriPlist = std::vector<std::pair<std::string, ValorePlist>>;

/// The bytes of a property list whose top is a dictionary holding `valori` (texts, and
/// integers written unsigned).
std::string infoPlist(const ValoriPlist& valori, Formato formato = Formato::xml);

/// Writes `Contents/Info.plist` of `bundle` (folders made): a dictionary holding `valori`.
void scriviInfoPlist(const std::filesystem::path& bundle, const ValoriPlist& valori,
                     Formato formato = Formato::xml);

}  // namespace prova
