#!/usr/bin/env bash
# The uninstall's safety copy (progress reporting on) against `cp -a` of the same tree, warm
# cache, in one run: COPIA_FILE (100,000) small files, then COPIA_GRANDI (4) files of
# COPIA_MB (256) MB, then a sparse file of 1 GiB holding 8 KiB (its allocated size in the copy
# against cp -a's). Then moves to the Trash: the time of each move for a file, a large file
# and a folder of COPIA_FILE files, which must not grow with the item (renames).
# The copies are timed again with both held to one core (taskset -c 0), unless COPIA_UN_CORE=0.
# COPIA_PRIMA names another bench-copia (an earlier build) to time in the same run against the
# same cp -a, for a before and after.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
file=${COPIA_FILE:-100000}
grandi=${COPIA_GRANDI:-4}
mb=${COPIA_MB:-256}
prepara_bench copia bench-copia bench-albero
mkdir -p "$lavoro/casa"

# confronta NOME SORGENTE [PREFISSO [PROGRAMMA]]: both copies timed in pairs, each into a fresh
# destination, both run under PREFISSO (e.g. taskset -c 0) when given.
confronta() {
  local prefisso=${3:-} nostro=${4:-$build/bench/bench-copia}
  BENCH_GIRI=${BENCH_GIRI:-5} BENCH_RISCALDAMENTO=${BENCH_RISCALDAMENTO:-1} \
    misura "$1" "$prefisso $nostro copia $2 $lavoro/casa" "$prefisso cp -a $2 $lavoro/cp" \
    "rm -rf $lavoro/casa/Documents $lavoro/cp"
  # The copy must be the tree, byte for byte.
  rm -rf "$lavoro/casa/Documents"
  $prefisso "$nostro" copia "$2" "$lavoro/casa"
  diff -r --no-dereference "$2" "$lavoro/casa/Documents/"*/"$(basename "$2")" >/dev/null
  riga "$1" "cp -a" "$tempo_nostro" "$tempo_riferimento" \
    "$(picco_kib $prefisso "$nostro" copia "$2" "$lavoro/casa") KiB" "$rapporto"
  rm -rf "$lavoro/casa/Documents"
}

dati="$lavoro/casa/Library"
"$build/bench/bench-albero" "$dati/piccoli" "$file"
mkdir -p "$dati/grandi"
for i in $(seq "$grandi"); do head -c "${mb}M" /dev/urandom > "$dati/grandi/grande $i.bin"; done

echo "| benchmark | ours | peer | peer time | ratio | peak |"
echo "|---|---|---|---|---|---|"
# confronta_tutte NOME SORGENTE: on all cores and on one, and the earlier build when named.
confronta_tutte() {
  confronta "$1" "$2"
  [ "${COPIA_UN_CORE:-1}" = 0 ] || confronta "$1, one core" "$2" "taskset -c 0"
  if [ -n "${COPIA_PRIMA:-}" ]; then
    confronta "$1, earlier build" "$2" "" "$COPIA_PRIMA"
    [ "${COPIA_UN_CORE:-1}" = 0 ] ||
      confronta "$1, earlier build, one core" "$2" "taskset -c 0" "$COPIA_PRIMA"
  fi
}

confronta_tutte "safety copy, $file small files" "$dati/piccoli"
confronta_tutte "safety copy, $grandi × $mb MB" "$dati/grandi"

# Holes stay holes: the copy takes what the data take, as cp -a's does.
rado="$dati/rado"
mkdir -p "$rado"
printf '%4096s' x | dd of="$rado/rado.bin" bs=4096 conv=notrunc status=none
printf '%4096s' y | dd of="$rado/rado.bin" bs=4096 seek=179200 conv=notrunc status=none
truncate -s 1G "$rado/rado.bin"
confronta "safety copy, 1 GiB sparse file (8 KiB of data)" "$rado"
"$build/bench/bench-copia" copia "$rado" "$lavoro/casa"
cp -a "$rado" "$lavoro/cp"
echo
echo "Allocated by the copy of the sparse file: ours $(($(stat -c %b "$lavoro/casa/Documents/"*/rado/rado.bin) * 512)) bytes, cp -a $(($(stat -c %b "$lavoro/cp/rado.bin") * 512)) bytes (source $(($(stat -c %b "$rado/rado.bin") * 512)))."
rm -rf "$lavoro/casa/Documents" "$lavoro/cp" "$rado"

echo
echo "Moves to the Trash (microseconds per item):"
echo 'x' > "$lavoro/un file"
# One "LABEL<TAB>µs" line per move, the label in the table's words.
etichette=("a file" "a $mb MB file" "a folder of $file files")
mapfile -t micro < <("$build/bench/bench-copia" cestino "$lavoro/un file" "$dati/grandi/grande 1.bin" \
  "$dati/piccoli" "$lavoro/casa")
[ "${#micro[@]}" -eq "${#etichette[@]}" ] || { echo "bench-copia cestino failed" >&2; exit 1; }
for i in "${!etichette[@]}"; do printf '%s\t%s\n' "${etichette[i]}" "${micro[i]}"; done
