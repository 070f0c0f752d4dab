#!/usr/bin/env python3
"""Writes the Munki pkginfo of the removal of Tavelo: an item with no package (nopkg) whose
uninstallcheck_script asks the program whether anything is there and whose uninstall_script
runs the unattended removal. Put it in the repository's pkgsinfo, run makecatalogs, and list
the name under managed_uninstalls.

  genera_pkginfo.py [--programma PATH] [--utenti tutti] [--elementi app,dati] [--accetta-perdita]
                    [--versione 1.0] [--catalogo production] > DisinstallaTavelo-1.0.plist
"""

import argparse
import os
import plistlib
import re
import shlex
import sys

PROGRAMMA = "/Applications/Disinstalla Tavelo.app/Contents/MacOS/disinstalla-tavelo"
# The client's apps: while one is open, Munki leaves the unattended removal for a later run.
APP_CLIENT = ["Tavelo.app", "Tavelo Demo.app", "TaveloApp.app", "Tavelo Server Manager.app"]
GRUPPI = {"app", "dati", "resti", "server", "profili", "portachiavi"}
QUI = os.path.dirname(os.path.abspath(__file__))


def script(nome, valori):
    """One of the scripts beside this file, with its variables set at its top: the values are
    quoted for the shell, so a name with spaces or quotes stays one word."""
    with open(os.path.join(QUI, nome)) as f:
        prima, resto = f.read().split("\n", 1)
    assegnazioni = "".join(f"{k}={shlex.quote(v)}\n" for k, v in valori.items())
    return f"{prima}\n{assegnazioni}{resto}"


def pkginfo(programma, utenti, elementi, accetta_perdita, versione, catalogo):
    opzioni = []
    if elementi:
        opzioni += ["--elementi", ",".join(elementi)]
    if accetta_perdita:
        opzioni.append("--accetta-perdita")
    valori = {"PROGRAMMA": programma, "UTENTI": utenti}
    # The options are fixed words checked below, so they may be split by the shell.
    valori_disinstalla = dict(valori, OPZIONI=" ".join(opzioni))
    return {
        "name": "DisinstallaTavelo",
        "display_name": "Disinstalla Tavelo",
        "description": "Toglie Tavelo da questo Mac, per ogni utente, con il consenso "
                       "dell'amministratore.",
        "version": versione,
        "catalogs": [catalogo],
        "installer_type": "nopkg",
        "uninstallable": True,
        "uninstall_method": "uninstall_script",
        "unattended_uninstall": True,
        "blocking_applications": APP_CLIENT,
        "uninstallcheck_script": script("controlla.sh", valori),
        "uninstall_script": script("disinstalla.sh", valori_disinstalla),
    }


def main(argv):
    a = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    a.add_argument("--programma", default=PROGRAMMA)
    a.add_argument("--utenti", default="tutti")
    a.add_argument("--elementi", default="")
    a.add_argument("--accetta-perdita", action="store_true")
    a.add_argument("--versione", default="1.0")
    a.add_argument("--catalogo", default="production")
    o = a.parse_args(argv)
    elementi = [e for e in o.elementi.split(",") if e]
    if not set(elementi) <= GRUPPI:
        a.error("gruppi possibili: " + ", ".join(sorted(GRUPPI)))
    # A name starting with "-" would reach the program as an option (--help: exit 0, nothing
    # done).
    nome = r"[A-Za-z0-9._][A-Za-z0-9._-]*"
    if not re.fullmatch(rf"console|tutti|{nome}(,{nome})*", o.utenti):
        a.error("--utenti: console, tutti o nomi separati da virgole")
    if not o.programma.startswith("/"):
        a.error("--programma: un percorso assoluto")
    sys.stdout.buffer.write(plistlib.dumps(pkginfo(o.programma, o.utenti, elementi,
                                                   o.accetta_perdita, o.versione, o.catalogo)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
