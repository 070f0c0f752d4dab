#!/usr/bin/env bash
# The real window fed a hostile page under Xvfb: subframes of its own folder, of another
# folder, sandboxed, srcdoc and data:, then a navigation out of the folder and one to another
# page inside it. Only the page's own top frame is obeyed: the clipboard holds what it copied,
# and no frame or page after it copies, checks or closes anything. On a test home the page is
# marked as such before its first script runs. Exits 77 without an X server.
set -euo pipefail
eseguibile=${1:?uso: finestra_ostile.sh ESEGUIBILE SORGENTI}
sorgenti=${2:?}

source "$(dirname "$0")/comune.sh"
richiedi xvfb-run dbus-run-session xdotool xclip import
prepara_cartelle fuori
prepara_casa "$sorgenti"

# A copy of the bundle whose page is the hostile one.
contenuti=$(cd "$(dirname "$eseguibile")/.." && pwd)
bundle="$t/Ostile.app"
mkdir -p "$bundle"
cp -a "$contenuti" "$bundle/Contents"
risorse="$bundle/Contents/Resources"
ostile="$sorgenti/tests/window/ostile"
rm -f "$risorse"/disinstalla.*
cp "$ostile"/{disinstalla.html,pagina.css,pagina.js,altra.html,altra.css,ostile.js,cornice.html} "$risorse/"
sed -i "s|FUORI|file://$t/fuori|g" "$risorse/disinstalla.html" "$risorse/pagina.js"
cp "$ostile"/{fuori.css,ostile.js,cornice.html} "$t/fuori/"
cp "$ostile/fuori.html" "$t/fuori/pagina.html"
programma="$bundle/Contents/MacOS/$(basename "$eseguibile")"

cat > "$t/sessione.sh" <<'SESSIONE'
#!/usr/bin/env bash
set -euo pipefail
t=$1 programma=$2
fallito() { echo "FAIL: $1"; exit 1; }
appunti() { xclip -o -selection clipboard 2>/dev/null || true; }
colore() {
  kill -0 "$pid" 2>/dev/null || fallito "il programma e' finito: un frame o una pagina estranea lo ha chiuso"
  import -window "$finestra" -crop 1x1+200+300 -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1 || true
}
"$programma" >"$t/uscita" 2>"$t/stderr" &
pid=$!
finestra=$(timeout 30 xdotool search --sync --onlyvisible --name '^Disinstalla Tavelo$' | head -1)
for _ in $(seq 1 60); do case "$(appunti)" in CORNICI:*) break ;; esac; sleep 0.25; done
case "$(appunti)" in CORNICI:*) ;; *) fallito "la pagina stessa non e' stata ascoltata: '$(appunti)'" ;; esac
echo "cornici che hanno girato: $(appunti)"
case "$(appunti)" in *";PROVA:true") ;; *) fallito "la pagina non era segnata come casa di prova dal primo momento" ;; esac
sleep 2.5  # the page has tried to leave its folder by now
[ "$(colore)" = "#0000FF" ] || fallito "la pagina ha lasciato la sua cartella (colore $(colore))"
for _ in $(seq 1 40); do
  kill -0 "$pid" 2>/dev/null || fallito "il programma e' finito: una pagina estranea lo ha chiuso"
  [ "$(colore)" = "#FF0000" ] && break
  sleep 0.25
done
[ "$(colore)" = "#FF0000" ] || fallito "la pagina non e' passata all'altra pagina della cartella"
sleep 3  # the other page has asked by now
kill -0 "$pid" 2>/dev/null || fallito "un frame o una pagina estranea ha chiuso il programma"
case "$(appunti)" in CORNICI:*) ;; *) fallito "un frame o una pagina estranea ha copiato: '$(appunti)'" ;; esac
if xdotool search --onlyvisible --name '^Disinstallare Tavelo' >/dev/null; then
  fallito "si e' aperta una conferma"
fi
xdotool windowfocus --sync "$finestra"
xdotool key --clearmodifiers ctrl+q
wait "$pid"
SESSIONE
chmod +x "$t/sessione.sh"
in_sessione 120 "$t/sessione.sh" "$t" "$programma" || { tail -20 "$t/stderr"; exit 1; }
[ ! -s "$t/uscita" ] || { echo "FAIL: il programma ha scritto su standard output"; exit 1; }
echo "finestra ostile: obbedisce solo al frame principale della pagina"
