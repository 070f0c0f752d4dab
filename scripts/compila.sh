#!/usr/bin/env bash
# Configures and builds into build/ (warnings are errors under CI).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
werror=OFF
[ -n "${CI:-}" ] && werror=ON
bash "$root/scripts/configura.sh" "$root/build" -DDISINSTALLA_WERROR="$werror"
cmake --build "$root/build" -j "$(nproc)"
