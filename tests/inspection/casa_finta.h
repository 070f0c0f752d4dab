#pragma once
// Fixtures of the inspection tests: app bundles with real property lists, tools that are
// absent unless a test writes them, and a silent run of the check.

#include <filesystem>
#include <string>
#include <vector>

#include "inspection/controllo.h"
#include "tests/comune/info_plist.h"

namespace prova {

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
