#!/usr/bin/env bash
# Checks that every tracked C and C++ file is as .clang-format writes it, naming each one
# that differs (exit 1). With --correggi, rewrites those files in place instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null || { echo "formato: clang-format is missing" >&2; exit 1; }
mapfile -d '' sorgenti < <(git ls-files -z -- '*.c' '*.cpp' '*.h')

if [ "${1:-}" = --correggi ]; then
  clang-format -i -- "${sorgenti[@]}"
  exit 0
fi

# One diagnostic per line that would change: "FILE:LINE:COLUMN: error: code should be …".
diversi=$( (clang-format --dry-run --Werror -- "${sorgenti[@]}" 2>&1 || true) |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ -n "$diversi" ]; then
  echo "formato: $(wc -l <<<"$diversi") files differ from .clang-format" \
    "(bash scripts/formato.sh --correggi rewrites them):" >&2
  sed 's/^/  /' <<<"$diversi" >&2
  exit 1
fi
echo "formato: all ${#sorgenti[@]} files as .clang-format writes them"
