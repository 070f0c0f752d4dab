#!/usr/bin/env bash
# peso of a tree of small files against GNU `du -sB1` over the same tree, warm cache, in one
# run; checks the byte total against find's block counts, and that peak memory stays flat
# from PESO_FILE (100,000) to PESO_FILE_GRANDE (400,000) files. Prints one table row.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
file=${PESO_FILE:-100000}
grande=${PESO_FILE_GRANDE:-400000}
prepara_bench peso bench-peso bench-albero

# controlla CARTELLA: peso's total must be find's, block for block; prints the peak in KiB.
controlla() {
  local atteso risultato
  atteso=$(find "$1" -mindepth 1 ! -type d -printf '%b\n' | awk '{ s += $1 } END { printf "%.0f", s * 512 }')
  risultato=$("$build/bench/bench-peso" "$1")
  if [ "$(sed -n 1p <<<"$risultato")" != "$atteso" ]; then
    echo "peso: $(sed -n 1p <<<"$risultato") byte, find: $atteso byte" >&2
    exit 1
  fi
  sed -n 2p <<<"$risultato"
}

"$build/bench/bench-albero" "$lavoro/piccolo" "$file"
picco=$(controlla "$lavoro/piccolo")
misura peso "$build/bench/bench-peso $lavoro/piccolo" "du -sB1 $lavoro/piccolo"
picco_du=$(picco_kib du -sB1 "$lavoro/piccolo")
rm -rf "$lavoro/piccolo"

"$build/bench/bench-albero" "$lavoro/grande" "$grande"
picco_grande=$(controlla "$lavoro/grande")
rm -rf "$lavoro/grande"

echo "peso: $file file in $((file / 50)) cartelle, ${tempo_nostro} ms; du -sB1 ${tempo_riferimento} ms;" \
  "picco ${picco} KiB (du ${picco_du} KiB); con $grande file picco ${picco_grande} KiB" >&2
riga "peso, $file files" "du -sB1" "$tempo_nostro" "$tempo_riferimento" \
  "${picco} KiB (${grande} files: ${picco_grande} KiB; du ${picco_du} KiB)" "$rapporto"
