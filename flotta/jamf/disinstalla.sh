#!/bin/sh
# Jamf policy script: removes Tavelo from this Mac for the users chosen, unattended, as root.
# Jamf passes "/" (the target volume), the computer's name and the user at the console as $1-$3,
# and the policy's own values as $4-$11:
#   $4 utenti: console, tutti (when empty) or names separated by commas
#   $5 gruppi: app, dati, resti, server, profili, portachiavi separated by commas (empty: what
#      the setting allows)
#   $6 accetta perdita: si or no (empty: no); unsent changes in a queue are lost only with si
#   $7 limite: seconds after which the run stops at its next safe point (empty: none)
#   $8 client aperto: rimanda (when empty) or chiudi
#   $9 the program, when it is not in /Applications
# Exit 0 when done or nothing to do; 75 when the client was open or another run was going on
# (nothing changed: let the policy retry); any other code fails the policy (see the README).
programma=${9:-"/Applications/Disinstalla Tavelo.app/Contents/MacOS/disinstalla-tavelo"}

# One line in Jamf's log, whatever the value quoted: line breaks are shown as \n, other
# control characters as ?.
rifiuta() {
  messaggio=$(printf '%s' "$1" | awk 'NR > 1 { printf "\\n" } { printf "%s", $0 }' | tr '[:cntrl:]' '?')
  printf '%s\n' "Disinstalla Tavelo: $messaggio Nulla e' stato fatto." >&2
  exit 64
}

# Jamf keeps at most 255 characters of a parameter and drops the rest without a word: a list of
# names cut there could name another user. A value that long is refused, never acted on. A value
# starting with "-" would reach the program as an option of its own (--help: exit 0, nothing
# done, the policy "Completed"): refused too.
n=4
for valore in "$4" "$5" "$6" "$7" "$8" "$9"; do
  [ "${#valore}" -lt 255 ] || rifiuta "il parametro $n e' lungo ${#valore} caratteri, il limite di Jamf: potrebbe essere stato tagliato."
  case $valore in
    -*) rifiuta "il parametro $n comincia con -: $valore." ;;
  esac
  n=$((n + 1))
done

utenti=${4:-tutti} gruppi=$5 perdita=$6 limite=$7 aperto=$8
case $utenti in
  *[!A-Za-z0-9._,-]* | ,* | *, | *,,* | *,-*) rifiuta "utenti non validi: $utenti." ;;
esac
set -- --disinstalla --consenso-amministratore --utenti "$utenti"
if [ -n "$gruppi" ]; then
  case ,$gruppi, in
    *[!a-z,]* | *,,*) rifiuta "gruppi non validi: $gruppi." ;;
  esac
  set -- "$@" --elementi "$gruppi"
fi
case $perdita in
  si) set -- "$@" --accetta-perdita ;;
  no | "") ;;
  *) rifiuta "accetta perdita: si o no, non $perdita." ;;
esac
if [ -n "$limite" ]; then
  case $limite in
    *[!0-9]*) rifiuta "limite non valido: $limite." ;;
  esac
  set -- "$@" --limite "$limite"
fi
case $aperto in
  rimanda | chiudi) set -- "$@" --client-aperto "$aperto" ;;
  "") ;;
  *) rifiuta "client aperto: rimanda o chiudi, non $aperto." ;;
esac

[ -x "$programma" ] || { echo "Disinstalla Tavelo non e' installato: $programma" >&2; exit 69; }
exec "$programma" "$@"
