#pragma once
// What the entry reads of its own process: the environment of the run. Only the entry and
// the modes include this; everything below them is handed the value.

#include "base/ambiente.h"

namespace app {

/// The environment of this run: the test home from `TAVELO_DISINSTALLA_CASA` (a relative
/// one inside the current folder) when it is set and not empty, otherwise the user's home;
/// the identifier is the bundle's, or `identificativoFuoriBundle` outside one. Read from the
/// process on the first call (thread-safe), the same value afterwards: later changes of the
/// variable have no effect. `radice` is `TAVELO_DISINSTALLA_RADICE` made absolute, when set
/// and not empty; `proprietario` the owner of the home.
const base::Ambiente& ambienteCorrente();

}  // namespace app
