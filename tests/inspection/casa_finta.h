#pragma once
// Fixtures of the inspection tests: app bundles with real property lists, tools that are
// absent unless a test writes them, and a silent run of the check.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "inspection/controllo.h"

namespace prova {

enum class Formato { xml, binario };

using ValorePlist = std::variant<std::string, std::int64_t>;
using ValoriPlist = std::vector<std::pair<std::string, ValorePlist>>;

/// Writes `Contents/Info.plist` of `bundle`: a dictionary holding `valori`.
void scriviInfoPlist(const std::filesystem::path& bundle, const ValoriPlist& valori,
                     Formato formato = Formato::xml);

/// An app bundle with an identifier, the version keys that are not empty and a small file.
std::filesystem::path creaBundle(const std::filesystem::path& bundle, const std::string& id,
                                 const std::string& breve = "", const std::string& build = "",
                                 Formato formato = Formato::xml);

/// Every outside tool pointed at a missing file inside `cartella`; tests write the ones
/// they need there.
support::Strumenti strumentiAssenti(const std::filesystem::path& cartella);

/// Runs the check without showing progress.
records::Rapporto controlla(inspection::Controllo& controllo);

/// The items of one group, in report order.
std::vector<records::Elemento> delGruppo(const records::Rapporto& rapporto, records::Gruppo gruppo);

}  // namespace prova
