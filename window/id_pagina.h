#pragma once
// The ids the page knows for the report's items, and the way back to the report's own.

#include <optional>
#include <string>
#include <vector>

#include "records/rapporto.h"

namespace window {

/// The id the page gets for each item of the report, in order: the item's own id when it is
/// valid UTF-8 (so that it comes back unchanged), otherwise "elemento:" and the item's index;
/// the result never holds the same id twice.
std::vector<std::string> idPerLaPagina(const records::Rapporto& rapporto);

/// The report with only the items the page ticked, in the report's order, each once: each page
/// id is looked up in `idPagina` (built by `idPerLaPagina` for that report), so that of two
/// items with the same id only the one ticked is chosen. Absent when any page id matches no
/// item, so that nothing the user did not tick is ever chosen.
std::optional<records::Rapporto> rapportoDeiScelti(const std::vector<std::string>& dallaPagina,
                                                   const std::vector<std::string>& idPagina,
                                                   const records::Rapporto& rapporto);

/// The ids of the items of `rapporto`, in order.
std::vector<std::string> idDegliElementi(const records::Rapporto& rapporto);

}  // namespace window
