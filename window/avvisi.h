#pragma once
// The alerts of the window's confirmations, and what they say instead when nothing starts.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ambiente.h"
#include "records/rapporto.h"
#include "records/ripristino.h"
#include "window/vista.h"

namespace window {

/// Whether the uninstall makes the safety copy first.
enum class Copia { senza, con };

/// The confirmation alert for an uninstall of the items of `rapporto` whose ids are
/// `elementi`, with or without the copy, on a home of kind `casa`: how many of each kind go
/// and how much they weigh, what goes to the Trash and can be put back, what cannot come back
/// (only when the choice has some), what a test home's run leaves alone, and the unsent
/// changes the choice loses (that paragraph only when there are some).
Avviso avvisoConferma(const records::Rapporto& rapporto, const std::vector<std::string>& elementi,
                      Copia copia, base::Casa casa);

/// The alert shown instead of the confirmation when the page chose items that are not in the
/// report of the last check: nothing starts.
Avviso avvisoSceltaSconosciuta();

/// The alert shown instead of the confirmation when another uninstallation holds the home
/// `casa`: nothing starts.
Avviso avvisoOccupata(const std::filesystem::path& casa);

/// The confirmation alert for a restore from `record`: how many items and preferences come
/// back, and each thing removed that cannot (keychain items, profiles, the server).
Avviso avvisoRipristino(const records::RecordRipristino& record);

/// The alert shown instead of the confirmation when the record of the outcome cannot be read
/// (gone, not a regular file, malformed), or changed while the confirmation was open.
Avviso avvisoRecordIllegibile(const std::filesystem::path& file);

}  // namespace window
