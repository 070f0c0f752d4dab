#!/usr/bin/env bash
# Configures and builds the whole tree in Release into build-release/, build only (warnings
# are errors under CI, as in compila.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
werror=OFF
[ -n "${CI:-}" ] && werror=ON
bash "$root/scripts/configura.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release \
    -DDISINSTALLA_WERROR="$werror"
cmake --build "$root/build-release" -j "$(nproc)"
