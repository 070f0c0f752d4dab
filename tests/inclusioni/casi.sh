#!/usr/bin/env bash
# The include check on throw-away trees, one file each: the file, the line on its line 2, and
# the exit code the check must give; a failure must name the file, the line and the include.
# casi.sh CHECK
set -uo pipefail
controllo=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT

# file | line 2 of the file | exit code
casi=(
  'support/a.cpp|#include "records/b.h"|0'
  'uninstall/a.cpp|#include "uninstall/b.h"|0'
  'app/a.cpp|#include "platform/b.h"|0'
  'base/a.cpp|#include <vector>|0'
  'base/a.cpp|// #include "app/b.h"|0'
  'platform/finestra/a.cpp|#include "window/vista.h"|0'
  'platform/finestra/a.cpp|#include "window/modulo.h"|0'
  'platform/finestra/a.h|#include "platform/descrittore.h"|0'
  'inspection/a.cpp|#include "c.h"|0'
  'records/a.cpp|#include "support/b.h"|1'
  'platform/a.cpp|#include "base/costanti.h"|1'
  'base/a.h|#  include "app/avvio.h"|1'
  'stores/sotto/a.cpp|#include "inspection/b.h"|1'
  'platform/finestra/a.cpp|#include "window/finestra.h"|1'
  'platform/finestra/a.cpp|#include "records/b.h"|1'
  'platform/a.cpp|#include "platform/finestra/cornice.h"|1'
  'window/a.cpp|#include "platform/finestra/cornice.h"|1'
  'app/a.cpp|#include "tests/comune/b.h"|1'
  'support/a.cpp|#include "b.h"|1'
)

falliti=0
for caso in "${casi[@]}"; do
  IFS='|' read -r file riga atteso <<<"$caso"
  rm -rf "$t/albero"
  mkdir -p "$t/albero/$(dirname "$file")"
  printf '// %s\n%s\n' "$file" "$riga" >"$t/albero/$file"
  # A header beside inspection/a.cpp, for the include without a folder.
  mkdir -p "$t/albero/inspection" && : >"$t/albero/inspection/c.h"
  uscita=$(python3 "$controllo" "$t/albero" 2>&1)
  codice=$?
  if [ "$codice" != "$atteso" ]; then
    echo "FAIL $file «$riga»: exit $codice, expected $atteso: $uscita"
    falliti=1
  elif [ "$atteso" = 1 ] &&
    ! grep -qF "$file:2: #include \"$(cut -d'"' -f2 <<<"$riga")\"" <<<"$uscita"; then
    echo "FAIL $file «$riga»: the file, line and include are not named: $uscita"
    falliti=1
  fi
done

# Every fault of a tree is named, not only the first.
rm -rf "$t/albero"
mkdir -p "$t/albero/records" "$t/albero/base"
printf '#include "support/a.h"\n#include "platform/b.h"\n#include "app/c.h"\n' \
  >"$t/albero/records/a.cpp"
printf '#include "window/d.h"\n' >"$t/albero/base/e.h"
uscita=$(python3 "$controllo" "$t/albero" 2>&1)
for atteso in 'records/a.cpp:1: #include "support/a.h"' 'records/a.cpp:3: #include "app/c.h"' \
  'base/e.h:1: #include "window/d.h"'; do
  if ! grep -qF "$atteso" <<<"$uscita"; then
    echo "FAIL several faults: «$atteso» not named: $uscita"
    falliti=1
  fi
done
if grep -qF 'records/a.cpp:2:' <<<"$uscita"; then
  echo "FAIL several faults: the downward include is named: $uscita"
  falliti=1
fi
exit "$falliti"
