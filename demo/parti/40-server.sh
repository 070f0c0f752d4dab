#!/usr/bin/env bash
# The local server's data folder with a small database, and the marker files its
# installation leaves in ~/.docker.
set -euo pipefail
casa=$1
. "$DEMO/comune.sh"
server="$casa/Library/Application Support/Tavelo Server"

mkdir -p "$server/database" "$casa/.docker"
printf 'services:\n  tavelo:\n    image: tavelo/server:2.4\n' > "$server/docker-compose.yml"
printf 'TAVELO_PORTA=8443\n' > "$server/.env"
sqlite3 "$server/database/tavelo.sqlite" \
  "CREATE TABLE contatti (id INTEGER PRIMARY KEY, nome TEXT);
   INSERT INTO contatti (nome) VALUES ('Anna Rossi'), ('Marco Bianchi');"
file_casuale "$server/log/server.log" 3000

printf 'completata\n' > "$casa/.docker/tavelo-installazione-stato"
printf '{"versione": "2.4"}\n' > "$casa/.docker/tavelo-installazione-richiesta"
printf '1\n' > "$casa/.docker/tavelo-server-installato"
printf '{}\n' > "$casa/.docker/config.json"
