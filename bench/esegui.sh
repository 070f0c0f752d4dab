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
    ripristino) pari="mv" ;;
    code) pari="sqlite3 -readonly" ;;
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

# The copy benchmark prints each move to the Trash in microseconds ("NAME<TAB>µs"); each gets
# a row against `mv` of one file within a folder, timed here in the same run.
spostamenti_contro_mv() {
  local spostamenti cartella csv mv_ms
  spostamenti=$(awk -F'\t' 'NF == 2 && $2 ~ /^[0-9.]+$/' || true)
  [ -n "$spostamenti" ] || return 0
  cartella=$(mktemp -d "${BENCH_CARTELLA:-/tmp}/bench-mv.XXXXXX")
  csv=$(mktemp)
  hyperfine -N --style none --warmup 3 --runs 30 --prepare "touch $cartella/a" \
    --export-csv "$csv" "mv $cartella/a $cartella/b" >&2
  mv_ms=$(awk -F, 'NR == 2 { printf "%.3f", $2 * 1000 }' "$csv")
  rm -rf "$cartella" "$csv"
  while IFS=$'\t' read -r voce micro; do
    riga "move to the Trash: $voce" "mv" "$(awk -v u="$micro" 'BEGIN { printf "%.3f", u / 1000 }')" \
      "$mv_ms" "—"
  done <<<"$spostamenti"
}

righe=""
altro=""
for nome in peso ispezione copia ripristino code avvio; do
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
  if [ "$nome" = copia ]; then
    mosse=$(spostamenti_contro_mv <<<"$uscita")
    [ -n "$mosse" ] && righe+="$mosse"$'\n'
  fi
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
