#!/usr/bin/env bash
# Writes a realistic fake Mac home into the folder given (created, must be empty or absent).
# Each part of the home is written by one script of parti/, in name order, so that every
# subsystem keeps its own fixture: ./crea-casa-prova.sh DIR
set -euo pipefail

casa=${1:?uso: crea-casa-prova.sh CARTELLA}
mkdir -p "$casa"
casa=$(cd "$casa" && pwd)
qui=$(cd "$(dirname "$0")" && pwd)
export CASA="$casa" DEMO="$qui"

for parte in "$qui"/parti/*.sh; do
  bash "$parte" "$casa"
done
