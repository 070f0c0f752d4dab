#!/usr/bin/env bash
# The folders every Mac home has, and things that are not the client's and must stay.
set -euo pipefail
casa=$1
mkdir -p "$casa/Applications" "$casa/Documents" "$casa/Downloads" "$casa/Library/Preferences" \
  "$casa/Library/Caches" "$casa/Library/Application Support" "$casa/Library/Containers"
printf 'lista della spesa\n' > "$casa/Documents/appunti.txt"
mkdir -p "$casa/Library/Containers/com.altro.editor/Data"
printf 'non di Tavelo\n' > "$casa/Library/Containers/com.altro.editor/Data/documento.txt"
printf 'non di Tavelo\n' > "$casa/Library/Preferences/com.altro.editor.plist"
