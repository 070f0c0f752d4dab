# Shared by the benchmark scripts (sourced): where the build is, the scratch folder, timing
# two commands in one run, and the table row each benchmark prints.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${BUILD:-$root/build}")
programma="$build/Disinstalla Tavelo.app/Contents/MacOS/disinstalla-tavelo"

# Builds what the benchmarks run, in the build folder given (BUILD) or build/.
compila_bench() {
  bash "$root/scripts/configura.sh" "$build"
  cmake --build "$build" -j "$(nproc)" --target disinstalla-tavelo risorse "$@" >/dev/null
}

# prepara_bench NOME [TARGET...]: builds what the benchmark runs, unless esegui.sh has built
# everything already, and makes its scratch folder $lavoro (in BENCH_CARTELLA, default /tmp),
# removed when the script ends.
prepara_bench() {
  local nome=$1
  shift
  [ -n "${BENCH_GIA_COMPILATO:-}" ] || compila_bench "$@"
  lavoro=$(mktemp -d "${BENCH_CARTELLA:-/tmp}/bench-$nome.XXXXXX")
  trap 'rm -rf "$lavoro"' EXIT
}

# misura NOME COMANDO_NOSTRO COMANDO_RIFERIMENTO [PREPARAZIONE]: times the two commands in
# pairs, ours then the peer, BENCH_GIRI (10) times after BENCH_RISCALDAMENTO (2) warm-up
# pairs, each pair one hyperfine run (no shell in between; PREPARAZIONE runs before each
# command). Sets tempo_nostro and tempo_riferimento (medians, ms) and rapporto, the median of
# the pairs' ratios: a burst of load on a noisy machine then spoils a pair, not the figure.
misura() {
  local json giro nostri=() loro=() rapporti=()
  json=$(mktemp)
  local prepara=()
  [ -n "${4:-}" ] && prepara=(--prepare "$4")
  for ((giro = 0; giro < ${BENCH_RISCALDAMENTO:-2} + ${BENCH_GIRI:-10}; giro++)); do
    hyperfine -N --style none --runs 1 "${prepara[@]}" --export-json "$json" "$2" "$3" \
      >/dev/null 2>&1
    ((giro < ${BENCH_RISCALDAMENTO:-2})) && continue
    read -r a b < <(jq -r '[.results[].times[0]] | map(. * 1000) | "\(.[0]) \(.[1])"' "$json")
    nostri+=("$a") loro+=("$b")
    rapporti+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.6f", a / b }')")
  done
  rm -f "$json"
  tempo_nostro=$(mediana "%.3f" "${nostri[@]}")
  tempo_riferimento=$(mediana "%.3f" "${loro[@]}")
  rapporto=$(mediana "%.2f" "${rapporti[@]}")
}

# mediana FORMAT NUMBER...: the median of the numbers, printed with FORMAT.
mediana() {
  local formato=$1
  shift
  printf '%s\n' "$@" | sort -g | awk -v f="$formato" '
    { v[NR] = $1 }
    END { printf f, (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Peak resident memory of a command in KiB (GNU time), or "?" when time is missing.
picco_kib() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
  else
    echo "?"
  fi
}

# riga NOME RIFERIMENTO MS_NOSTRO MS_RIFERIMENTO PICCO_NOSTRO [RAPPORTO]: one row of the
# table; the ratio is RAPPORTO when given (misura's median of pairs), else MS ÷ MS.
riga() {
  local r=${6:-}
  [ -n "$r" ] || r=$(awk -v a="$3" -v b="$4" 'BEGIN { printf "%.2f", a / b }')
  printf '| %s | %s ms | %s | %s ms | %s | %s |\n' "$1" "$3" "$2" "$4" "$r" "$5"
}
