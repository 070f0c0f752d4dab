#pragma once
// Which unsent changes a choice puts at risk: only those of the queues that the chosen items
// hold. A queue database that stays where it is loses nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "records/rapporto.h"

namespace window {

/// What the uninstall of a choice would lose of the client's local queues.
struct Perdita {
    /// Unsent changes in the queues held by the chosen items; saturates at the maximum.
    std::int64_t modifiche = 0;
    /// Queues held by the chosen items that could not be read.
    std::size_t illeggibili = 0;

    /// Whether the user must accept the loss before anything starts.
    bool daAccettare() const { return modifiche > 0 || illeggibili > 0; }
};

/// The loss of removing the items of `rapporto` whose ids are `elementi`. A queue is held by a
/// chosen item whose path is its file or a folder above it, and by the chosen keychain items
/// when its key lies there (an encrypted queue) or it could not be read; a queue whose file
/// is not known is held by any choice.
Perdita perditaDi(const records::Rapporto& rapporto, const std::vector<std::string>& elementi);

}  // namespace window
