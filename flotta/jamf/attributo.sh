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
# Jamf keeps the text between the first <result> and </result>: only one whole line is passed on.
case $riga in
  *"$a_capo"*) echo "<result>errore</result>" ;;
  "<result>"*"</result>") echo "$riga" ;;
  *) echo "<result>errore</result>" ;;
esac
