#!/usr/bin/env bash
# Builds the whole project twice more and runs its tests there: with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ (every test), and with ThreadSanitizer in
# build-tsan/ (the window flows, the server removal, the size walkers and the uninstall with
# its parallel safety copy: labels window, server, platform, inspection and uninstall). Any
# finding stops the program or test that met it, so the run fails. SANITIZZATORI=asan or
# =tsan runs one of the two; ASAN_BUILD and TSAN_BUILD name other build folders.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quali=${SANITIZZATORI:-asan tsan}
asan=${ASAN_BUILD:-$root/build-asan}
tsan=${TSAN_BUILD:-$root/build-tsan}
lavori=$(nproc)

# Reports of leaks inside the desktop and system libraries, which keep caches until exit.
soppressioni=$(mktemp)
trap 'rm -f "$soppressioni"' EXIT
cat >"$soppressioni" <<'FINE'
leak:libglib-2.0.so
leak:libgobject-2.0.so
leak:libgio-2.0.so
leak:libgtk-3.so
leak:libgdk-3.so
leak:libwebkit2gtk-4.1.so
leak:libjavascriptcoregtk-4.1.so
leak:libfontconfig.so
leak:libsecret-1.so
leak:libdbus-1.so
leak:libsqlcipher.so
FINE

# compila FOLDER SANITIZERS [TARGET...]: everything, or only the targets named.
compila() {
  local cartella=$1 sanitizzatori=$2
  shift 2
  bash "$root/scripts/configura.sh" "$cartella" -DDISINSTALLA_SANITIZZATORI="$sanitizzatori"
  # The instrumented compiler warns about library headers; the log is shown only on failure.
  if ! cmake --build "$cartella" -j "$lavori" ${1:+--target "$@"} >"$cartella/compilazione.log" 2>&1; then
    tail -n 60 "$cartella/compilazione.log" >&2
    return 1
  fi
}

if [[ " $quali " == *" asan "* ]]; then
  compila "$asan" address,undefined
  (
    cd "$asan"
    export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1
    export LSAN_OPTIONS=suppressions=$soppressioni:print_suppressions=0
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    ctest --output-on-failure -j "$lavori" --timeout 600 -LE '^finestra$'
    # LeakSanitizer's own tracer crashes in a process running WebKit: the real window runs
    # with every check but that one.
    ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 ctest --output-on-failure --timeout 600 -L '^finestra$'
  )
fi

if [[ " $quali " == *" tsan "* ]]; then
  compila "$tsan" thread test-window test-server test-platform test-inspection test-uninstall
  (
    cd "$tsan"
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    # ThreadSanitizer needs the older address layout on kernels with more mmap randomness.
    setarch "$(uname -m)" -R ctest --output-on-failure -j "$lavori" --timeout 600 -L '^(window|server|platform|inspection|uninstall)$'
  )
fi
