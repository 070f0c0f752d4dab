#!/bin/sh
# Tavelo Server: the uninstall procedure. "Disinstalla Tavelo" runs it with
# TAVELO_SERVER_SCELTA="Disinstalla Tavelo Server"; by hand, set that variable too.
#
# In order, stopping at the first failure with nothing further removed:
#   1. checks every path it will touch: never empty, never "/", the data folder not a link;
#   2. finds the Docker client (PATH first, then the usual places) and asks the engine;
#   3. stops the Compose project "taveloserver", so that its database files stand still;
#   4. copies the database files of the data folder into a new folder in Documents and
#      compares the copy byte by byte;
#   5. takes the project down with its volumes;
#   6. moves the data folder to the Trash (Finder on macOS, gio on Linux), never deletes it;
#   7. with TAVELO_DISINSTALLA_DOCKER=1, moves Docker Desktop to the Trash (macOS).
#
# The database files: every file of the data folder named *.sqlite, *.sqlite3, *.db or *.sql
# (with the SQLite -wal, -shm and -journal files beside them), and everything inside a folder
# named "database" at any depth; links are not followed. Their folders are kept in the copy.
#
# Docker: the engine is asked through $HOME/.docker/run/docker.sock when that socket exists
# (Docker Desktop), otherwise through the client's own default. An engine that does not
# answer stops the procedure when Docker Desktop is installed (it can be started and the
# removal repeated); with no Docker Desktop there is no project to stop and the rest goes on.
#
# Output: plain lines for the log, and these markers at the start of a line:
#   TAVELO_AVANZAMENTO=<path>  the progress page, kept up to date while this runs
#   TAVELO_ERRORE=<reason>     the removal failed; the reason is for the user
#   TAVELO_AVVISO=<notice>     the removal went through; what follows the first colon is shown

set -u
umask 077

progetto=taveloserver
scelta_attesa="Disinstalla Tavelo Server"
docker_desktop=/Applications/Docker.app

cartella_tmp=""
pagina=""

fallisci() {
    printf 'TAVELO_ERRORE=%s\n' "$1"
    exit 1
}

