#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and UndefinedBehavior-
# Sanitizer in build-fuzz/, then runs each for FUZZ_SECONDI seconds (15) over its seed corpus
# in fuzz/corpus/<target>/, FUZZ_PARALLELI targets at a time (the number of cores). Exits
# non-zero on any finding; the input that caused it is kept in build-fuzz/fuzz/trovati/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
secondi=${FUZZ_SECONDI:-15}
paralleli=${FUZZ_PARALLELI:-$(nproc)}

CC=clang CXX=clang++ bash "$root/scripts/configura.sh" "$build" -DBUILD_TESTING=OFF \
  -DDISINSTALLA_FUZZ=ON -DDISINSTALLA_SANITIZZATORI=address,undefined
cmake --build "$build" -j "$(nproc)" --target fuzz >/dev/null

registri="$build/fuzz/registri"
trovati="$build/fuzz/trovati"
rm -rf "$registri"
mkdir -p "$registri" "$trovati"

# One target: new inputs go to a scratch folder so that the committed corpus stays as it is.
esegui_bersaglio() {
  local eseguibile=$1 nome=${1##*/fuzz-} nuovi
  nuovi=$(mktemp -d)
  mkdir -p "$trovati/$nome"
  if "$eseguibile" -max_total_time="$secondi" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$trovati/$nome/" "$nuovi" "$root/fuzz/corpus/$nome" \
      >"$registri/$nome.txt" 2>&1; then
    echo "fuzz-$nome: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$registri/$nome.txt" |
      grep -o '[0-9]*$') inputs, no findings"
  else
    echo "fuzz-$nome: FINDING, input in $trovati/$nome/" >&2
    tail -n 40 "$registri/$nome.txt" >&2
    rm -rf "$nuovi"
    return 1
  fi
  rm -rf "$nuovi"
}
export -f esegui_bersaglio
export secondi root registri trovati

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
bersagli=("$build"/fuzz/fuzz-*)
registro_esiti="$registri/esiti.txt"
# Each target prints one line; a finding ends the run non-zero after the summary below.
stato=0
printf '%s\n' "${bersagli[@]}" | xargs -P "$paralleli" -I{} bash -c 'esegui_bersaglio "$1"' _ {} |
  tee "$registro_esiti" || stato=1
puliti=$(grep -c 'no findings$' "$registro_esiti" || true)
echo "fuzz: $puliti passed, $((${#bersagli[@]} - puliti)) failed"
exit "$stato"
