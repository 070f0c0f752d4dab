#!/usr/bin/env python3
"""The Munki recipe, checked against Munki's documented contract by an emulation (Munki itself
runs only on macOS): the pkginfo read back with plistlib, its embedded scripts run as Munki runs
them. Usage: munki.py PROGRAM SOURCES."""

import os
import plistlib
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from comune_flotta import (ProgrammaFinto, Verifica, come_munki, di_che_modo,  # noqa: E402
                           dopo_la_disinstallazione, radice_senza_server)

STRINGHE = ("name", "display_name", "version", "installer_type", "uninstall_method",
            "uninstallcheck_script", "uninstall_script")


def genera(sorgenti, *opzioni):
    r = subprocess.run([sys.executable, os.path.join(sorgenti, "flotta", "munki", "genera_pkginfo.py"),
                        *opzioni], capture_output=True)
    return r.returncode, r.stdout, r.stderr.decode()


def prova_pkginfo(v, sorgenti, cartella):
    codice, testo, _ = genera(sorgenti)
    v.che(codice == 0, "il generatore scrive il pkginfo")
    p = plistlib.loads(testo)
    v.che(all(isinstance(p.get(k), str) and p[k] for k in STRINGHE),
          "le chiavi di testo di Munki ci sono, e sono testi")
    v.che(p["installer_type"] == "nopkg", "installer_type nopkg: nessun pacchetto")
    v.che(p["uninstall_method"] == "uninstall_script", "uninstall_method uninstall_script")
    v.che(p.get("uninstallable") is True and p.get("unattended_uninstall") is True,
          "uninstallable e unattended_uninstall sono booleani veri")
    v.che(isinstance(p.get("catalogs"), list) and p["catalogs"] == ["production"], "catalogs")
    b = p.get("blocking_applications")
    v.che(isinstance(b, list) and "Tavelo.app" in b and all(a.endswith(".app") for a in b),
          f"blocking_applications elenca le app del client: {b}")
    v.che(all(p[k].startswith("#!/bin/sh\n") for k in ("uninstallcheck_script", "uninstall_script")),
          "gli script cominciano con la loro riga #!")

    # Values that are not the program's are refused before anything is written.
    for opzioni in (["--elementi", "app,tutto"], ["--utenti", "a;rm -rf /"], ["--utenti", ""],
                    # The program's own options, given as names or as the program.
                    ["--utenti=--help"], ["--utenti=anna,--version"], ["--utenti=-h"],
                    ["--programma=--help"], ["--programma=disinstalla-tavelo"]):
        codice, testo, errore = genera(sorgenti, *opzioni)
        v.che(codice != 0 and testo == b"", f"{opzioni}: rifiutato ({errore.strip()[-60:]})")

    # The scripts call the program named, however its path is spelled, with the options asked.
    finto = ProgrammaFinto(cartella)
    _, testo, _ = genera(sorgenti, "--programma", finto.percorso, "--utenti", "anna,bruno",
                         "--elementi", "app,dati", "--accetta-perdita")
    p = plistlib.loads(testo)
    # (script, the program's exit, the script's exit, the program's arguments). The check says
    # "nothing to remove" (1) only on the program's own 1: any error leads to the removal,
    # which fails loudly, never to an item reported absent.
    casi = [
        ("uninstallcheck_script", 0, 0, ["--presente", "--utenti", "anna,bruno"]),
        ("uninstallcheck_script", 1, 1, ["--presente", "--utenti", "anna,bruno"]),
        ("uninstallcheck_script", 64, 0, ["--presente", "--utenti", "anna,bruno"]),
        ("uninstallcheck_script", 78, 0, ["--presente", "--utenti", "anna,bruno"]),
        ("uninstallcheck_script", 127, 0, ["--presente", "--utenti", "anna,bruno"]),
        ("uninstall_script", 0, 0, ["--disinstalla", "--consenso-amministratore", "--utenti",
                                    "anna,bruno", "--elementi", "app,dati", "--accetta-perdita"]),
        ("uninstall_script", 75, 75, None),
        ("uninstall_script", 1, 1, None),
    ]
    for chiave, uscita, attesa, attesi in casi:
        finto.imposta(uscita, "riga su standard output\n")
        codice, testo = come_munki(p[chiave])
        argv = finto.argomenti()
        v.che(codice == attesa and "riga su standard output" in testo and
              (attesi is None or argv == attesi),
              f"{chiave} con il programma che esce {uscita}: esce {codice} (atteso {attesa}), "
              f"argomenti {argv}")
    # A program that is not there: the check asks for the removal, which then fails.
    _, testo, _ = genera(sorgenti, "--programma", "/non/esiste/disinstalla-tavelo")
    codice, _ = come_munki(plistlib.loads(testo)["uninstallcheck_script"])
    v.che(codice == 0, f"uninstallcheck_script senza il programma: esce {codice} (atteso 0)")


def prova_vera(v, programma, sorgenti, cartella):
    """On a multi-user root: the check says 0 before the removal and 1 after it."""
    radice = os.path.join(cartella, "radice")
    radice_senza_server(sorgenti, radice)
    ambiente = dict(os.environ, TAVELO_DISINSTALLA_RADICE=radice)
    # A fleet being retired: unsent changes in the demo homes' queues are given up.
    _, testo, _ = genera(sorgenti, "--programma", programma, "--accetta-perdita")
    p = plistlib.loads(testo)
    codice, _ = come_munki(p["uninstallcheck_script"], ambiente)
    v.che(codice == 0, f"prima: il controllo esce 0, c'e' da togliere ({codice})")
    codice, testo = come_munki(p["uninstall_script"], ambiente)
    if not v.che(codice == 0, f"la disinstallazione esce 0 ({codice})"):
        print(testo[-3000:])
    codice, _ = come_munki(p["uninstallcheck_script"], ambiente)
    dopo_la_disinstallazione(v, codice == 1, f"dopo: il controllo esce 1, nulla da togliere ({codice})",
                             programma, radice)
    codice, testo = come_munki(p["uninstall_script"], ambiente)
    v.che(codice == 0, f"una seconda disinstallazione esce 0 ({codice})")


def main():
    programma, sorgenti = sys.argv[1], sys.argv[2]
    v = Verifica()
    with tempfile.TemporaryDirectory(prefix="flotta-munki-") as cartella:
        prova_pkginfo(v, sorgenti, cartella)
        if di_che_modo(programma):
            prova_vera(v, programma, sorgenti, cartella)
    return v.fine()


if __name__ == "__main__":
    sys.exit(main())
