#!/usr/bin/env bash
# Installs, checks the includes, builds, runs every test, then checks the format of every C
# and C++ file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/installa-dipendenze.sh"
# First, being quick: every include of the program's folders points down the layers.
python3 "$root/scripts/controlla-inclusioni.py"
bash "$root/scripts/compila.sh"
# The whole tree once more in Release, built only, in a folder of its own: a fault that shows
# only with other optimisation or linking (two definitions of one function) fails here.
bash "$root/scripts/compila-release.sh"
cd "$root/build"
ctest --output-on-failure -j "$(nproc)" "$@"
# Every test again under ASan and UBSan, the window and server tests under TSan; then every
# fuzz target for a bounded time (FUZZ_SECONDI each) under ASan and UBSan.
bash "$root/scripts/sanitizzatori.sh"
bash "$root/scripts/fuzz.sh"
# Last, so that a file that differs from .clang-format fails the command after every test ran.
bash "$root/scripts/formato.sh"
