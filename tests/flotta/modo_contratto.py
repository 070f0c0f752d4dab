#!/usr/bin/python3
"""The unattended mode's documented contract, played by today's program on each home of a
multi-user root, for the five-machine play while the program itself lacks --disinstalla.

Only what the role reads: `--controlla --utenti U` (one `rapporto` per home, today's report of
that home), `--disinstalla --consenso-amministratore --utenti U` (75 while a client runs on this
host, 77 when the managed setting says Consenti false, 78 when it is not a boolean, else today's
`--esegui-prova` in each home, one `esito` per home), exit 64 on anything else. The root is
TAVELO_DISINSTALLA_RADICE, today's program TAVELO_FLOTTA_PROGRAMMA.
"""

import json
import os
import plistlib
import subprocess
import sys

DOMINIO = "com.kelvart.tavelo.disinstalla"


def utenti(radice, scelta):
    scelti = []
    with open(os.path.join(radice, "etc", "passwd")) as f:
        for riga in f:
            campi = riga.rstrip("\n").split(":")
            if len(campi) < 6 or riga.startswith("#"):
                continue
            nome, uid, casa = campi[0], int(campi[2]), campi[5]
            if (scelta == "tutti" and uid >= 501) or nome in scelta.split(","):
                scelti.append({"utente": nome, "uid": uid, "casa": os.path.join(radice, casa.lstrip("/"))})
    return scelti


def per_casa(programma, casa, modo):
    r = subprocess.run([programma, modo], capture_output=True, text=True,
                       env=dict(os.environ, TAVELO_DISINSTALLA_CASA=casa), stdin=subprocess.DEVNULL)
    sys.stderr.write(r.stderr)
    return json.loads(r.stdout)


def client_aperto(radice):
    """A process of this host (its own pid namespace) running an app's executable on its disk."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            eseguibile = os.readlink(f"/proc/{pid}/exe")
        except OSError:
            continue
        if eseguibile.startswith(radice + "/") and ".app/Contents/MacOS/" in eseguibile:
            return True
    return False


def consenso(radice):
    """None when the machine's managed setting allows, else the exit code."""
    percorso = os.path.join(radice, "Library", "Managed Preferences", DOMINIO + ".plist")
    if not os.path.exists(percorso):
        return None
    with open(percorso, "rb") as f:
        valore = plistlib.load(f).get("Consenti", True)
    if not isinstance(valore, bool):
        return 78
    return None if valore else 77


def main(argv):
    radice = os.environ["TAVELO_DISINSTALLA_RADICE"].rstrip("/")
    programma = os.environ["TAVELO_FLOTTA_PROGRAMMA"]
    scelta = argv[argv.index("--utenti") + 1] if "--utenti" in argv else "console"
    case = utenti(radice, scelta)
    if "--controlla" in argv:
        case = [dict(c, rapporto=per_casa(programma, c["casa"], "--controlla")) for c in case]
        print(json.dumps({"versione": 1, "case": case, "macchina": {"elementi": []}}))
        return 0
    if "--disinstalla" not in argv or "--consenso-amministratore" not in argv:
        return 64
    codice = consenso(radice)
    if codice is not None:
        return codice
    if client_aperto(radice):
        return 75
    case = [dict(c, esito=per_casa(programma, c["casa"], "--esegui-prova")) for c in case]
    print(json.dumps({"versione": 1, "case": case, "macchina": {"tolti": []}}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
