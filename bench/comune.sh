# Shared by the benchmark scripts (sourced): where the build is, timing two commands in one
# run, and the table row each benchmark prints.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${BUILD:-$root/build}")
programma="$build/Disinstalla Tavelo.app/Contents/MacOS/disinstalla-tavelo"

# Builds what the benchmarks run, in the build folder given (BUILD) or build/.
compila_bench() {
  cmake -S "$root" -B "$build" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target disinstalla-tavelo risorse "$@" >/dev/null
}

# misura NOME COMANDO_NOSTRO COMANDO_RIFERIMENTO: times both with hyperfine in one run (warm
# cache, no shell in between) and sets tempo_nostro and tempo_riferimento in milliseconds.
misura() {
  local csv
  csv=$(mktemp)
  hyperfine -N --style none --warmup "${BENCH_RISCALDAMENTO:-2}" --runs "${BENCH_GIRI:-10}" \
    --export-csv "$csv" "$2" "$3" >&2
  tempo_nostro=$(awk -F, 'NR == 2 { printf "%.2f", $2 * 1000 }' "$csv")
  tempo_riferimento=$(awk -F, 'NR == 3 { printf "%.2f", $2 * 1000 }' "$csv")
  rm -f "$csv"
}

# Peak resident memory of a command in KiB (GNU time), or "?" when time is missing.
picco_kib() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
  else
    echo "?"
  fi
}

# riga NOME RIFERIMENTO MS_NOSTRO MS_RIFERIMENTO PICCO_NOSTRO: one row of the table.
riga() {
  local rapporto
  rapporto=$(awk -v a="$3" -v b="$4" 'BEGIN { printf "%.2f", a / b }')
  printf '| %s | %s ms | %s | %s ms | %s | %s |\n' "$1" "$3" "$2" "$4" "$rapporto" "$5"
}
