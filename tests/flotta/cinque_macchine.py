#!/usr/bin/env python3
"""The Ansible role against five Macs on this machine.

Each Mac is an sshd on its own loopback address (127.0.77.11-15), started in a mount and pid
namespace of its own where the Mac's disk, a folder of this run, is bound on one common path:
every host sees its own disk there and its own process table, as five machines would. Host keys
and the controller's key are made for this run; the play runs with ControlMaster=no, so no ssh
process outlives it; every process started here is stopped by its pid.

With the unattended mode in the program, each disk is a multi-user root from demo/ and the
removal is played whole; without it, each disk is a test home and only the report is played
(said on one line).

Usage: cinque_macchine.py PROGRAM SOURCES. Exit 77 (skip) where unshare or sshd cannot be had.
"""

import json
import os
import plistlib
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from impronta import impronta, differenze  # noqa: E402

PORTA = 2222
SALTA = 77
SSHD = "/usr/sbin/sshd"


def salta(motivo):
    print(f"SALTATO: {motivo}")
    sys.exit(SALTA)


def esegui(argv, **opzioni):
    return subprocess.run(argv, capture_output=True, text=True, **opzioni)


class Flotta:
    """Five hosts, their keys and their sshd, in a temporary folder removed at the end."""

    def __init__(self, programma, sorgenti, completa):
        self.programma = programma
        self.sorgenti = sorgenti
        self.completa = completa
        self.cartella = tempfile.mkdtemp(prefix="flotta-")
        self.disco = os.path.join(self.cartella, "disco")  # where each host sees its own disk
        self.tmp_remoto = os.path.join(self.cartella, "tmp-remoto")
        self.esiti = os.path.join(self.cartella, "esiti")
        for c in (self.disco, self.tmp_remoto, self.esiti, self.percorso("chiavi")):
            os.makedirs(c)
        self.host = {}  # name -> {"indirizzo", "radice", "processo"}
        self.figli = []  # every process started here, stopped by its pid

    def percorso(self, *parti):
        return os.path.join(self.cartella, *parti)

    # The hosts.

    def crea_chiavi(self):
        chiave = self.percorso("chiavi", "id")
        esegui(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", chiave], check=True)
        shutil.copy(chiave + ".pub", self.percorso("chiavi", "authorized_keys"))
        self.chiave = chiave

    def aggiungi_host(self, nome, indirizzo, prepara_disco):
        radice = self.percorso("host", nome, "disco")
        tmp = self.percorso("host", nome, "tmp")
        os.makedirs(tmp)
        prepara_disco(radice)
        chiave_host = self.percorso("host", nome, "chiave_host")
        esegui(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", chiave_host], check=True)
        variabile = "TAVELO_DISINSTALLA_RADICE" if self.completa else "TAVELO_DISINSTALLA_CASA"
        configurazione = self.percorso("host", nome, "sshd_config")
        with open(configurazione, "w") as f:
            f.write(
                f"ListenAddress {indirizzo}:{PORTA}\n"
                f"HostKey {chiave_host}\n"
                f"AuthorizedKeysFile {self.percorso('chiavi', 'authorized_keys')}\n"
                "PermitRootLogin prohibit-password\n"
                "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                "UsePAM no\nStrictModes no\nPidFile none\nUseDNS no\n"
                # The host's own environment: where its disk stands in for /.
                f"SetEnv {variabile}={self.disco}\n"
            )
        # The host's namespace: its disk and its temporary folder bound on the common paths,
        # a /run of its own for sshd's privilege separation, its own /proc.
        comando = (
            "mount -t tmpfs tmpfs /run && mkdir -m 755 /run/sshd && "
            f"mount --bind '{radice}' '{self.disco}' && mount --bind '{tmp}' '{self.tmp_remoto}' && "
            f"exec {SSHD} -D -e -f '{configurazione}'"
        )
        registro = open(self.percorso("host", nome, "sshd.log"), "w")
        processo = subprocess.Popen(
            ["unshare", "--mount", "--pid", "--fork", "--kill-child", "--mount-proc",
             "--propagation", "private", "sh", "-c", comando],
            stdin=subprocess.DEVNULL, stdout=registro, stderr=registro)
        self.figli.append(processo)
        with open(chiave_host + ".pub") as f:
            pubblica = " ".join(f.read().split()[:2])
        with open(self.percorso("known_hosts"), "a") as f:
            f.write(f"[{indirizzo}]:{PORTA} {pubblica}\n")
        self.host[nome] = {"indirizzo": indirizzo, "radice": radice, "processo": processo}

    def attendi_host(self):
        for nome, h in self.host.items():
            limite = time.monotonic() + 20
            while True:
                if h["processo"].poll() is not None:
                    with open(self.percorso("host", nome, "sshd.log")) as f:
                        raise RuntimeError(f"sshd di {nome} terminato: {f.read()}")
                try:
                    socket.create_connection((h["indirizzo"], PORTA), timeout=1).close()
                    break
                except OSError:
                    if time.monotonic() > limite:
                        raise RuntimeError(f"sshd di {nome} non risponde")
                    time.sleep(0.05)

    def ssh(self, nome, comando, **opzioni):
        argv = ["ssh", "-F", "/dev/null", "-i", self.chiave, "-o", "IdentitiesOnly=yes",
                "-o", "BatchMode=yes", "-o", "ControlMaster=no", "-o", "ControlPath=none",
                "-o", f"UserKnownHostsFile={self.percorso('known_hosts')}",
                "-o", "StrictHostKeyChecking=yes", "-p", str(PORTA),
                "root@" + self.host[nome]["indirizzo"], comando]
        return argv

    def smonta(self):
        # SIGKILL to unshare: --kill-child takes its child, the namespace's first process, and
        # with it every process of that pid namespace (the client of a host included).
        for p in self.figli:
            if p.poll() is None:
                p.send_signal(signal.SIGKILL)
            p.wait()
        shutil.rmtree(self.cartella, ignore_errors=True)

    # The controller.

    def scrivi_ansible(self, variabili_host):
        with open(self.percorso("ansible.cfg"), "w") as f:
            f.write(
                "[defaults]\n"
                f"inventory = {self.percorso('inventario.json')}\n"
                "forks = 5\ngathering = explicit\nretry_files_enabled = False\n"
                "interpreter_python = /usr/bin/python3\n"
                f"remote_tmp = {self.tmp_remoto}\n"
                f"local_tmp = {self.percorso('ansible-locale')}\n"
                "[ssh_connection]\npipelining = True\n"
                f"ssh_args = -F /dev/null -o ControlMaster=no -o ControlPath=none "
                f"-o IdentitiesOnly=yes -o BatchMode=yes "
                f"-o UserKnownHostsFile={self.percorso('known_hosts')} -o StrictHostKeyChecking=yes\n"
            )
        inventario = {"all": {"hosts": {}, "vars": {
            "ansible_user": "root", "ansible_port": PORTA,
            "ansible_ssh_private_key_file": self.chiave,
            "tavelo_programma": self.programma,
            "tavelo_cartella_esiti": self.esiti,
        }}}
        for nome, h in self.host.items():
            inventario["all"]["hosts"][nome] = {"ansible_host": h["indirizzo"], **variabili_host[nome]}
        with open(self.percorso("inventario.json"), "w") as f:
            json.dump(inventario, f)

    def gioca(self, playbook, *opzioni):
        ambiente = dict(os.environ, ANSIBLE_CONFIG=self.percorso("ansible.cfg"),
                        ANSIBLE_HOME=self.percorso("ansible-home"), ANSIBLE_NOCOLOR="1",
                        ANSIBLE_FORCE_COLOR="0", ANSIBLE_ROLES_PATH=os.path.join(
                            self.sorgenti, "flotta", "ansible", "roles"))
        for f in os.listdir(self.esiti):
            os.remove(os.path.join(self.esiti, f))
        inizio = time.monotonic()
        r = esegui(["ansible-playbook", playbook, *opzioni], env=ambiente, timeout=240)
        durata = time.monotonic() - inizio
        riepilogo = {}
        for riga in r.stdout.splitlines():
            m = re.match(r"^(\S+)\s+:\s+ok=(\d+)\s+changed=(\d+)\s+unreachable=(\d+)\s+failed=(\d+)", riga)
            if m:
                riepilogo[m.group(1)] = {"changed": int(m.group(3)), "unreachable": int(m.group(4)),
                                         "failed": int(m.group(5))}
        esiti = {}
        for f in os.listdir(self.esiti):
            with open(os.path.join(self.esiti, f)) as g:
                esiti[f[:-len(".json")]] = json.load(g)
        return r, riepilogo, esiti, durata

    def impronte(self):
        return {nome: impronta(h["radice"]) for nome, h in self.host.items()}


class Verifica:
    def __init__(self):
        self.errori = []

    def che(self, condizione, messaggio):
        print(("ok   " if condizione else "FAIL ") + messaggio)
        if not condizione:
            self.errori.append(messaggio)
        return condizione


def modo_completo(programma):
    aiuto = esegui([programma, "--help"]).stdout
    return "--disinstalla" in aiuto


def main():
    programma, sorgenti = sys.argv[1], sys.argv[2]
    if os.geteuid() != 0:
        salta("servono i permessi di root per unshare e per sshd")
    if not shutil.which("unshare") or not os.access(SSHD, os.X_OK):
        salta("unshare o sshd non disponibili")
    prova = esegui(["unshare", "--mount", "--pid", "--fork", "--mount-proc", "true"])
    if prova.returncode != 0:
        salta("unshare non puo' creare spazi dei nomi qui: " + prova.stderr.strip())
    if not shutil.which("ansible-playbook"):
        print("FAIL ansible-playbook assente: scripts/installa-dipendenze.sh lo installa")
        return 1

    completa = modo_completo(programma)
    flotta = Flotta(programma, sorgenti, completa)
    try:
        if completa:
            import cinque_completo
            return cinque_completo.prova(flotta, Verifica())
        return prova_rapporto(flotta, Verifica())
    finally:
        flotta.smonta()


def prova_rapporto(flotta, v):
    """Without the unattended mode: each host's disk is a test home (or nothing) and the role
    plays only its report, under --check and without it."""
    print("Il programma non ha ancora --disinstalla: si prova solo il rapporto del ruolo.")
    demo = os.path.join(flotta.sorgenti, "demo", "crea-casa-prova.sh")

    def casa_demo(cartella):
        esegui(["bash", demo, cartella], check=True)

    def vuota(cartella):
        os.makedirs(cartella)

    dischi = {"m1": casa_demo, "m2": casa_demo, "m3": vuota, "m4": casa_demo, "m5": vuota}
    flotta.crea_chiavi()
    for i, (nome, prepara) in enumerate(dischi.items()):
        flotta.aggiungi_host(nome, f"127.0.77.{11 + i}", prepara)
    flotta.attendi_host()
    flotta.scrivi_ansible({n: {"tavelo_solo_rapporto": True} for n in dischi})
    playbook = os.path.join(flotta.sorgenti, "flotta", "ansible", "disinstalla.yml")

    # Each host sees its own disk on the common path, and only its own.
    for nome, h in flotta.host.items():
        r = esegui(flotta.ssh(nome, f'ls -A "$TAVELO_DISINSTALLA_CASA" | wc -l'))
        atteso = len(os.listdir(h["radice"]))
        v.che(r.returncode == 0 and r.stdout.strip() == str(atteso),
              f"{nome}: il disco visto per ssh e' il suo ({r.stdout.strip()} voci, attese {atteso})")

    prima = flotta.impronte()
    for opzioni, titolo in (((["--check"]), "--check"), ([], "senza --check")):
        r, riepilogo, esiti, durata = flotta.gioca(playbook, *opzioni)
        print(f"gioco {titolo}: {durata:.1f} s")
        if not v.che(r.returncode == 0, f"{titolo}: il gioco riesce"):
            print(r.stdout[-4000:], r.stderr[-2000:])
        for nome, prepara in dischi.items():
            trovati = 26 if prepara is casa_demo else 0
            e = esiti.get(nome, {})
            v.che(riepilogo.get(nome) == {"changed": 0, "unreachable": 0, "failed": 0},
                  f"{titolo}: {nome} changed=0 failed=0 ({riepilogo.get(nome)})")
            v.che(int(e.get("trovati", -1)) == trovati and e.get("stato") ==
                  ("controllo" if trovati else "niente"),
                  f"{titolo}: {nome} esito raccolto: {trovati} elementi ({e.get('trovati')}, {e.get('stato')})")
        dopo = flotta.impronte()
        for nome in dischi:
            d = differenze(prima[nome], dopo[nome])
            v.che(not d, f"{titolo}: il disco di {nome} e' com'era {d[:5]}")
    return 1 if v.errori else 0


if __name__ == "__main__":
    sys.exit(main())
