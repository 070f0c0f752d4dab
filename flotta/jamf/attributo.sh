#!/bin/sh
# Jamf extension attribute: one <result> line with the state of Tavelo on this Mac, e.g.
# "<result>presente app=2.4.1 utenti=2 server=si</result>" or "<result>assente</result>".
# Jamf gives an attribute no parameters: where the program lies elsewhere, change this line.
programma="/Applications/Disinstalla Tavelo.app/Contents/MacOS/disinstalla-tavelo"
if [ ! -x "$programma" ]; then
  echo "<result>Disinstalla Tavelo non installato</result>"
  exit 0
fi
riga=$("$programma" --stato --formato jamf --utenti tutti 2>/dev/null)
a_capo='
'
errore() {
  echo "<result>errore</result>"
  exit 0
}
# Jamf keeps the text between the first <result> and </result>: only one whole line is passed on.
case $riga in
  *"$a_capo"*) errore ;;
  "<result>"*"</result>") ;;
  *) errore ;;
esac
stato=${riga#<result>}
stato=${stato%</result>}
[ "$stato" = assente ] && { echo "<result>assente</result>"; exit 0; }
case $stato in
  presente | "presente "*) ;;
  *) errore ;;
esac
# The version comes from an Info.plist a user may have written: only its letters, digits and
# dots, at most 32 of them, so that no markup, direction mark or invalid byte reaches Jamf.
resto=${stato#presente }
versione=
case $resto in
  app=*)
    versione=${resto%% *}
    versione=$(printf '%s' "${versione#app=}" | LC_ALL=C tr -cd '0-9A-Za-z.' | cut -c 1-32)
    case $resto in
      *" "*) resto=${resto#* } ;;
      *) resto= ;;
    esac
    ;;
esac
risultato=presente
[ -n "$versione" ] && risultato="$risultato app=$versione"
# The counts, when the program's line still holds them whole (it is cut at its own limit).
utenti=${resto#utenti=}
utenti=${utenti%% *}
case $resto in
  "utenti=$utenti server=si" | "utenti=$utenti server=no")
    case $utenti in
      "" | *[!0-9]*) ;;
      *) risultato="$risultato $resto" ;;
    esac
    ;;
esac
echo "<result>$risultato</result>"
