#!/usr/bin/env bash
# On demand, not in CI: the inspection of a test home holding MILIONE_FILE (1,000,000) files
# in the client's container must finish with flat memory. Measures --controlla at a tenth of
# that and at the whole, time and peak memory, and checks the container's size against find.
# Needs GNU time (Debian package time) and about 5 GB of free disk.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
file=${MILIONE_FILE:-1000000}
prepara_bench milione bench-albero

# misura_casa FILE: a demo home with FILE more files in the container; prints a table row.
misura_casa() {
  local casa="$lavoro/casa-$1" contenitore misure secondi picco atteso trovato
  bash "$root/demo/crea-casa-prova.sh" "$casa" >/dev/null
  contenitore="$casa/Library/Containers/com.kelvart.tavelo"
  "$build/bench/bench-albero" "$contenitore/Data/Library/Caches/molti" "$1" 100
  sync
  TAVELO_DISINSTALLA_CASA="$casa" "$programma" --controlla >/dev/null 2>&1  # warm the cache
  misure=$(TAVELO_DISINSTALLA_CASA="$casa" /usr/bin/time -f '%e %M' "$programma" --controlla \
    2>&1 >"$lavoro/rapporto.json" | tail -n 1)
  secondi=${misure% *}
  picco=${misure#* }
  atteso=$(find "$contenitore" -mindepth 1 ! -type d -printf '%b\n' | awk '{ s += $1 } END { printf "%.0f", s * 512 }')
  trovato=$(jq --arg p "$contenitore" '.elementi[] | select(.percorso == $p) | .byte' "$lavoro/rapporto.json")
  if [ "$atteso" != "$trovato" ]; then
    echo "il contenitore pesa $trovato byte nel rapporto, $atteso secondo find" >&2
    exit 1
  fi
  echo "$1 file: ${secondi} s, picco ${picco} KiB" >&2
  printf '| --controlla, %s files in a container | %s ms | — | — | — | %s KiB |\n' "$1" \
    "$(awk -v s="$secondi" 'BEGIN { printf "%.0f", s * 1000 }')" "$picco"
  rm -rf "$casa"
}

misura_casa $((file / 10))
misura_casa "$file"
