#!/usr/bin/env bash
# The real window end to end under Xvfb: the page checks a demo test home, the user uninstalls
# with the keyboard, puts it all back from the outcome page when the run left its restore
# record, and the home is checked afterwards. Exits 77 when no X server can be made.
# With SCHERMATE=DIR the report, the ready "Disinstalla…" with the keyboard focus, the
# confirmation alert, the outcome and the restore's outcome are saved there as PNG files,
# their names ending with SCHERMATE_SUFFISSO if given.
set -euo pipefail
eseguibile=${1:?uso: finestra_e2e.sh ESEGUIBILE SORGENTI}
sorgenti=${2:?}

source "$(dirname "$0")/comune.sh"
richiedi xvfb-run dbus-run-session xdotool import sqlcipher
prepara_cartelle
prepara_casa "$sorgenti"
coda_cifrata valmoreto_local_finestra "chiave della finestra" 2

# Without a display the window says so and fails.
if env -u DISPLAY -u WAYLAND_DISPLAY "$eseguibile" 2>"$t/errore"; then
  echo "FAIL: senza schermo il programma non fallisce"; exit 1
fi
grep -q "nessuno schermo" "$t/errore" || { echo "FAIL: nessun messaggio senza schermo"; cat "$t/errore"; exit 1; }

# The command line never loads the desktop libraries.
LD_DEBUG=libs "$eseguibile" --controlla >"$t/rapporto.json" 2>"$t/caricate"
if grep -Eq 'libgtk|libwebkit|libfinestra' "$t/caricate"; then
  echo "FAIL: --controlla carica le librerie della finestra"; exit 1
fi
attese=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))
assert r["code"] and all(c["letto"] for c in r["code"]), r["code"]
print(sum(c["modificheCrm"]+c["postaDaInviare"]+c["operazioniPosta"] for c in r["code"]))' "$t/rapporto.json") ||
  { echo "FAIL: --controlla non legge tutte le code"; exit 1; }
[ "$attese" -ge 2 ] || { echo "FAIL: la coda cifrata non e' letta da --controlla"; exit 1; }

cat > "$t/sessione.sh" <<'SESSIONE'
#!/usr/bin/env bash
set -euo pipefail
t=$1 eseguibile=$2
"$eseguibile" >"$t/uscita" 2>"$t/stderr" &
pid=$!
finestra=$(xdotool search --sync --onlyvisible --name '^Disinstalla Tavelo$' | head -1)
sleep 4  # the page checks the home: a second or two
s=${SCHERMATE_SUFFISSO:-}
[ -n "${SCHERMATE:-}" ] && import -window "$finestra" "$SCHERMATE/finestra-rapporto$s.png"
xdotool windowfocus --sync "$finestra"
xdotool key --clearmodifiers alt+a   # accept the loss of the unsent changes
sleep 0.5
if [ -n "${SCHERMATE:-}" ]; then
  xdotool key Tab Tab                # from the acceptance to "Disinstalla…"
  sleep 0.5
  import -window "$finestra" "$SCHERMATE/finestra-fuoco$s.png"
fi
xdotool key --clearmodifiers alt+d   # "Disinstalla…"
dialogo=$(timeout 20 xdotool search --sync --onlyvisible --name '^Disinstallare Tavelo da questo Mac\?$' | head -1)
xdotool windowfocus --sync "$dialogo"
sleep 0.5
import -window "$dialogo" "$t/avviso.png"   # the buttons' order and focus ring, checked below
[ -n "${SCHERMATE:-}" ] && cp "$t/avviso.png" "$SCHERMATE/finestra-avviso$s.png"
xdotool key Return
for _ in $(seq 1 60); do
  ls "$TAVELO_DISINSTALLA_CASA"/Documents/Disinstallazione\ Tavelo\ *.txt >/dev/null 2>&1 && break
  sleep 0.5
done
sleep 2
[ -n "${SCHERMATE:-}" ] && import -window "$finestra" "$SCHERMATE/finestra-esito$s.png"
if ls "$TAVELO_DISINSTALLA_CASA"/Documents/Disinstallazione\ Tavelo\ *.json >/dev/null 2>&1; then
  xdotool windowfocus --sync "$finestra"
  xdotool key --clearmodifiers alt+t   # "Rimetti tutto com'era…"
  dialogo=$(timeout 20 xdotool search --sync --onlyvisible --name "^Rimettere Tavelo com.era\?$" | head -1)
  xdotool windowfocus --sync "$dialogo"
  xdotool key Return
  for _ in $(seq 1 60); do
    ls "$TAVELO_DISINSTALLA_CASA"/Documents/Ripristino\ Tavelo\ *.txt >/dev/null 2>&1 && break
    sleep 0.5
  done
  sleep 2
  if [ -n "${SCHERMATE:-}" ]; then import -window "$finestra" "$SCHERMATE/finestra-ripristino$s.png"; fi
