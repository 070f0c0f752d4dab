#!/usr/bin/env bash
# Configures a build folder of the project: configura.sh FOLDER [CMAKE OPTION...]. The one
# place that runs CMake's configure step; CC and CXX choose the compilers as usual.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cartella=$1
shift
cmake -S "$root" -B "$cartella" "$@" >/dev/null
