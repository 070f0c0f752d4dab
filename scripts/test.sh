#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/installa-dipendenze.sh"
bash "$root/scripts/compila.sh"
cd "$root/build"
ctest --output-on-failure -j "$(nproc)" "$@"
