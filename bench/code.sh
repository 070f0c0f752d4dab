#!/usr/bin/env bash
# The queue reader against `sqlite3 -readonly` counting the same rows, in the same run, warm
# cache: `--controlla` of a test home holding one database of 1 GiB, first plain (rollback
# mode), then in WAL mode with 64 MiB of changes still in its log. Checks that both count the
# same rows, that the home is untouched by the program, and gives the bytes the program
# wrote into TMPDIR (files it opened or made there, seen by strace).
#   bash bench/code.sh          (BUILD=folder for another build; CODE_MIB, CODE_LOG_MIB to scale)
set -euo pipefail
source "$(dirname "$0")/comune.sh"
mib=${CODE_MIB:-1024}
log_mib=${CODE_LOG_MIB:-64}
prepara_bench code

# casa NAME: a test home with an empty container's Documents; prints the database's path.
casa() {
  local documenti="$lavoro/$1/Library/Containers/com.kelvart.tavelo/Data/Documents"
  mkdir -p "$documenti"
  echo "$documenti/valmoreto_local.sqlite"
}

# righe N: an INSERT of N rows of 3000 random bytes each (one row to a 4 KiB page).
righe() {
  echo "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)" \
    "INSERT INTO local_operazioni(dati) SELECT randomblob(3000) FROM n;"
}

schema="CREATE TABLE local_operazioni(id INTEGER PRIMARY KEY, dati BLOB);"
semplice=$(casa semplice)
sqlite3 "$semplice" "$schema" "$(righe $((mib * 256)))"
wal=$(casa wal)
sqlite3 "$wal" "PRAGMA journal_mode = WAL;" "$schema" "$(righe $(((mib - log_mib) * 256)))" >/dev/null
# The log's changes stay in it: no checkpoint, not even when the writer closes.
sqlite3 "$wal" ".dbconfig no_ckpt_on_close on" "PRAGMA wal_autocheckpoint = 0;" \
  "$(righe $((log_mib * 256)))" >/dev/null
echo "Database: $(du -h --apparent-size "$semplice" | cut -f1) semplice;" \
  "$(du -h --apparent-size "$wal" | cut -f1) + $(du -h --apparent-size "$wal-wal" | cut -f1) di log" >&2

tmp="$lavoro/tmp"
mkdir -p "$tmp"
export TMPDIR="$tmp" TAVELO_DISINSTALLA_CHIAVI_PROVA=
query="SELECT count(*) FROM local_operazioni"
for nome in semplice wal; do
  db=${!nome}
  casa_prova="$lavoro/$nome"
  export TAVELO_DISINSTALLA_CASA="$casa_prova"
  attese=$(sqlite3 -readonly "$db" "$query")  # makes the index a reader of the log needs
  contate=$("$programma" --controlla 2>/dev/null |
    jq '.code[0].modificheCrm')
  if [ "$attese" != "$contate" ]; then
    echo "$nome: sqlite3 conta $attese righe, il programma $contate" >&2
    exit 1
  fi
  prima=$(find "$casa_prova" -printf '%p %s %b %T@ %C@\n' | sort)
  tracce="$lavoro/strace-$nome"
  strace -f -qq -o "$tracce" -e trace=%file \
    "$programma" --controlla >/dev/null 2>&1
  if [ "$(find "$casa_prova" -printf '%p %s %b %T@ %C@\n' | sort)" != "$prima" ]; then
    echo "$nome: il programma ha cambiato la casa" >&2
    exit 1
  fi
  # Anything opened or made in TMPDIR would show there; nothing opened, nothing written.
  in_tmp=$(grep -c -F "\"$tmp/" "$tracce" || true)
  scritti=0
  [ "$in_tmp" = 0 ] || scritti="$in_tmp file aperti"
  misura "code-$nome" \
    "'$programma' --controlla" "sqlite3 -readonly '$db' '$query'"
  picco=$(picco_kib "$programma" --controlla)
  if [ "$nome" = semplice ]; then
    titolo="--controlla, 1 plain database of $mib MiB ($contate rows)"
  else
    titolo="--controlla, 1 database of $mib MiB in WAL mode, $log_mib MiB in the log ($contate rows)"
  fi
  echo "$nome: ${tempo_nostro} ms, sqlite3 -readonly ${tempo_riferimento} ms, $contate righe;" \
    "byte scritti in TMPDIR: $scritti" >&2
  riga "$titolo" "sqlite3 -readonly" "$tempo_nostro" "$tempo_riferimento" \
    "${picco} KiB; $scritti bytes to TMPDIR" "$rapporto"
done
