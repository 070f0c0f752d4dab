#!/usr/bin/env bash
# The client's local data (containers, Application Support) and its leftovers in the other
# Library folders, beside entries that are not the client's or are this program's own.
set -euo pipefail
casa=$1
. "$DEMO/comune.sh"
lib="$casa/Library"

# Local data.
c="$lib/Containers/com.kelvart.tavelo/Data"
file_casuale "$c/Library/Preferences/com.kelvart.tavelo.plist" 2000
file_casuale "$c/Library/Caches/anteprime/a1.jpg" 30000
file_casuale "$c/Library/Caches/anteprime/a2.jpg" 25000
file_casuale "$c/Library/Application Support/allegati/fattura.pdf" 60000
file_casuale "$lib/Containers/com.kelvart.tavelo.demo/Data/Library/Preferences/com.kelvart.tavelo.demo.plist" 1500
file_casuale "$lib/Group Containers/ABCDE12345.com.kelvart.tavelo/Library/Preferences/ABCDE12345.com.kelvart.tavelo.plist" 1200
file_casuale "$lib/Group Containers/ABCDE12345.com.kelvart.tavelo/condivisi/contatti.json" 8000
file_casuale "$lib/Application Support/com.kelvart.tavelo/impostazioni.json" 3000
file_casuale "$lib/Application Support/com.example.taveloApp/storico.db" 20000

# Leftovers: a plain file in Application Support is one too.
file_casuale "$lib/Application Support/com.kelvart.tavelo.plist" 600
file_casuale "$lib/Caches/com.kelvart.tavelo/Cache.db" 40000
file_casuale "$lib/Caches/com.kelvart.tavelo/fsCachedData/3F2A" 12000
file_casuale "$lib/Caches/com.example.taveloApp/Cache.db" 9000
file_casuale "$lib/Preferences/com.kelvart.tavelo.plist" 900
file_casuale "$lib/Preferences/group.com.kelvart.tavelo.shared.plist" 500
file_casuale "$lib/Saved Application State/com.kelvart.tavelo.savedState/windows.plist" 700
file_casuale "$lib/HTTPStorages/com.kelvart.tavelo/httpstorages.sqlite" 16000
file_casuale "$lib/HTTPStorages/com.kelvart.tavelo.binarycookies" 300
file_casuale "$lib/WebKit/com.kelvart.tavelo/WebsiteData/LocalStorage/file__0.localstorage" 4000
file_casuale "$lib/Cookies/com.kelvart.tavelo.binarycookies" 400
file_casuale "$lib/Logs/com.kelvart.tavelo/tavelo.log" 5000
file_casuale "$lib/LaunchAgents/com.kelvart.tavelo.aggiorna.plist" 800
file_casuale "$lib/Application Scripts/ABCDE12345.com.kelvart.tavelo/script.scpt" 1000

# Not the client's: this program's own preferences, another maker's, a near miss, and a
# client name inside a subfolder, which the search never looks into.
file_casuale "$lib/Preferences/com.kelvart.tavelo.disinstalla.plist" 300
file_casuale "$lib/Preferences/com.kelvart.taveloextra.plist" 300
file_casuale "$lib/Caches/com.altro.editor/Cache.db" 5000
file_casuale "$lib/Logs/DiagnosticReports/com.kelvart.tavelo.crash" 2000
