#!/usr/bin/env bash
# Builds the whole project twice more and runs its tests there: with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ (every test), and with ThreadSanitizer in
# build-tsan/ (the window flows and the server removal, labels window and server). Any
# finding stops the program or test that met it, so the run fails. SANITIZZATORI=asan or
# =tsan runs one of the two.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quali=${SANITIZZATORI:-asan tsan}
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

compila() {
  cmake -S "$root" -B "$1" -DDISINSTALLA_SANITIZZATORI="$2" -DCMAKE_CXX_FLAGS= >/dev/null
  cmake --build "$1" -j "$lavori" >/dev/null
}

if [[ " $quali " == *" asan "* ]]; then
  compila "$root/build-asan" address,undefined
  (
    cd "$root/build-asan"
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
  compila "$root/build-tsan" thread
  (
    cd "$root/build-tsan"
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    # ThreadSanitizer needs the older address layout on kernels with more mmap randomness.
    setarch "$(uname -m)" -R ctest --output-on-failure -j "$lavori" --timeout 600 -L '^(window|server)$'
  )
fi
