#!/usr/bin/env bash
# The inspection of a large home against GNU du over its Library, in the same run, warm cache:
# the demo home with tens of thousands of small files added to a client container and to the
# client's Caches. Prints both times, their ratio (ours / du) and a check that the sizes
# reported for the two big items equal what find counts.
#   bash bench/ispezione.sh          (BUILD=folder to use another build, FILE_PER_CARTELLA,
#                                     CARTELLE_CONTENITORE, CARTELLE_CACHE to scale; PRIMA=folder
#                                     adds the rows of an earlier build, timed in the same run)
set -euo pipefail
source "$(dirname "$0")/comune.sh"
per_cartella=${FILE_PER_CARTELLA:-100}
cartelle_contenitore=${CARTELLE_CONTENITORE:-400}
cartelle_cache=${CARTELLE_CACHE:-200}
prepara_bench ispezione
casa="$lavoro/casa"
bash "$root/demo/crea-casa-prova.sh" "$casa"

# riempi FOLDER COUNT: COUNT subfolders of FOLDER, each holding per_cartella files of 600
# bytes of random content.
riempi() {
  local i
  for ((i = 0; i < $2; i++)); do
    mkdir -p "$1/$((i % 16))/$i"
    head -c $((per_cartella * 600)) /dev/urandom |
      split -a 4 -b 600 - "$1/$((i % 16))/$i/f"
  done
}
contenitore="$casa/Library/Containers/com.kelvart.tavelo/Data/Library/Caches/anteprime"
cache="$casa/Library/Caches/com.kelvart.tavelo/fsCachedData"
riempi "$contenitore" "$cartelle_contenitore"
riempi "$cache" "$cartelle_cache"
file=$(find "$casa/Library" ! -type d | wc -l)
echo "Casa di prova: $file file nella Libreria" >&2

export TAVELO_DISINSTALLA_CASA="$casa"
# Every core, then the cores restricted to one and to two (both commands alike).
declare -A nostro du_ms rapporti
programma_prima=""
[ -z "${PRIMA:-}" ] || programma_prima="$(realpath -m "$PRIMA")/Disinstalla Tavelo.app/Contents/MacOS/disinstalla-tavelo"
for cpu in tutti 0 0-1; do
  prima=""
  [ "$cpu" = tutti ] || prima="taskset -c $cpu "
  BENCH_GIRI=${GIRI:-15} BENCH_RISCALDAMENTO=3 \
    misura ispezione "$prima'$programma' --controlla" "${prima}du -sB1 '$casa/Library'"
  nostro[$cpu]=$tempo_nostro du_ms[$cpu]=$tempo_riferimento rapporti[$cpu]=$rapporto
  [ -n "$programma_prima" ] || continue
  BENCH_GIRI=${GIRI:-15} BENCH_RISCALDAMENTO=3 \
    misura ispezione "$prima'$programma_prima' --controlla" "${prima}du -sB1 '$casa/Library'"
  nostro[prima$cpu]=$tempo_nostro du_ms[prima$cpu]=$tempo_riferimento rapporti[prima$cpu]=$rapporto
done

# The sizes in the report are find's allocated blocks × 512, for the two grown items.
rapporto="$lavoro/rapporto.json"
"$programma" --controlla >"$rapporto" 2>/dev/null
controlla_peso() {
  local atteso trovato
  atteso=$(find "$1" -mindepth 1 ! -type d -printf '%b\n' | awk '{ s += $1 } END { print s * 512 }')
  trovato=$(jq --arg p "$1" '.elementi[] | select(.percorso == $p) | .byte' "$rapporto")
  [ "$atteso" = "$trovato" ] && echo "uguale" || echo "DIVERSO ($trovato invece di $atteso)"
}
peso_contenitore=$(controlla_peso "$casa/Library/Containers/com.kelvart.tavelo")
peso_cache=$(controlla_peso "$casa/Library/Caches/com.kelvart.tavelo")

picco=$(picco_kib "$programma" --controlla)

printf '\n| Misura | Disinstalla Tavelo | du -sB1 Library | Rapporto | Picco memoria |\n'
printf '|---|---|---|---|---|\n'
righe=(tutti 0 0-1)
[ -z "$programma_prima" ] || righe+=(primatutti prima0 prima0-1)
for cpu in "${righe[@]}"; do
  case "${cpu#prima}" in
    tutti) dove="" ;;
    0) dove=", one core" ;;
    *) dove=", two cores" ;;
  esac
  [ "$cpu" = "${cpu#prima}" ] || dove+=" (earlier build)"
  printf '| --controlla, %s files in Library%s | %s ms | %s ms | %s | %s KiB |\n' "$file" "$dove" \
    "${nostro[$cpu]}" "${du_ms[$cpu]}" "${rapporti[$cpu]}" "$picco"
done
printf '\nPeso del contenitore: %s; peso della cache: %s\n' "$peso_contenitore" "$peso_cache"
