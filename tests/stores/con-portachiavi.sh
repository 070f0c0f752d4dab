#!/bin/sh
# Runs a command against a Secret Service of its own: a private D-Bus session, a throw-away
# HOME and XDG_RUNTIME_DIR, no display, and gnome-keyring's secrets component unlocked with a
# password given on its input. The user's own keyring is never reached.
#   con-portachiavi.sh COMMAND [ARGUMENTS...]
set -eu

casa=$(mktemp -d "${TMPDIR:-/tmp}/disinstalla-portachiavi-XXXXXX")
# The bus daemon writes its messages to a file of its own, shown at the end: started as root,
# it warns each time that the system does not let it raise its descriptor limit, and only that
# line is left out, so that a real warning stands out.
trap 'grep -sv "Failed to set fd limit to " "$casa/dbus-daemon.log" >&2 || true; rm -rf "$casa"' \
  EXIT INT TERM
mkdir -p "$casa/home" "$casa/dati" "$casa/config" "$casa/cache"
mkdir -m 700 "$casa/run"
cat > "$casa/dbus-daemon" <<'DEMONE'
#!/bin/sh
exec dbus-daemon "$@" 2>>"${0%/*}/dbus-daemon.log"
DEMONE
chmod +x "$casa/dbus-daemon"

env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  HOME="$casa/home" XDG_RUNTIME_DIR="$casa/run" XDG_DATA_HOME="$casa/dati" \
  XDG_CONFIG_HOME="$casa/config" XDG_CACHE_HOME="$casa/cache" \
  dbus-run-session --dbus-daemon="$casa/dbus-daemon" -- sh -c '
    printf "parola-di-prova" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    # The daemon takes its bus name a moment after it returns; a request sent before that
    # would make the bus start a second, locked one.
    gdbus wait --session --timeout 10 org.freedesktop.secrets
    "$@"
  ' sh "$@"