fi
xdotool windowfocus --sync "$finestra"
xdotool key --clearmodifiers ctrl+q
wait "$pid"
SESSIONE
chmod +x "$t/sessione.sh"
# Every entry of the home before, to compare what the restore brings back.
cat > "$t/fotografia.py" <<'FOTOGRAFIA'
import json, os, stat, sys
casa, uscita = sys.argv[1], sys.argv[2]
voci = {}
for cartella, sotto, file in os.walk(casa):
    if cartella == casa:
        sotto[:] = [s for s in sotto if s not in ("Documents", ".Trash")]
    for nome in sotto + file:
        percorso = os.path.join(cartella, nome)
        s = os.lstat(percorso)
        contenuto = os.readlink(percorso) if stat.S_ISLNK(s.st_mode) else (
            s.st_size if stat.S_ISREG(s.st_mode) else None)
        voci[percorso] = [stat.S_IFMT(s.st_mode), stat.S_IMODE(s.st_mode), contenuto]
json.dump(voci, open(uscita, "w"))
FOTOGRAFIA
python3 "$t/fotografia.py" "$casa" "$t/prima.json"
in_sessione 120 "$t/sessione.sh" "$t" "$eseguibile"

fallito() { echo "FAIL: $1"; cat "$t/stderr"; exit 1; }
# The alert as GTK draws it: the destructive action (red) on the right, "Annulla" on its left,
# and the keyboard focus on it as a solid ring in the theme's selection colour (blue), which
# the theme's own thin dotted line in the text's colour is not.
python3 "$(dirname "$0")/avviso_gtk.py" "$t/avviso.png" || fallito "l'avviso di conferma non e' come lo disegna GTK"

[ ! -s "$t/uscita" ] || fallito "la finestra scrive su standard output"
record=$(ls "$casa"/Documents/Disinstallazione\ Tavelo\ *.json 2>/dev/null | head -1 || true)
if [ -z "$record" ]; then
  [ ! -e "$app" ] || fallito "Tavelo.app e' ancora al suo posto"
  [ -n "$(ls -A "$casa/.Trash")" ] || fallito "il Cestino della casa di prova e' vuoto"
  echo "SKIP (solo il ripristino): la disinstallazione non ha lasciato il record, il ripristino dalla finestra non e' provato"
else
  ls "$casa"/Documents/Ripristino\ Tavelo\ *.txt >/dev/null 2>&1 || fallito "nessun registro del ripristino"
  python3 "$t/fotografia.py" "$casa" "$t/dopo.json"
  python3 - "$record" "$app" "$t/prima.json" "$t/dopo.json" <<'RIPRISTINO' || fallito "il ripristino dalla finestra non ha rimesso la casa com'era"
import json, os, sys
# The record is one JSON object per line; the moves done are its "cestino" events.
eventi = [json.loads(riga) for riga in open(sys.argv[1]) if riga.strip()]
cestino, app = [e for e in eventi if e.get("evento") == "cestino"], sys.argv[2]
prima, dopo = json.load(open(sys.argv[3])), json.load(open(sys.argv[4]))
assert any(v["percorso"] == app for v in cestino), "Tavelo.app non e' nel record"
for v in cestino:
    assert not os.path.lexists(v["nelCestino"]), "ancora nel Cestino: " + v["nelCestino"]
    dentro = lambda p: p == v["percorso"] or p.startswith(v["percorso"] + "/")
    a = {p: e for p, e in prima.items() if dentro(p)}
    b = {p: e for p, e in dopo.items() if dentro(p)}
    assert a and a == b, "non com'era: " + v["percorso"] + " " + str(sorted(p for p in a.keys() | b.keys() if a.get(p) != b.get(p)))[:400]
RIPRISTINO
fi
registro=$(ls "$casa"/Documents/Disinstallazione\ Tavelo\ *.txt | head -1)
grep -q "^MODALITA' DI PROVA su $casa" "$registro" || fallito "registro senza modalita' di prova"
grep -q "^Modifiche non inviate al server: $attese — perdita confermata: true" "$registro" ||
  fallito "la finestra non ha contato le modifiche come la riga di comando ($attese)"
ls -d "$casa"/Documents/Tavelo\ -\ copia\ prima\ della\ disinstallazione\ * >/dev/null ||
  fallito "nessuna copia di sicurezza"
grep -q '^\[DisinstallaTavelo\]' "$XDG_CONFIG_HOME/disinstalla-tavelo/finestra.ini" ||
  fallito "la cornice della finestra non e' stata salvata"
if [ -n "$record" ]; then
  echo "finestra: controllo, conferma da tastiera, disinstallazione, esito e ripristino riusciti"
else
  echo "finestra: controllo, conferma da tastiera, disinstallazione ed esito riusciti"
fi
