#pragma once
// Whether the outcome of an uninstall can be put back, from the record the run left.

#include <filesystem>
#include <optional>

#include "records/esito.h"
#include "records/ripristino.h"

namespace window {

/// The restore record the run whose outcome is `esito` wrote beside its log; none when it
/// wrote none.
std::optional<std::filesystem::path> recordDellEsito(const records::Esito& esito);

/// Whether a restore from `record` has anything to bring back: an item in the Trash or a
/// preference whose content was exported.
bool daRipristinare(const records::RecordRipristino& record);

}  // namespace window
