#!/bin/sh
# Munki's uninstallcheck_script: exit 0 when something of Tavelo is still on this Mac (Munki then
# runs the uninstall script), any other exit when nothing is (nothing to do).
exec "$PROGRAMMA" --presente --utenti "$UTENTI"
