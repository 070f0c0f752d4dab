#!/bin/sh
# Munki's uninstallcheck_script: exit 0 when something of Tavelo may still be on this Mac (Munki
# then runs the uninstall script), any other exit when nothing is (nothing to do). Only the
# program's own "nothing here", 1, is read as clean: an error (a user gone from --utenti: 64), a
# missing program (127) or a stop by a signal runs the removal, which then fails loudly.
"$PROGRAMMA" --presente --utenti "$UTENTI"
[ $? -eq 1 ] && exit 1
exit 0
