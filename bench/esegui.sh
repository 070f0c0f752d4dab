#!/usr/bin/env bash
# Every benchmark in one run, printed as one table: each row times the program against its
# peer tool in the same run. BUILD names the build folder (default build/). A benchmark's
# rows are the lines of its output that begin with "|"; any other output is shown below.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
export BUILD="$build" BENCH_GIA_COMPILATO=1
compila_bench bench-peso bench-albero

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
  trovate=$(grep '^|' <<<"$uscita" | grep -v -e '^| *Benchmark' -e '^|[-| ]*$' || true)
  [ -n "$trovate" ] && righe+="$trovate"$'\n'
  resto=$(grep -v '^|' <<<"$uscita" || true)
  [ -n "$resto" ] && altro+="### $nome"$'\n'"$resto"$'\n\n'
done

echo
echo "Machine: $(nproc) cores, $(uname -sr), $(date -u +%Y-%m-%d)"
echo
echo "| Benchmark | Program | Peer | Peer time | Ratio | Peak memory |"
echo "|---|---|---|---|---|---|"
printf '%s' "$righe"
[ -z "$altro" ] || printf '\n%s' "$altro"
