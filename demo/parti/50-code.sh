#!/usr/bin/env bash
# The client's local queue databases with changes not yet sent: a plain one, and one encrypted
# with SQLCipher whose key is in the test key file. The client app carries Debian's SQLCipher
# library where the real app carries its own, so that the encrypted one can be read.
set -euo pipefail
casa=$1
documenti="$casa/Library/Containers/com.kelvart.tavelo/Data/Documents"
mkdir -p "$documenti"

sqlite3 -batch "$documenti/valmoreto_local.sqlite" <<'SQL'
CREATE TABLE local_operazioni(id INTEGER PRIMARY KEY, tipo TEXT, record TEXT, creata TEXT);
INSERT INTO local_operazioni(tipo, record, creata) VALUES
  ('crea', 'contatto:Rossi Maria', '2026-12-28 09:14'),
  ('modifica', 'azienda:Officine Bertola', '2026-12-29 17:02'),
  ('elimina', 'contatto:Bianchi Luca', '2026-12-30 11:40');
CREATE TABLE local_posta_bozze(id INTEGER PRIMARY KEY, oggetto TEXT, stato TEXT);
INSERT INTO local_posta_bozze(oggetto, stato) VALUES
  ('Offerta rinnovo', 'in_uscita'), ('Re: consegna di gennaio', 'errore'), ('Appunti', 'bozza');
CREATE TABLE local_posta_operazioni(id INTEGER PRIMARY KEY, tipo TEXT, messaggio TEXT);
INSERT INTO local_posta_operazioni(tipo, messaggio) VALUES ('sposta', 'archivio:4411');
SQL

chiave=3f9a0c7e5b1d4a2f8e6c0b9d7a5f3e1c
sqlcipher -batch "$documenti/valmoreto_local_cifrato.sqlite" <<SQL
PRAGMA key = '$chiave';
CREATE TABLE local_contacts(id INTEGER PRIMARY KEY, nome TEXT, sync_status TEXT);
INSERT INTO local_contacts(nome, sync_status) VALUES
  ('Verdi Anna', 'pending'), ('Neri Paolo', 'synced'), ('Gallo Sara', 'modified'), ('Costa Ugo', 'synced');
CREATE TABLE local_posta_bozze(id INTEGER PRIMARY KEY, oggetto TEXT, stato TEXT);
INSERT INTO local_posta_bozze(oggetto, stato) VALUES ('Preventivo 2027', 'errore');
SQL
printf '{\n  "valmoreto_local_cifrato": "%s"\n}\n' "$chiave" > "$casa/chiavi-prova.json"

# Debian's SQLCipher inside the client app (made by 20-app.sh; the folders are made if missing).
# awk reads to the end: leaving early would kill ldconfig with SIGPIPE under pipefail.
sqlcipher_lib=$(ldconfig -p | awk '/libsqlcipher\.so\.0 / && !trovata {print $NF; trovata = 1}')
quadro="$casa/Applications/Tavelo.app/Contents/Frameworks/sqlcipher.framework"
mkdir -p "$quadro"
cp "$sqlcipher_lib" "$quadro/sqlcipher"
