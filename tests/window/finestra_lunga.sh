#!/usr/bin/env bash
# The real window for a whole session under Xvfb, with JavaScriptCore collecting garbage
# without pause: after more than two minutes the page still copies a code, checks again and
# uninstalls, two presses of "Disinstalla…" 1 ms apart open one confirmation and start one
# run, and the page's "Chiudi" ends the program. A frame remembered outside the screen opens
# on it. Exits 77 when no X server can be made.
set -euo pipefail
eseguibile=${1:?uso: finestra_lunga.sh ESEGUIBILE SORGENTI [SECONDI]}
sorgenti=${2:?}
attesa=${3:-125}

source "$(dirname "$0")/comune.sh"
richiedi xvfb-run dbus-run-session xdotool xclip sqlcipher
prepara_cartelle
prepara_casa "$sorgenti"
# An encrypted queue, so that the report carries a recovery code to copy.
coda_cifrata valmoreto_local_lunga "chiave lunga" 1
"$eseguibile" --controlla >"$t/rapporto.json" 2>/dev/null
python3 - "$t/rapporto.json" "$t" <<'ATTESI'
import json, sys
r = json.load(open(sys.argv[1]))
codici = [c["codiceRecupero"] for c in r["code"] if "codiceRecupero" in c]
assert codici, r["code"]
open(sys.argv[2] + "/codice", "w").write(codici[0])
open(sys.argv[2] + "/perse", "w").write(str(sum(c["modificheCrm"] + c["postaDaInviare"] +
                                              c["operazioniPosta"] for c in r["code"])))
ATTESI

# Remembered on a monitor that is no longer there.
mkdir -p "$XDG_CONFIG_HOME/disinstalla-tavelo"
printf '[DisinstallaTavelo]\nx=3000\ny=2000\nlarghezza=800\naltezza=700\n' \
  >"$XDG_CONFIG_HOME/disinstalla-tavelo/finestra.ini"

cat > "$t/sessione.sh" <<'SESSIONE'
#!/usr/bin/env bash
set -euo pipefail
t=$1 eseguibile=$2 attesa=$3
casa=$TAVELO_DISINSTALLA_CASA
fallito() { echo "FAIL: $1"; exit 1; }
# The engine collects without pause for the whole session.
JSC_collectContinuously=1 "$eseguibile" >"$t/uscita" 2>"$t/stderr" &
pid=$!
finestra=$(timeout 30 xdotool search --sync --onlyvisible --name '^Disinstalla Tavelo$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$finestra")"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 1024 ] ||
  fallito "la finestra si apre fuori dallo schermo: $X,$Y ${WIDTH}x$HEIGHT"
[ "$WIDTH" -ge 560 ] && [ "$HEIGHT" -ge 520 ] || fallito "la finestra e' sotto il minimo"
echo "cornice: $X,$Y ${WIDTH}x$HEIGHT"

sleep "$attesa"
kill -0 "$pid" 2>/dev/null || fallito "il programma e' finito durante l'attesa"
xdotool windowfocus --sync "$finestra"

# "Copia il codice"
xdotool key --clearmodifiers alt+k
for _ in $(seq 1 40); do
  [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$(cat "$t/codice")" ] && break
  sleep 0.25
done
[ "$(xclip -o -selection clipboard 2>/dev/null)" = "$(cat "$t/codice")" ] ||
  fallito "il codice non e' stato copiato dopo ${attesa}s"

# "Controlla di nuovo": only a fresh check can list this leftover.
mkdir -p "$casa/Library/Caches/com.kelvart.tavelo.ricontrollo"
echo resto >"$casa/Library/Caches/com.kelvart.tavelo.ricontrollo/resto"
xdotool key --clearmodifiers alt+r
sleep 4

# Two presses 1 ms apart and a "Controlla di nuovo" right behind them: one confirmation.
xdotool key --clearmodifiers alt+a
sleep 0.5
xdotool key --clearmodifiers --delay 1 alt+d alt+d alt+r
dialogo=$(timeout 20 xdotool search --sync --onlyvisible --name '^Disinstallare Tavelo da questo Mac\?$' | head -1)
sleep 1.5
[ "$(xdotool search --onlyvisible --name '^Disinstallare Tavelo da questo Mac\?$' | wc -l)" -eq 1 ] ||
  fallito "piu' di una conferma aperta"
xdotool windowfocus --sync "$dialogo"
xdotool key Return
for _ in $(seq 1 60); do
  ls "$casa"/Documents/Disinstallazione\ Tavelo\ *.txt >/dev/null 2>&1 && break
  sleep 0.5
done
sleep 3
if xdotool search --onlyvisible --name '^Disinstallare Tavelo da questo Mac\?$' >/dev/null; then
  fallito "una seconda conferma dopo la prima"
fi

# The page's "Chiudi" ends the program.
xdotool windowfocus --sync "$finestra"
xdotool key --clearmodifiers alt+c
for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
kill -0 "$pid" 2>/dev/null && fallito "\"Chiudi\" non chiude il programma"
wait "$pid"
SESSIONE
chmod +x "$t/sessione.sh"
in_sessione $((attesa + 150)) "$t/sessione.sh" "$t" "$eseguibile" "$attesa" ||
  { cat "$t/stderr" 2>/dev/null | tail -20; exit 1; }

fallito() { echo "FAIL: $1"; tail -20 "$t/stderr"; exit 1; }
registri=("$casa"/Documents/Disinstallazione\ Tavelo\ *.txt)
[ "${#registri[@]}" -eq 1 ] || fallito "${#registri[@]} registri: una conferma ha avviato piu' corse"
grep -q "^Modifiche non inviate al server: $(cat "$t/perse") — perdita confermata: true" "${registri[0]}" ||
  fallito "la corsa non e' quella del rapporto confermato"
[ ! -e "$app" ] || fallito "Tavelo.app e' ancora al suo posto"
[ ! -e "$casa/Library/Caches/com.kelvart.tavelo.ricontrollo" ] ||
  fallito "il resto trovato dal secondo controllo e' rimasto"
[ "$(find "$casa/.Trash" -name resto | wc -l)" -eq 1 ] || fallito "il resto non e' nel Cestino"
echo "finestra: ${attesa}s di raccolta continua, poi copia, controllo, una conferma, una corsa, Chiudi"
