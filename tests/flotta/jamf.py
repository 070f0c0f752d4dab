#!/usr/bin/env python3
"""The Jamf policy script, the Jamf extension attribute and the Kandji/Intune audit, each run as
its tool runs it (an emulation: the tools run only on macOS). Usage: jamf.py PROGRAM SOURCES."""

import os
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from comune_flotta import (ProgrammaFinto, Verifica, di_che_modo,  # noqa: E402
                           dopo_la_disinstallazione, radice_senza_server)

BASE = ["--disinstalla", "--consenso-amministratore"]


def come_jamf(script, parametri, ambiente=None):
    """A policy script as Jamf runs it: "/", the computer's name and the console user, then the
    eight parameters of the policy, empty where unset."""
    parametri = (list(parametri) + [""] * 8)[:8]
    r = subprocess.run([script, "/", "Mac-di-Anna", "anna", *parametri], stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, env=ambiente, timeout=300)
    return r.returncode, r.stdout + r.stderr


def con_programma(sorgente, cartella, percorso):
    """A copy of a script with its program line set to `percorso`, as an administrator edits it
    in the tool's editor."""
    with open(sorgente) as f:
        righe = f.read().split("\n")
    righe = [f"programma={shlex.quote(percorso)}" if r.startswith('programma="/Applications/')
             else r for r in righe]
    os.makedirs(cartella, exist_ok=True)
    copia = os.path.join(cartella, os.path.basename(sorgente))
    with open(copia, "w") as f:
        f.write("\n".join(righe))
    os.chmod(copia, 0o755)
    return copia


def sotto_limite(script):
    """The audit as Kandji or Intune run it: no parameters, stopped after 300 seconds."""
    r = subprocess.run(["timeout", "300", script], stdin=subprocess.DEVNULL, capture_output=True)
    return r.returncode


def prova_politica(v, politica, finto):
    nomi_254 = ",".join(f"u{i:03d}" for i in range(51))[:254]
    nomi_254 = nomi_254.rstrip(",")
    casi = [
        # (parameters $4-$8, the program's exit, the expected exit, the program's arguments)
        ([], 0, 0, BASE + ["--utenti", "tutti"]),
        (["anna,bruno", "app,dati", "si", "240", "chiudi"], 0, 0,
         BASE + ["--utenti", "anna,bruno", "--elementi", "app,dati", "--accetta-perdita",
                 "--limite", "240", "--client-aperto", "chiudi"]),
        (["console", "", "no", "", "rimanda"], 0, 0,
         BASE + ["--utenti", "console", "--client-aperto", "rimanda"]),
        ([nomi_254], 0, 0, BASE + ["--utenti", nomi_254]),
        ([], 75, 75, BASE + ["--utenti", "tutti"]),
        ([], 1, 1, BASE + ["--utenti", "tutti"]),
        ([], 77, 77, BASE + ["--utenti", "tutti"]),
        # Cut by Jamf at 255 characters: the last name may be another user's. Refused.
        (["u" * 10 + ",".join(["anna"] * 60)[:245]], 0, 64, None),
        (["", "app," * 63 + "dat"], 0, 64, None),
        (["anna\nbruno"], 0, 64, None),
        (["anna;rm -rf /"], 0, 64, None),
        (["anna,,bruno"], 0, 64, None),
        (["", "app,,dati"], 0, 64, None),
        (["", "", "forse"], 0, 64, None),
        (["", "", "", "10s"], 0, 64, None),
        (["", "", "", "", "aspetta"], 0, 64, None),
        # A value starting with "-" is the program's option, not the policy's: --help would
        # exit 0 with nothing done.
        (["--help"], 0, 64, None),
        (["--version"], 0, 64, None),
        (["anna,--help"], 0, 64, None),
        (["", "-h"], 0, 64, None),
        (["", "", "", "-1"], 0, 64, None),
        (["", "", "", "", "-"], 0, 64, None),
    ]
    for parametri, uscita, attesa, argv in casi:
        finto.imposta(uscita)
        p = (parametri + [""] * 5)[:5] + ["", "", ""]
        p[5] = finto.percorso  # $9: the program
        codice, testo = come_jamf(politica, p)
        chiamato = finto.argomenti()
        descrizione = [x if len(x) < 40 else f"<{len(x)} caratteri>" for x in parametri]
        # A refusal is one line in Jamf's log, whatever the value it quotes.
        v.che(codice == attesa and chiamato == argv and (attesa != 64 or testo.count("\n") == 1),
              f"politica {descrizione}, programma {uscita}: esce {codice} (atteso {attesa}), "
              f"programma {'mai chiamato' if chiamato is None else 'chiamato'}"
              + (f" — {testo.strip()[:90]!r}" if attesa == 64 else ""))
    codice, _ = come_jamf(politica, ["", "", "", "", "", "/non/esiste/disinstalla-tavelo"])
    v.che(codice == 69, f"politica senza il programma: esce 69 ({codice})")
    codice, testo = come_jamf(politica, ["", "", "", "", "", "--help"])
    v.che(codice == 64, f"politica con il programma --help: esce {codice} (atteso 64)")


