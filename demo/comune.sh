# Helpers shared by the parts of the demo home; sourced, not run.

# bundle_app DIR IDENTIFIER NAME [SHORT_VERSION [BUILD [binary]]]: an app bundle with an
# Info.plist (XML, or binary with the sixth argument) and a small executable.
bundle_app() {
  local app=$1 id=$2 nome=$3 breve=${4:-} build=${5:-} formato=${6:-xml}
  mkdir -p "$app/Contents/MacOS" "$app/Contents/Resources"
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
    printf '\t<key>CFBundleIdentifier</key>\n\t<string>%s</string>\n' "$id"
    printf '\t<key>CFBundleName</key>\n\t<string>%s</string>\n' "$nome"
    printf '\t<key>CFBundleExecutable</key>\n\t<string>%s</string>\n' "$nome"
    [ -n "$breve" ] && printf '\t<key>CFBundleShortVersionString</key>\n\t<string>%s</string>\n' "$breve"
    [ -n "$build" ] && printf '\t<key>CFBundleVersion</key>\n\t<string>%s</string>\n' "$build"
    printf '</dict>\n</plist>\n'
  } > "$app/Contents/Info.plist"
  if [ "$formato" = binary ]; then
    plistutil -i "$app/Contents/Info.plist" -o "$app/Contents/Info.plist.bin" -f bin
    mv "$app/Contents/Info.plist.bin" "$app/Contents/Info.plist"
  fi
  printf '#!/bin/sh\nexec sleep 3600\n' > "$app/Contents/MacOS/$nome"
  chmod +x "$app/Contents/MacOS/$nome"
  head -c 200000 /dev/urandom > "$app/Contents/Resources/risorse.bin"
}

# file_casuale PATH BYTES: a file of random content.
file_casuale() {
  mkdir -p "$(dirname "$1")"
  head -c "$2" /dev/urandom > "$1"
}
