#!/usr/bin/env bash
# `--ripristina` of one item of RIPRISTINO_FILE (100,000) files in a test home, against `mv`
# of the same folder back, in one run: paired runs (our restore, then `mv`, each from the same
# Trash entry), and the medians compared. Then the same item with its Trash entry gone, back
# from the safety copy (copied by the safety copy's engine, compared byte for byte, renamed
# into place) against `cp -a`.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
file=${RIPRISTINO_FILE:-100000}
giri=${BENCH_GIRI:-10}
giri_copia=${BENCH_GIRI_COPIA:-5}
prepara_bench ripristino bench-albero

casa="$lavoro/casa"
originale="$casa/Library/Containers/com.kelvart.tavelo"
posto="$casa/.Trash/com.kelvart.tavelo ABC123"
copia="$casa/Documents/Tavelo - copia prima della disinstallazione 2026-01-01 10.00"
record="$casa/Documents/Disinstallazione Tavelo 2026-01-01 10.00.json"
mkdir -p "$casa/Library/Containers" "$casa/.Trash" "$casa/Documents"
"$build/bench/bench-albero" "$posto" "$file"
export TAVELO_DISINSTALLA_CASA="$casa"

# The record of the entry now at $posto, as the uninstall writes it: its head, then one line
# per event.
scrivi_record() {
  local dispositivo inode dimensione modificato nascita
  read -r dispositivo inode dimensione modificato nascita < <(stat -c '%d %i %s %.9Y %.9W' "$posto")
  cat >"$record" <<EOF
{"evento": "inizio", "versione": 2, "casa": "$casa", "prova": true, "data": "2026-01-01 10.00"}
{"evento": "copia", "cartella": "$copia", "voci": [{"percorso": "$originale", "nome": "com.kelvart.tavelo"}]}
{"evento": "cestino", "id": "file:$originale", "titolo": "Dati di Tavelo", "gruppo": "dati", "percorso": "$originale", "nelCestino": "$posto", "byte": 0, "identita": {"dispositivo": $dispositivo, "inode": $inode, "tipo": "cartella", "dimensione": $dimensione, "modificato": ${modificato/./}, "nascita": ${nascita/./}}}
EOF
}

# Milliseconds a command takes, its output dropped; the run stops if it fails.
cronometra() {
  local inizio fine
  inizio=$EPOCHREALTIME
  "$@" >/dev/null
  fine=$EPOCHREALTIME
  awk -v a="$inizio" -v b="$fine" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
}

echo "| benchmark | ours | peer | peer time | ratio | peak |"
echo "|---|---|---|---|---|---|"

scrivi_record
nostri=()
loro=()
for _ in $(seq "$giri"); do
  nostri+=("$(cronometra "$programma" --ripristina "$record")")
  [ -d "$originale" ] && [ ! -e "$posto" ] || { echo "the restore did not put it back" >&2; exit 1; }
  mv "$originale" "$posto"
  loro+=("$(cronometra mv "$posto" "$originale")")
  mv "$originale" "$posto"
done
riga "restore from the Trash, a folder of $file files (median of $giri pairs)" "mv" \
  "$(mediana "%.3f" "${nostri[@]}")" "$(mediana "%.3f" "${loro[@]}")" \
  "$(picco_kib "$programma" --ripristina "$record") KiB"

[ -d "$originale" ] || mv "$posto" "$originale"  # no GNU time: the last restore did not run

# The Trash emptied: the safety copy is all there is.
mkdir -p "$copia"
mv "$originale" "$copia/com.kelvart.tavelo"
nostri=()
loro=()
rapporti=()
for _ in $(seq "$giri_copia"); do
  nostro=$(cronometra "$programma" --ripristina "$record")
  diff -r --no-dereference "$copia/com.kelvart.tavelo" "$originale" >/dev/null
  rm -rf "$originale"
  loro_=$(cronometra cp -a "$copia/com.kelvart.tavelo" "$originale")
  rm -rf "$originale"
  nostri+=("$nostro") loro+=("$loro_")
  rapporti+=("$(awk -v a="$nostro" -v b="$loro_" 'BEGIN { printf "%.6f", a / b }')")
done
# The ratio is the median of the pairs' ratios, goal at most 0.6.
riga "restore from the safety copy, $file files, compared (median of $giri_copia pairs)" "cp -a" \
  "$(mediana "%.3f" "${nostri[@]}")" "$(mediana "%.3f" "${loro[@]}")" "—" \
  "$(mediana "%.2f" "${rapporti[@]}")"
