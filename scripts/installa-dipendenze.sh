#!/usr/bin/env bash
# Installs every Debian and npm package the build, the tests and the demo need.
# Idempotent and non-interactive; run as root (or through sudo).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

pacchetti=(
  build-essential cmake pkg-config libgtest-dev nlohmann-json3-dev libplist-dev libplist-utils
  libglib2.0-dev libsecret-1-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libsqlite3-0 sqlite3 sqlcipher libsqlcipher0
  gnome-keyring dbus libglib2.0-bin trash-cli
  xvfb xauth xdotool xclip imagemagick chromium
  util-linux hyperfine clang clang-format python3 libclang-rt-14-dev time jq
  ansible-core openssh-server openssh-client iproute2
)

mancanti=()
for p in "${pacchetti[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || mancanti+=("$p")
done

sudo_=""
[ "$(id -u)" -eq 0 ] || sudo_="sudo"

if [ "${#mancanti[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo_ apt-get update -qq
  $sudo_ apt-get install -y -qq --no-install-recommends "${mancanti[@]}" >/dev/null
fi

# Node.js comes with the machine; Debian's own nodejs is installed only where none is.
if ! command -v npm >/dev/null 2>&1; then
  $sudo_ apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi

# The page's browser tests drive Debian's chromium through playwright-core.
if [ -f "$root/tests/pagina/package.json" ] && [ ! -d "$root/tests/pagina/node_modules/playwright-core" ]; then
  (cd "$root/tests/pagina" && npm install --no-audit --no-fund --silent)
fi
