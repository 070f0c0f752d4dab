#!/usr/bin/env bash
# Installs, builds, writes the demo test home and prints the report of `--controlla` for it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Installing and building report on standard error, so that standard output is the report.
bash "$root/scripts/installa-dipendenze.sh" >&2
bash "$root/scripts/compila.sh" >&2
casa="$root/build/casa-demo"
rm -rf "$casa"
bash "$root/demo/crea-casa-prova.sh" "$casa"
echo "demo: test home in $casa, its report follows" >&2
export TAVELO_DISINSTALLA_CASA="$casa"
[ -f "$casa/chiavi-prova.json" ] && export TAVELO_DISINSTALLA_CHIAVI_PROVA="$casa/chiavi-prova.json"
"$root/build/Disinstalla Tavelo.app/Contents/MacOS/disinstalla-tavelo" --controlla
