#!/usr/bin/env bash
# Configures and builds the whole tree in Release into build-release/, build only (warnings
# are errors under CI, as in compila.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
werror=OFF
[ -n "${CI:-}" ] && werror=ON
# GCC 12 warns falsely at -O3 on "text" + std::string (-Wrestrict, GCC bug 105329): the
# everyday build keeps the warning; this one only has to compile and link.
bash "$root/scripts/configura.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release \
    -DDISINSTALLA_WERROR="$werror" -DCMAKE_CXX_FLAGS=-Wno-restrict
cmake --build "$root/build-release" -j "$(nproc)"
