#!/usr/bin/env bash
# Every benchmark in one run, printed as one table: each row times the program against its
# peer tool in the same run. BUILD names the build folder (default build/). A benchmark's
# rows are the lines of its output that begin with "|"; any other output is shown below.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
export BUILD="$build" BENCH_GIA_COMPILATO=1
# Every benchmark program listed in bench/CMakeLists.txt, once for all the scripts.
compila_bench $(sed -n 's/^add_executable(\(bench-[^ )]*\).*/\1/p' "$root/bench/CMakeLists.txt")

# The table rows of a benchmark's output in the suite's columns, header rows left out. A row
# of five cells (name, program, peer time, ratio, peak) gets the peer's name added.
righe_tabella() {
  local nome=$1 pari
  case "$nome" in
    ispezione) pari="du -sB1 Library" ;;
    copia) pari="cp -a / mv" ;;
    *) pari="—" ;;
  esac
  awk -F'|' -v pari="$pari" '
    /^\|/ {
      n = NF - 2
      primo = tolower($2); gsub(/^ +| +$/, "", primo)
      if (primo == "benchmark" || primo == "misura" || primo ~ /^-+$/) next
      if (n == 5) { print "|" $2 "|" $3 "| " pari " |" $4 "|" $5 "|" $6 "|"; next }
      print
    }'
}

righe=""
altro=""
for nome in peso ispezione copia avvio; do
  script="$root/bench/$nome.sh"
  if [ ! -f "$script" ]; then
    righe+="| $nome | — | — | — | not built yet | — |"$'\n'
    continue
  fi
  echo "== $nome" >&2
  if ! uscita=$(bash "$script"); then
    righe+="| $nome | — | — | — | FAILED | — |"$'\n'
    altro+="### $nome (failed)"$'\n'"$uscita"$'\n\n'
    continue
  fi
  trovate=$(righe_tabella "$nome" <<<"$uscita")
  [ -n "$trovate" ] && righe+="$trovate"$'\n'
  resto=$(grep -v -e '^|' -e '^$' <<<"$uscita" || true)
  [ -n "$resto" ] && altro+="### $nome"$'\n'"$resto"$'\n\n'
done

echo
echo "Machine: $(nproc) cores, $(uname -sr), $(date -u +%Y-%m-%d)"
echo
echo "| Benchmark | Program | Peer | Peer time | Ratio | Peak memory |"
echo "|---|---|---|---|---|---|"
printf '%s' "$righe"
[ -z "$altro" ] || printf '\n%s' "$altro"