# A path this procedure may touch: absolute, not "/", nothing empty.
sicuro() {
    case "$1" in
    "" | / | //*) return 1 ;;
    /*) return 0 ;;
    *) return 1 ;;
    esac
}

# shellcheck disable=SC2317  # run by the trap below
pulisci() {
    if [ -n "$cartella_tmp" ] && sicuro "$cartella_tmp"; then
        rm -f "$cartella_tmp/avanzamento.html" "$cartella_tmp/avanzamento.nuovo"
        rmdir "$cartella_tmp" 2>/dev/null
    fi
    return 0
}
trap pulisci EXIT
trap 'exit 1' HUP INT TERM

# The progress page: written whole beside itself, then renamed, so it is never read half done.
avanza() {
    printf '%s\n' "$1"
    [ -n "$pagina" ] || return 0
    printf '%s\n' "<!DOCTYPE html><html lang=\"it\"><head><meta charset=\"utf-8\"><title>Tavelo Server</title></head><body><h1>Disinstallo Tavelo Server</h1><p>$1</p><div class=\"barra\"><div style=\"width:$2%\"></div></div></body></html>" \
        >"$cartella_tmp/avanzamento.nuovo" 2>/dev/null &&
        mv -f "$cartella_tmp/avanzamento.nuovo" "$pagina" 2>/dev/null
    return 0
}

# Moves one item to the Trash; true only when it is gone from its place.
nel_cestino() {
    if [ "$(uname -s)" = Darwin ]; then
        osascript -e 'on run argv' \
            -e 'tell application "Finder" to delete (POSIX file (item 1 of argv) as alias)' \
            -e 'end run' "$1" >/dev/null 2>&1 || return 1
    else
        gio trash -- "$1" 2>&1 || return 1
    fi
    [ ! -e "$1" ] && [ ! -L "$1" ]
}

docker_cli=""
ospite=""
dockerc() {
    if [ -n "$ospite" ]; then
        "$docker_cli" --host "$ospite" "$@"
    else
        "$docker_cli" "$@"
    fi
}

trova_docker() {
    trovato=$(command -v docker 2>/dev/null) || trovato=""
    case "$trovato" in
    /*) [ -x "$trovato" ] && docker_cli=$trovato && return 0 ;;
    esac
    for candidato in /Applications/Docker.app/Contents/Resources/bin/docker \
        /usr/local/bin/docker /opt/homebrew/bin/docker; do
        if [ -f "$candidato" ] && [ -x "$candidato" ]; then
            docker_cli=$candidato
            return 0
        fi
    done
    return 1
}

# Prints one x per database file of the data folder (run inside it).
conta_database() {
    find . -type f \( -name '*.sqlite' -o -name '*.sqlite3' -o -name '*.db' -o -name '*.sql' \
        -o -name '*.sqlite-wal' -o -name '*.sqlite-shm' -o -name '*.sqlite-journal' \
        -o -name '*.db-wal' -o -name '*.db-shm' -o -name '*.db-journal' \
        -o -path '*/database/*' \) -exec sh -c 'for f do printf x; done' sh {} +
}

# Copies the database files into $1 keeping their folders, and compares each copy.
copia_database() {
    find . -type f \( -name '*.sqlite' -o -name '*.sqlite3' -o -name '*.db' -o -name '*.sql' \
        -o -name '*.sqlite-wal' -o -name '*.sqlite-shm' -o -name '*.sqlite-journal' \
        -o -name '*.db-wal' -o -name '*.db-shm' -o -name '*.db-journal' \
        -o -path '*/database/*' \) -exec sh -c '
        meta=$1
        shift
        for f do
            mkdir -p "$meta/${f%/*}" && cp -p "$f" "$meta/$f" && cmp -s "$f" "$meta/$f" || exit 1
        done' sh "$1" {} +
}

# --- 1. What this run may touch -------------------------------------------------------------

[ "${TAVELO_SERVER_SCELTA:-}" = "$scelta_attesa" ] ||
    fallisci "la procedura e' partita senza la scelta \"$scelta_attesa\": non ho fatto nulla."

casa=${HOME:-}
if ! sicuro "$casa" || [ ! -d "$casa" ]; then
    fallisci "la cartella Inizio dell'utente non e' nota: non ho fatto nulla."
fi
dati="$casa/Library/Application Support/Tavelo Server"
documenti="$casa/Documents"
if ! sicuro "$dati" || ! sicuro "$documenti"; then
    fallisci "percorsi non validi: non ho fatto nulla."
fi
[ -L "$dati" ] &&
    fallisci "la cartella di Tavelo Server e' un collegamento ad altro: l'ho lasciata com'e'."

cartella_tmp=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-server.XXXXXX") || cartella_tmp=""
if [ -n "$cartella_tmp" ] && sicuro "$cartella_tmp" && [ -d "$cartella_tmp" ]; then
    pagina="$cartella_tmp/avanzamento.html"
    avanza "Controllo l'installazione…" 5
    printf 'TAVELO_AVANZAMENTO=%s\n' "$pagina"
else
    cartella_tmp=""
    avanza "Controllo l'installazione…" 5
fi

# --- 2. Docker ------------------------------------------------------------------------------

avanza "Cerco Docker…" 10
con_docker=no
if trova_docker; then
    [ -S "$casa/.docker/run/docker.sock" ] && ospite="unix://$casa/.docker/run/docker.sock"
    if dockerc info --format '{{.ServerVersion}}' >/dev/null 2>&1; then
        con_docker=si
        printf 'Docker risponde: %s\n' "$docker_cli"
    elif [ -d "$docker_desktop" ]; then
        fallisci "Docker non risponde: apri Docker Desktop, aspetta che sia partito e ripeti la disinstallazione. Non ho tolto nulla."
    else
        printf '%s\n' "Docker non risponde e Docker Desktop non c'e': nessun progetto da fermare."
    fi
else
    printf '%s\n' "Docker non c'e': nessun progetto da fermare."
fi

progetto_presente=no
if [ "$con_docker" = si ]; then
    contenitori=$(dockerc ps -a -q --filter "label=com.docker.compose.project=$progetto" 2>/dev/null) ||
        fallisci "Docker non ha elencato i container di Tavelo Server. Non ho tolto nulla."
    volumi=$(dockerc volume ls -q --filter "label=com.docker.compose.project=$progetto" 2>/dev/null) ||
        fallisci "Docker non ha elencato i volumi di Tavelo Server. Non ho tolto nulla."
    [ -n "$contenitori" ] || [ -n "$volumi" ] && progetto_presente=si
fi

# --- 3. Stop the server ---------------------------------------------------------------------

if [ "$progetto_presente" = si ] && [ -n "$contenitori" ]; then
    avanza "Fermo Tavelo Server…" 20
    dockerc compose -p "$progetto" stop 2>&1 ||
        fallisci "Docker non ha fermato Tavelo Server. Non ho tolto nulla."
fi

# --- 4. Safety copy of the database ---------------------------------------------------------

copia_nome=""
if [ -d "$dati" ]; then
    avanza "Copio il database in Documenti…" 30
    cd "$dati" || fallisci "non riesco a leggere la cartella di Tavelo Server. Non ho tolto nulla."
    segni=$(conta_database) ||
        fallisci "non riesco a leggere tutta la cartella di Tavelo Server. Non ho tolto nulla."
    quanti=${#segni}
    if [ "$quanti" -gt 0 ]; then
        mkdir -p "$documenti" 2>/dev/null
        data=$(date '+%Y-%m-%d %H.%M')
        base="Tavelo Server - database $data"
        n=1
        copia_nome=$base
        # mkdir without -p fails on an existing name: an earlier copy is never written into.
        until mkdir "$documenti/$copia_nome" 2>/dev/null; do
            n=$((n + 1))
            [ "$n" -le 99 ] || fallisci "non riesco a creare la cartella per la copia del database in Documenti. Non ho tolto nulla."
            copia_nome="$base $n"
        done
        copia_database "$documenti/$copia_nome" ||
            fallisci "la copia del database in Documenti non e' riuscita (spazio o permessi?). Non ho tolto nulla; la copia parziale e' in Documenti/$copia_nome."
        printf 'Database: %s file copiati in Documenti/%s\n' "$quanti" "$copia_nome"
    else
        printf '%s\n' "Nella cartella di Tavelo Server non c'e' un database da copiare."
    fi
    cd / || true
elif [ -e "$dati" ]; then
    printf '%s\n' "Al posto della cartella di Tavelo Server c'e' un file: lo lascio com'e'."
else
    printf '%s\n' "La cartella di Tavelo Server non c'e'."
fi

# --- 5. Docker project down with its volumes ------------------------------------------------

if [ "$progetto_presente" = si ]; then
    avanza "Tolgo Tavelo Server da Docker…" 50
    dockerc compose -p "$progetto" down --volumes --remove-orphans 2>&1 ||
        fallisci "Docker non ha tolto il progetto di Tavelo Server. La cartella del server e' rimasta al suo posto."
elif [ "$con_docker" = si ]; then
    printf '%s\n' "In Docker non c'e' il progetto $progetto."
fi

# --- 6. Data folder to the Trash ------------------------------------------------------------

tolti="Tavelo Server"
if [ -d "$dati" ] && [ ! -L "$dati" ]; then
    avanza "Sposto la cartella di Tavelo Server nel Cestino…" 75
    nel_cestino "$dati" ||
        fallisci "non sono riuscito a spostare nel Cestino la cartella di Tavelo Server: e' rimasta in Libreria/Application Support."
fi

# --- 7. Docker Desktop ----------------------------------------------------------------------

if [ "${TAVELO_DISINSTALLA_DOCKER:-}" = 1 ]; then
    if [ "$(uname -s)" != Darwin ]; then
        printf '%s\n' "Docker Desktop: su questo sistema non c'e' nulla da togliere."
    elif [ -L "$docker_desktop" ] || [ ! -d "$docker_desktop" ]; then
        printf '%s\n' "Docker Desktop non e' in Applicazioni."
    else
        avanza "Sposto Docker Desktop nel Cestino…" 90
        osascript -e 'quit app "Docker"' >/dev/null 2>&1 || true
        nel_cestino "$docker_desktop" ||
            fallisci "Tavelo Server e' stato tolto, ma Docker Desktop non si e' potuto spostare nel Cestino: chiudilo e spostalo a mano."
        tolti="$tolti e Docker Desktop"
    fi
fi

avanza "Fatto." 100
if [ -n "$copia_nome" ]; then
    printf 'TAVELO_AVVISO=Disinstallazione riuscita: %s (copia del database in Documenti/%s)\n' \
        "$tolti" "$copia_nome"
else
    printf 'TAVELO_AVVISO=Disinstallazione riuscita: %s\n' "$tolti"
fi
exit 0
