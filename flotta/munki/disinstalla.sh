#!/bin/sh
# Munki's uninstall_script, run as root with no one at the keyboard. Exit 0 when done or nothing
# to do; any other code is a failure Munki logs and retries at its next run (75: the client was
# open, nothing changed).
exec "$PROGRAMMA" --disinstalla --consenso-amministratore --utenti "$UTENTI" $OPZIONI
