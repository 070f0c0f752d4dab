#!/bin/sh
# Audit for Kandji (custom script) and Intune (shell script): exit 0 only when nothing of Tavelo
# is on this Mac. These tools read only 0 against anything else, so an error, a missing program
# or a run the tool stops at its time limit all count as "not yet clean", never as clean.
# (macOS has no timeout command: the tool's own limit, 5 minutes or more, is the one.)
# Where the program lies elsewhere, change this line.
programma="/Applications/Disinstalla Tavelo.app/Contents/MacOS/disinstalla-tavelo"
"$programma" --presente --utenti tutti; [ $? -eq 1 ]
