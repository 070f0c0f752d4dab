# Sourced by the real window's scripts (finestra_*.sh): what each of them sets up the same way.
# They run with `set -euo pipefail`.

# richiedi STRUMENTO...: skips the test (exit 77) when one of the programs is missing.
richiedi() {
  local strumento
  for strumento in "$@"; do
    command -v "$strumento" >/dev/null || { echo "SKIP: manca $strumento"; exit 77; }
  done
}

# prepara_cartelle [ALTRA...]: $t, a temporary folder removed at exit, holding a throw-away
# HOME and XDG_* folders (so that nothing lands in the real home) and the folders named.
prepara_cartelle() {
  t=$(mktemp -d)
  trap 'rm -rf "$t"' EXIT
  local altra
  mkdir -p "$t"/{home,config,data,cache,runtime}
  for altra in "$@"; do mkdir -p "$t/$altra"; done
  chmod 700 "$t/runtime"
  export HOME="$t/home" XDG_CONFIG_HOME="$t/config" XDG_DATA_HOME="$t/data" XDG_CACHE_HOME="$t/cache"
  export XDG_RUNTIME_DIR="$t/runtime" NO_AT_BRIDGE=1
}

# prepara_casa SORGENTI: the demo test home in $casa ($t/casa), the program's test home.
prepara_casa() {
  casa="$t/casa"
  bash "$1/demo/crea-casa-prova.sh" "$casa" >/dev/null
  export TAVELO_DISINSTALLA_CASA="$casa"
}

# coda_cifrata NOME CHIAVE RIGHE: an encrypted queue database NOME.sqlite with RIGHE unsent
# operations in the client's container, Debian's SQLCipher inside the client app ($app), and
# the key beside the demo's own keys in $t/chiavi.json, the program's test key file. The
# window must read it with the client's SQLCipher although WebKit brings its own SQLite.
coda_cifrata() {
  local nome=$1 chiave=$2 righe=$3 i inserimenti=""
  app="$casa/Applications/Tavelo.app"
  local code="$casa/Library/Containers/com.kelvart.tavelo/Data/Documents"
  mkdir -p "$app/Contents/Frameworks/sqlcipher.framework" "$code"
  cp /usr/lib/x86_64-linux-gnu/libsqlcipher.so.0 "$app/Contents/Frameworks/sqlcipher.framework/sqlcipher"
  for ((i = 0; i < righe; i++)); do inserimenti+="INSERT INTO local_operazioni DEFAULT VALUES; "; done
  sqlcipher "$code/$nome.sqlite" "PRAGMA key = '$chiave';
    CREATE TABLE local_operazioni (id INTEGER PRIMARY KEY); $inserimenti" >/dev/null
  python3 - "$casa/chiavi-prova.json" "$t/chiavi.json" "$nome" "$chiave" <<'CHIAVI'
import json, os, sys
chiavi = json.load(open(sys.argv[1])) if os.path.exists(sys.argv[1]) else {}
chiavi[sys.argv[3]] = sys.argv[4]
json.dump(chiavi, open(sys.argv[2], "w"))
CHIAVI
  export TAVELO_DISINSTALLA_CHIAVI_PROVA="$t/chiavi.json"
}

# in_sessione SECONDI PROGRAMMA ARGOMENTI...: runs the program on a private session bus and
# a private X server, for at most SECONDI seconds, so that no bus, display or accessibility
# process outlives it. The bus daemon's warning about its file limit (as root) is noise.
in_sessione() {
  local secondi=$1
  shift
  timeout "$secondi" dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$@" \
    2> >(grep --line-buffered -v 'Failed to set fd limit to ' >&2)
}