def prova_attributo(v, attributo, cartella, finto):
    script = con_programma(attributo, os.path.join(cartella, "finto"), finto.percorso)
    casi = [
        ("<result>assente</result>\n", 0, "<result>assente</result>"),
        ("<result>presente app=2.4.1 utenti=2 server=si</result>\n", 0,
         "<result>presente app=2.4.1 utenti=2 server=si</result>"),
        ("", 64, "<result>errore</result>"),
        ("Uso: …\n", 0, "<result>errore</result>"),
        ("<result>assente</result>\n<result>presente</result>\n", 0, "<result>errore</result>"),
        ("<result>presente</result>\n", 0, "<result>presente</result>"),
        ("<result>presente utenti=1 server=no</result>\n", 0,
         "<result>presente utenti=1 server=no</result>"),
        # The version is what a user's Info.plist says: markup, direction marks, invalid bytes
        # and length are not passed on, and the counts after it stay.
        ("<result>presente app=9.9</result><b>x utenti=2 server=si</result>\n", 0,
         "<result>presente app=9.9resultbx utenti=2 server=si</result>"),
        ("<result>presente app=2.4\u202e1\udcff\udcfe utenti=1 server=no</result>\n", 0,
         "<result>presente app=2.41 utenti=1 server=no</result>"),
        ("<result>presente app=" + "9" * 980 + "</result>\n", 0,
         "<result>presente app=" + "9" * 32 + "</result>"),
        ("<result>presente app=1.0 utenti=2 server=si x</result>\n", 0,
         "<result>presente app=1.0</result>"),
        ("<result>presenteX</result>\n", 0, "<result>errore</result>"),
    ]
    for uscita, codice_programma, attesa in casi:
        finto.imposta(codice_programma)
        # Written as bytes: a surrogate stands for an invalid byte.
        with open(os.path.join(finto.cartella, "uscita"), "wb") as f:
            f.write(uscita.encode("utf-8", "surrogateescape"))
        r = subprocess.run([script], capture_output=True, text=True, errors="surrogateescape",
                           stdin=subprocess.DEVNULL)
        v.che(r.returncode == 0 and r.stdout == attesa + "\n" and
              finto.argomenti() == ["--stato", "--formato", "jamf", "--utenti", "tutti"],
              f"attributo con il programma che scrive {uscita.strip()!r}: {r.stdout.strip()}")
    assente = con_programma(attributo, os.path.join(cartella, "assente"), "/non/esiste/disinstalla-tavelo")
    r = subprocess.run([assente], capture_output=True, text=True)
    v.che(r.returncode == 0 and r.stdout == "<result>Disinstalla Tavelo non installato</result>\n",
          f"attributo senza il programma: {r.stdout.strip()}")


def prova_audit(v, audit, cartella, finto):
    script = con_programma(audit, os.path.join(cartella, "finto"), finto.percorso)
    for uscita, attesa in ((1, 0), (0, 1), (64, 1), (75, 1), (78, 1)):
        finto.imposta(uscita)
        codice = sotto_limite(script)
        v.che((codice == 0) == (attesa == 0) and finto.argomenti() == ["--presente", "--utenti", "tutti"],
              f"audit con --presente che esce {uscita}: esce {codice} ({'pulito' if codice == 0 else 'da pulire'})")
    # A program stopped by a signal (as by the tool's limit) is never "clean".
    with open(os.path.join(finto.cartella, "codice"), "w") as f:
        f.write('1"; kill -KILL $$; : "')
    codice = sotto_limite(script)
    v.che(codice != 0, f"audit con il programma ucciso: esce {codice}, da pulire")
    codice = sotto_limite(con_programma(audit, os.path.join(cartella, "assente"),
                                        "/non/esiste/disinstalla-tavelo"))
    v.che(codice != 0, f"audit senza il programma: esce {codice}, da pulire")


def prova_vera(v, programma, sorgenti, cartella, politica, attributo, audit):
    radice = os.path.join(cartella, "radice")
    radice_senza_server(sorgenti, radice)
    ambiente = dict(os.environ, TAVELO_DISINSTALLA_RADICE=radice)
    ea = con_programma(attributo, os.path.join(cartella, "vero"), programma)
    au = con_programma(audit, os.path.join(cartella, "vero"), programma)

    def stato():
        return subprocess.run([ea], capture_output=True, text=True, env=ambiente).stdout

    def audit_():
        return subprocess.run(["timeout", "300", au], env=ambiente, capture_output=True).returncode

    prima = stato()
    v.che(prima.startswith("<result>presente ") and prima.endswith("</result>\n") and len(prima) < 1024,
          f"attributo prima: {prima.strip()}")
    v.che(audit_() != 0, "audit prima: da pulire")
    # A fleet being retired: unsent changes in the demo homes' queues are given up ($6 si).
    parametri = ["", "", "si", "", "", programma]
    codice, testo = come_jamf(politica, parametri, ambiente)
    if not v.che(codice == 0, f"politica: esce {codice}"):
        print(testo[-3000:])
    riga = stato()
    dopo_la_disinstallazione(v, riga == "<result>assente</result>\n", f"attributo dopo: {riga.strip()}",
                             programma, radice)
    codice = audit_()
    dopo_la_disinstallazione(v, codice == 0, f"audit dopo: pulito ({codice})", programma, radice)
    codice, _ = come_jamf(politica, parametri, ambiente)
    v.che(codice == 0, f"politica una seconda volta: esce {codice}")


def main():
    programma, sorgenti = sys.argv[1], sys.argv[2]
    flotta = os.path.join(sorgenti, "flotta")
    politica = os.path.join(flotta, "jamf", "disinstalla.sh")
    attributo = os.path.join(flotta, "jamf", "attributo.sh")
    audit = os.path.join(flotta, "audit", "assente.sh")
    v = Verifica()
    with tempfile.TemporaryDirectory(prefix="flotta-jamf-") as cartella:
        finto = ProgrammaFinto(cartella)
        prova_politica(v, politica, finto)
        prova_attributo(v, attributo, cartella, finto)
        prova_audit(v, audit, cartella, finto)
        if di_che_modo(programma):
            prova_vera(v, programma, sorgenti, cartella, politica, attributo, audit)
    return v.fine()


if __name__ == "__main__":
    sys.exit(main())
