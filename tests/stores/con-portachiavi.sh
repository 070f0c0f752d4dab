#!/bin/sh
# Runs a command against a Secret Service of its own: a private D-Bus session, a throw-away
# HOME and XDG_RUNTIME_DIR, no display, and gnome-keyring's secrets component unlocked with a
# password given on its input. The user's own keyring is never reached.
#   con-portachiavi.sh COMMAND [ARGUMENTS...]
set -eu

casa=$(mktemp -d "${TMPDIR:-/tmp}/disinstalla-portachiavi-XXXXXX")
trap 'rm -rf "$casa"' EXIT INT TERM
mkdir -p "$casa/home" "$casa/dati" "$casa/config" "$casa/cache"
mkdir -m 700 "$casa/run"

env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  HOME="$casa/home" XDG_RUNTIME_DIR="$casa/run" XDG_DATA_HOME="$casa/dati" \
  XDG_CONFIG_HOME="$casa/config" XDG_CACHE_HOME="$casa/cache" \
  dbus-run-session -- sh -c '
    printf "parola-di-prova" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    # The daemon takes its bus name a moment after it returns; a request sent before that
    # would make the bus start a second, locked one.
    gdbus wait --session --timeout 10 org.freedesktop.secrets
    "$@"
  ' sh "$@"
