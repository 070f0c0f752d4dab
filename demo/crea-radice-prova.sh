#!/usr/bin/env bash
# Writes a fake Mac with three users into the folder given, which must be absent or empty:
# anna (501) and bruno (502) with the client's data in their homes, carla (503) clean; the
# client app in the machine's Applications; etc/passwd, dev/console (owned by anna: she is
# at the console) and the Library folders a managed Mac has. Run as root, each home and
# what is in it belongs to its user, as on a Mac: ./crea-radice-prova.sh DIR
# PRIMO_UID (default 501) moves the three uids, so that runs side by side never share a user.
set -euo pipefail

radice=${1:?uso: crea-radice-prova.sh CARTELLA}
if [ -L "$radice" ] || { [ -e "$radice" ] && { [ ! -d "$radice" ] || [ -n "$(ls -A -- "$radice")" ]; }; }; then
  echo "crea-radice-prova.sh: $radice: la radice di prova si scrive solo in una cartella nuova o vuota." >&2
  exit 1
fi
mkdir -p -- "$radice"
radice=$(cd "$radice" && pwd)
qui=$(cd "$(dirname "$0")" && pwd)
primo=${PRIMO_UID:-501}
case $primo in ''|*[!0-9]*) echo "crea-radice-prova.sh: PRIMO_UID non e' un numero." >&2; exit 1 ;; esac
anna=$primo bruno=$((primo + 1)) carla=$((primo + 2))
. "$qui/comune.sh"

mkdir -p "$radice/etc" "$radice/dev" "$radice/Users" "$radice/Applications" \
  "$radice/Library/Managed Preferences" "$radice/Library/Logs"
cat > "$radice/etc/passwd" <<FINE
# Utenti della radice di prova
root:*:0:0:System Administrator:/var/root:/bin/sh
nobody:*:4294967294:4294967294:Unprivileged User:/var/empty:/usr/bin/false
_servizio:*:200:200:Un servizio:/var/empty:/usr/bin/false
anna:*:$anna:20:Anna:/Users/anna:/bin/zsh
bruno:*:$bruno:20:Bruno:/Users/bruno:/bin/zsh
carla:*:$carla:20:Carla:/Users/carla:/bin/zsh
FINE
: > "$radice/dev/console"
bundle_app "$radice/Applications/Tavelo.app" com.kelvart.tavelo Tavelo 2.4.1 310

for nome in anna bruno; do
  bash "$qui/crea-casa-prova.sh" "$radice/Users/$nome" >/dev/null
done
bash "$qui/parti/10-base.sh" "$radice/Users/carla"

if [ "$(id -u)" = 0 ]; then
  chown -R "$anna:20" "$radice/Users/anna"
  chown -R "$bruno:20" "$radice/Users/bruno"
  chown -R "$carla:20" "$radice/Users/carla"
  chmod 755 "$radice/Users/anna" "$radice/Users/bruno" "$radice/Users/carla"
  chown "$anna:20" "$radice/dev/console"
fi
