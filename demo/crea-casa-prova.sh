#!/usr/bin/env bash
# Writes a realistic fake Mac home into the folder given, which must be absent or empty.
# Each part of the home is written by one script of parti/, in name order, so that every
# subsystem keeps its own fixture: ./crea-casa-prova.sh DIR
set -euo pipefail

casa=${1:?uso: crea-casa-prova.sh CARTELLA}
# Anything else is refused before a byte is written: the parts cannot write over a home made
# before (they would stop half-way and leave it half rebuilt), and this script removes nothing.
rifiuta() {
  echo "crea-casa-prova.sh: $casa $1: la casa di prova si scrive solo in una cartella nuova o vuota." >&2
  exit 1
}
if [ -L "$casa" ]; then
  rifiuta "e' un collegamento"
elif [ -e "$casa" ]; then
  [ -d "$casa" ] || rifiuta "non e' una cartella"
  contenuto=$(ls -A -- "$casa")
  [ -z "$contenuto" ] || rifiuta "non e' vuota"
fi
mkdir -p -- "$casa"
casa=$(cd "$casa" && pwd)
qui=$(cd "$(dirname "$0")" && pwd)
export CASA="$casa" DEMO="$qui"

for parte in "$qui"/parti/*.sh; do
  bash "$parte" "$casa"
done
