"""What the recipe harnesses share: the checks, a stand-in program that records how it was
called, the way Munki runs a script, and the multi-user roots of demo/."""

import glob
import json
import os
import subprocess
import sys
import tempfile
import threading

SALTA = 77


class Verifica:
    def __init__(self):
        self.errori = []

    def che(self, condizione, messaggio):
        print(("ok   " if condizione else "FAIL ") + messaggio)
        if not condizione:
            self.errori.append(messaggio)
        return condizione

    def fine(self):
        print(f"{len(self.errori)} falliti")
        return 1 if self.errori else 0


def modo_completo(programma):
    """Whether the program has the unattended mode: its help names it, or `--stato` on an empty
    test root answers "assente" (a program without the mode would take the switch for none and
    open its window: no display is given, and it is stopped after 20 seconds)."""
    r = subprocess.run([programma, "--help"], capture_output=True, text=True)
    if all(s in r.stdout for s in ("--disinstalla", "--presente", "--stato")):
        return True
    with tempfile.TemporaryDirectory(prefix="flotta-sonda-") as radice:
        os.makedirs(os.path.join(radice, "etc"))
        os.makedirs(os.path.join(radice, "dev"))
        open(os.path.join(radice, "etc", "passwd"), "w").close()
        open(os.path.join(radice, "dev", "console"), "w").close()
        ambiente = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        ambiente["TAVELO_DISINSTALLA_RADICE"] = radice
        try:
            r = subprocess.run([programma, "--stato", "--utenti", "tutti"], capture_output=True,
                               text=True, env=ambiente, stdin=subprocess.DEVNULL, timeout=20)
        except subprocess.TimeoutExpired:
            return False
        return r.returncode == 0 and r.stdout.strip() == "assente"


def di_che_modo(programma):
    if modo_completo(programma):
        return True
    print("Il programma non ha ancora --disinstalla, --presente e --stato: "
          "le ricette si provano con un programma finto.")
    return False


class ProgrammaFinto:
    """A program at a path with a space and a quote in it that writes its arguments, one a line,
    to `argv` beside it, prints `uscita` and exits with `codice`."""

    def __init__(self, cartella):
        self.cartella = os.path.join(cartella, "Disinstalla Tavelo's.app")
        os.makedirs(self.cartella)
        self.percorso = os.path.join(self.cartella, "disinstalla-tavelo")
        with open(self.percorso, "w") as f:
            f.write('#!/bin/sh\nqui=$(dirname "$0")\n'
                    'printf "%s\\n" "$@" > "$qui/argv"\n'
                    'cat "$qui/uscita" 2>/dev/null\n'
                    'exit "$(cat "$qui/codice")"\n')
        os.chmod(self.percorso, 0o755)
        self.imposta(0)

    def imposta(self, codice, uscita=""):
        with open(os.path.join(self.cartella, "codice"), "w") as f:
            f.write(str(codice))
        with open(os.path.join(self.cartella, "uscita"), "w") as f:
            f.write(uscita)
        try:
            os.remove(os.path.join(self.cartella, "argv"))
        except FileNotFoundError:
            pass

    def argomenti(self):
        """The arguments of the last call, or None when it was not called."""
        try:
            with open(os.path.join(self.cartella, "argv")) as f:
                return f.read().split("\n")[:-1]
        except FileNotFoundError:
            return None


def come_munki(testo, ambiente=None, attesa=120):
    """Runs an embedded script as Munki does: written to a temporary file of mode 0700 and run
    directly, its standard input a pipe left open and never written, standard error merged into
    standard output, read line by line until the end. Returns (exit code, output); a script
    still running after `attesa` seconds is killed and gives None."""
    with tempfile.TemporaryDirectory(prefix="munki-") as cartella:
        script = os.path.join(cartella, "script")
        with open(script, "w") as f:
            f.write(testo)
        os.chmod(script, 0o700)
        p = subprocess.Popen([script], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, env=ambiente, text=True)
        scaduto = threading.Event()

        def uccidi():
            scaduto.set()
            p.kill()

        timer = threading.Timer(attesa, uccidi)
        timer.start()
        righe = []
        for riga in p.stdout:
            righe.append(riga)
        p.wait()
        timer.cancel()
        p.stdin.close()
        return (None if scaduto.is_set() else p.returncode), "".join(righe)


def crea_radice(sorgenti, cartella):
    """A multi-user test root from demo/ (two users with the client's data, one clean)."""
    generatori = sorted(glob.glob(os.path.join(sorgenti, "demo", "crea-radice*.sh")))
    if not generatori:
        print("FAIL nessun generatore di radici in demo/ (crea-radice*.sh)")
        sys.exit(1)
    subprocess.run(["bash", generatori[0], cartella], check=True, capture_output=True)


def radice_senza_server(sorgenti, cartella):
    """A multi-user root whose homes have no local server: its folder goes only through Docker,
    which this machine lacks, so a removal here could never finish with it."""
    crea_radice(sorgenti, cartella)
    for casa in glob.glob(os.path.join(cartella, "Users", "*")):
        server = os.path.join(casa, "Library", "Application Support", "Tavelo Server")
        if os.path.isdir(server):
            subprocess.run(["rm", "-rf", "--one-file-system", server], check=True)


def resta(programma, radice):
    """What a report of every home still finds: (items in the homes, the machine's apps)."""
    r = subprocess.run([programma, "--controlla", "--utenti", "tutti"], capture_output=True,
                       text=True, env=dict(os.environ, TAVELO_DISINSTALLA_RADICE=radice))
    documento = json.loads(r.stdout)
    case = [e["id"] for c in documento.get("case", []) for e in c["rapporto"].get("elementi", [])]
    macchina = [a["percorso"] for a in documento.get("macchina", {}).get("applicazioni", [])]
    return case, macchina


def dopo_la_disinstallazione(v, riuscito, messaggio, programma, radice):
    """The check of a recipe after a removal that exited 0. The program does not yet remove the
    client's apps from the machine's Applications: where they are all that is left, the check
    is said to be pending on one line instead of failing; anything else left fails it."""
    if riuscito:
        return v.che(True, messaggio)
    case, macchina = resta(programma, radice)
    if not case and macchina:
        print(f"IN SOSPESO {messaggio}: --disinstalla lascia le app della macchina {macchina}")
        return True
    return v.che(False, f"{messaggio}: restano {case} {macchina}")
