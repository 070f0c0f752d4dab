#!/usr/bin/env bash
# The client apps and the server manager in Applications (XML and binary Info.plist, versions
# with and without a build), an app that is not the client's, and copies that only Spotlight
# would find: a test home never lists them.
set -euo pipefail
casa=$1
. "$DEMO/comune.sh"
app="$casa/Applications"

bundle_app "$app/Tavelo.app" com.kelvart.tavelo Tavelo 2.4.1 310
bundle_app "$app/Tavelo Demo.app" com.kelvart.tavelo.demo "Tavelo Demo" 3.0 3.0 binary
bundle_app "$app/Tavelo Server Manager.app" com.kelvart.tavelo.server "Tavelo Server Manager" 1.2 "" binary
bundle_app "$app/TaveloApp.app" com.example.taveloApp TaveloApp
# A build written as a number is not a version text: this app shows none.
sed -i 's|</dict>|\t<key>CFBundleVersion</key>\n\t<integer>12</integer>\n</dict>|' \
  "$app/TaveloApp.app/Contents/Info.plist"
bundle_app "$app/Editor.app" com.altro.editor Editor 5.0 500

# Not at the top level of Applications, or not in it at all: left out in a test home.
bundle_app "$app/Vecchie/Tavelo.app" com.kelvart.tavelo Tavelo 1.0 100
bundle_app "$casa/Downloads/Tavelo.app" com.kelvart.tavelo Tavelo 2.3.0 290 binary
