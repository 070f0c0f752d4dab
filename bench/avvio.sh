#!/usr/bin/env bash
# `--controlla` on an empty test home against /bin/true, in one run; fails when a GUI library
# is loaded. Prints one table row.
set -euo pipefail
source "$(dirname "$0")/comune.sh"
prepara_bench avvio
casa=$lavoro

caricate=$(TAVELO_DISINSTALLA_CASA="$casa" LD_DEBUG=files "$programma" --controlla 2>&1 >/dev/null |
  sed -n 's/.*file=\([^ ]*\) .*generating link map.*/\1/p' | sort -u)
grafiche=$(grep -E 'gtk|gdk|webkit|javascriptcore|cairo|pango|X11|wayland|libfinestra' <<<"$caricate" || true)
if [ -n "$grafiche" ]; then
  echo "--controlla carica librerie grafiche:" >&2
  echo "$grafiche" >&2
  exit 1
fi

export TAVELO_DISINSTALLA_CASA="$casa"
BENCH_GIRI=${BENCH_GIRI:-50} BENCH_RISCALDAMENTO=${BENCH_RISCALDAMENTO:-5} \
  misura avvio "'$programma' --controlla" "/bin/true"
picco=$(picco_kib "$programma" --controlla)
echo "--controlla su una casa vuota: ${tempo_nostro} ms, /bin/true ${tempo_riferimento} ms;" \
  "$(wc -l <<<"$caricate") librerie, nessuna grafica" >&2
riga "--controlla start-up, empty home" "/bin/true" "$tempo_nostro" "$tempo_riferimento" \
  "${picco} KiB (no GUI library loaded)" "$rapporto"
