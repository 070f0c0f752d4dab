#!/usr/bin/env python3
"""The Ansible role against five Macs on this machine.

Each Mac is an sshd on its own loopback address (127.0.77.11-15), started in a mount and pid
namespace of its own where the Mac's disk, a folder of this run, is bound on one common path:
every host sees its own disk there and its own process table, as five machines would. Host keys
and the controller's key are made for this run; the play runs with ControlMaster=no, so no ssh
process outlives it; every process started here is stopped by its pid.

Each disk is a multi-user root from demo/, made into what that host holds (two users with the
client's data; one; clean; a client open; a managed setting without consent), and the role is
played under --check, for real, again on the host that said "try later", and a second time;
each host's disk is fingerprinted before and after every play.

Usage: cinque_macchine.py PROGRAM SOURCES. Exit 77 (skip) where unshare or sshd cannot be had.
"""

import ctypes
import json
import os
import plistlib
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from comune_flotta import Verifica, crea_radice, modo_completo  # noqa: E402
from impronta import impronta, differenze  # noqa: E402

PORTA = 2222
SALTA = 77
SSHD = "/usr/sbin/sshd"


def salta(motivo):
    print(f"SALTATO: {motivo}")
    sys.exit(SALTA)


def muori_con_me():
    """In a child: SIGKILL when this harness dies, however it dies (ctest's timeout included), so
    that no sshd or namespace outlives it."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def esegui(argv, **opzioni):
    return subprocess.run(argv, capture_output=True, text=True, **opzioni)


class Flotta:
    """Five hosts, their keys and their sshd, in a temporary folder removed at the end."""

    def __init__(self, programma, sorgenti, ambiente_host):
        self.programma = programma
        self.sorgenti = sorgenti
        self.ambiente_host = ambiente_host  # set by each sshd in its sessions; DISCO: the disk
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
                # (one line: sshd takes the first SetEnv only)
                + "SetEnv " + " ".join(f'"{k}={v.replace("DISCO", self.disco)}"'
                                       for k, v in self.ambiente_host.items()) + "\n"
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
            stdin=subprocess.DEVNULL, stdout=registro, stderr=registro, preexec_fn=muori_con_me)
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
        # Ansible refuses to start under a locale that is not UTF-8 (CI may have LC_ALL=C).
        ambiente = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8",
                        ANSIBLE_CONFIG=self.percorso("ansible.cfg"),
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


# The roots: a multi-user root per host, then made into what that host holds.

def leggi_passwd(radice):
    utenti = []
    with open(os.path.join(radice, "etc", "passwd")) as f:
        for riga in f:
            campi = riga.rstrip("\n").split(":")
            if len(campi) >= 6 and not riga.startswith("#"):
                utenti.append({"nome": campi[0], "uid": int(campi[2]), "gid": int(campi[3]),
                               "casa": campi[5], "riga": riga})
    return utenti


def togli_utente(radice, nome):
    """Takes a user off a root: its line in etc/passwd and its home."""
    utenti = leggi_passwd(radice)
    passwd = os.path.join(radice, "etc", "passwd")
    with open(passwd) as f:
        righe = f.readlines()
    with open(passwd, "w") as f:
        f.writelines(r for r in righe if r.split(":")[0] != nome)
    for u in utenti:
        if u["nome"] == nome:
            shutil.rmtree(os.path.join(radice, u["casa"].lstrip("/")))


class Scenario:
    """What each host holds, and what the play must say of it run after run."""

    def __init__(self, flotta):
        self.flotta = flotta

    def rapporto(self, radice):
        r = esegui([self.flotta.programma, "--controlla", "--utenti", "tutti"],
                   env=dict(os.environ, TAVELO_DISINSTALLA_RADICE=radice), check=True)
        return json.loads(r.stdout)

    def con_dati(self, radice):
        """The users of a root whose home has something of the client."""
        return [c["utente"] for c in self.rapporto(radice)["case"]
                if any(e.get("gruppo") != "server" for e in c["rapporto"].get("elementi", []))]

    def nuova_radice(self, radice):
        crea_radice(self.flotta.sorgenti, radice)

    def due_utenti(self, radice):
        self.nuova_radice(radice)

    def un_utente(self, radice):
        self.nuova_radice(radice)
        for nome in self.con_dati(radice)[1:]:
            togli_utente(radice, nome)

    def pulito(self, radice):
        """Only the clean user, and none of the client's apps in the machine's Applications."""
        self.nuova_radice(radice)
        for nome in self.con_dati(radice):
            togli_utente(radice, nome)
        for app in self.rapporto(radice).get("macchina", {}).get("applicazioni", []):
            shutil.rmtree(app["percorso"])

    def client_aperto(self, radice):
        """A client that will be running for the first user with data, who is at the console:
        its executable is a copy of sleep, so that the running process is the app's own."""
        self.nuova_radice(radice)
        rapporto = self.rapporto(radice)
        nome = self.con_dati(radice)[0]
        app = next(e["percorso"] for c in rapporto["case"] if c["utente"] == nome
                   for e in c["rapporto"]["elementi"] if e.get("gruppo") == "app")
        with open(os.path.join(app, "Contents", "Info.plist"), "rb") as f:
            eseguibile = os.path.join(app, "Contents", "MacOS", plistlib.load(f)["CFBundleExecutable"])
        os.makedirs(os.path.dirname(eseguibile), exist_ok=True)
        shutil.copy("/bin/sleep", eseguibile)
        utente = next(u for u in leggi_passwd(radice) if u["nome"] == nome)
        os.chown(os.path.join(radice, "dev", "console"), utente["uid"], utente["gid"])
        self.client = (utente, os.path.relpath(eseguibile, radice))

    def senza_consenso(self, radice):
        self.nuova_radice(radice)
        cartella = os.path.join(radice, "Library", "Managed Preferences")
        os.makedirs(cartella, exist_ok=True)
        percorso = os.path.join(cartella, "com.kelvart.tavelo.disinstalla.plist")
        with open(percorso, "wb") as f:
            plistlib.dump({"Consenti": False}, f)
        os.chmod(percorso, 0o644)


def prova(flotta, v):
    s = Scenario(flotta)
    host = {"m1": s.due_utenti, "m2": s.un_utente, "m3": s.pulito, "m4": s.client_aperto,
            "m5": s.senza_consenso}
    flotta.crea_chiavi()
    for i, (nome, prepara) in enumerate(host.items()):
        flotta.aggiungi_host(nome, f"127.0.77.{11 + i}", prepara)
    flotta.attendi_host()
    # The client is being retired from these Macs: unsent changes in the demo homes' queues are
    # given up (without it their data stays, and the run ends with 1).
    flotta.scrivi_ansible({n: {"tavelo_utenti": "tutti", "tavelo_accetta_perdita": True}
                           for n in host})
    playbook = os.path.join(os.path.dirname(os.path.abspath(__file__)), "prova.yml")
    attesi = flotta.percorso("attesi.json")

    def gioca(titolo, stati, *opzioni):
        with open(attesi, "w") as f:
            json.dump({"attesi": stati}, f)
        prima = flotta.impronte()
        r, riepilogo, esiti, durata = flotta.gioca(playbook, "-e", "@" + attesi, *opzioni)
        print(f"gioco {titolo}: {durata:.1f} s")
        dopo = flotta.impronte()
        errori = len(v.errori)
        for nome, stato in stati.items():
            e = esiti.get(nome, {})
            v.che(e.get("stato") == stato, f"{titolo}: {nome} {stato} ({e.get('stato')}, "
                  f"codice {e.get('codice')})")
        if len(v.errori) > errori:
            print(r.stdout[-6000:], r.stderr[-2000:])
        # Per host: every path that differs, and those among them that were there before.
        return r, riepilogo, esiti, {n: differenze(prima[n], dopo[n]) for n in flotta.host}, {
            n: [p for p in differenze(prima[n], dopo[n]) if p in prima[n]] for n in flotta.host}

    def riepilogo_che(titolo, riepilogo, attesi_):
        for nome, (changed, failed) in attesi_.items():
            ri = riepilogo.get(nome, {})
            v.che(ri.get("changed") == changed and ri.get("failed") == failed and
                  ri.get("unreachable") == 0,
                  f"{titolo}: {nome} changed={changed} failed={failed} ({ri})")

    # Each host sees its own disk, and only its own.
    for nome, h in flotta.host.items():
        r = esegui(flotta.ssh(nome, 'cut -d: -f1 "$TAVELO_DISINSTALLA_RADICE/etc/passwd" | paste -sd,'))
        with open(os.path.join(h["radice"], "etc", "passwd")) as f:
            atteso = ",".join(riga.rstrip("\n").split(":")[0] for riga in f)
        v.che(r.returncode == 0 and r.stdout.strip() == atteso,
              f"{nome}: il disco visto per ssh e' il suo ({r.stdout.strip()})")

    # The client of m4 runs in m4's namespace, as its user.
    utente, eseguibile = s.client
    client = subprocess.Popen(flotta.ssh("m4", (
        f"setpriv --reuid={utente['uid']} --regid={utente['gid']} --clear-groups "
        f"\"$TAVELO_DISINSTALLA_RADICE\"/{shlex.quote(eseguibile)} 600 </dev/null >/dev/null 2>&1 & "
        "echo $!; wait")), stdout=subprocess.PIPE, text=True, preexec_fn=muori_con_me)
    flotta.figli.append(client)
    pid_client = client.stdout.readline().strip()
    v.che(pid_client.isdigit(), f"m4: il client e' aperto (pid {pid_client} nel suo spazio)")

    tutti_controllo = {"m1": "controllo", "m2": "controllo", "m3": "niente", "m4": "controllo",
                       "m5": "controllo"}
    r, riepilogo, _, diff, _ = gioca("--check", tutti_controllo, "--check")
    v.che(r.returncode == 0, f"--check: il gioco riesce ({r.returncode})")
    riepilogo_che("--check", riepilogo, {n: (0, 0) for n in host})
    for nome in host:
        v.che(not diff[nome], f"--check: il disco di {nome} e' com'era {diff[nome][:5]}")

    primo = {"m1": "fatto", "m2": "fatto", "m3": "niente", "m4": "rimandato", "m5": "senza consenso"}
    r, riepilogo, esiti, diff, _ = gioca("primo", primo)
    v.che(r.returncode == 2, f"primo: il gioco finisce con un host fallito ({r.returncode})")
    riepilogo_che("primo", riepilogo, {"m1": (1, 0), "m2": (1, 0), "m3": (0, 0), "m4": (0, 0),
                                       "m5": (0, 1)})
    for nome, cambiato in (("m1", True), ("m2", True), ("m3", False), ("m4", False), ("m5", False)):
        v.che(bool(diff[nome]) == cambiato, f"primo: il disco di {nome} "
              f"{'cambiato' if cambiato else 'com' + chr(39) + 'era'} ({len(diff[nome])} voci diverse)")
    for nome, case in (("m1", 2), ("m2", 1)):
        esito = esiti.get(nome, {}).get("esito", {})
        tolte = [c for c in esito.get("case", [])
                 if c.get("esito", c).get("tolti")]
        v.che(len(tolte) == case, f"primo: su {nome} tolto qualcosa in {len(tolte)} case (attese {case})")
        v.che(not s.con_dati(flotta.host[nome]["radice"]),
              f"primo: su {nome} nessuna casa ha piu' qualcosa del client")
    v.che(esiti.get("m4", {}).get("codice") in (75, "75") and esiti.get("m5", {}).get("codice") in (77, "77"),
          "primo: m4 ha dato 75 e m5 77")

    # The client stops; the retry on m4 removes.
    esegui(flotta.ssh("m4", f"kill {pid_client}"))
    try:
        client.wait(timeout=20)
    except subprocess.TimeoutExpired:
        pass
    v.che(client.poll() is not None, "m4: il client si e' chiuso")
    r, riepilogo, _, diff, _ = gioca("m4 di nuovo", {"m4": "fatto"}, "--limit", "m4")
    v.che(r.returncode == 0, f"m4 di nuovo: il gioco riesce ({r.returncode})")
    riepilogo_che("m4 di nuovo", riepilogo, {"m4": (1, 0)})
    v.che(bool(diff["m4"]) and not s.con_dati(flotta.host["m4"]["radice"]),
          "m4 di nuovo: tolto, e nulla resta del client")

    # Everything again: nothing left to change anywhere.
    # Where the report still finds something the run did not remove (the server's folder, the
    # machine's app), the state is "in sospeso" with what is left, never "niente".
    secondo = {"m1": "in sospeso", "m2": "in sospeso", "m3": "niente", "m4": "in sospeso",
               "m5": "senza consenso"}
    r, riepilogo, esiti, diff, toccati = gioca("secondo", secondo)
    for nome in ("m1", "m2", "m4"):
        v.che(bool(esiti.get(nome, {}).get("in_sospeso")),
              f"secondo: {nome} dice che cosa resta ({esiti.get(nome, {}).get('in_sospeso')})")
    v.che(esiti.get("m3", {}).get("in_sospeso") == [], "secondo: m3 non ha nulla in sospeso")
    riepilogo_che("secondo", riepilogo, {"m1": (0, 0), "m2": (0, 0), "m3": (0, 0), "m4": (0, 0),
                                         "m5": (0, 1)})
    for nome in host:
        v.che(int(esiti.get(nome, {}).get("tolti", -1)) == 0, f"secondo: su {nome} nulla tolto")
    for nome in ("m3", "m5"):
        v.che(not diff[nome], f"secondo: il disco di {nome} e' com'era {diff[nome][:5]}")
    # Where the first run removed, what is left (the server's folder, which needs Docker, and the
    # machine's app) is found again and the program runs again: it may add its log, record and
    # safety copy, but nothing that was there may change or go.
    for nome in ("m1", "m2", "m4"):
        v.che(not toccati[nome], f"secondo: su {nome} nulla di cio' che c'era e' cambiato "
              f"({len(diff[nome])} voci nuove) {toccati[nome][:5]}")

    # Variables of the wrong type, and an outcomes folder others may write: the play fails on
    # every host before anything runs, and no outcome is written.
    altrui = flotta.percorso("esiti-altrui")
    aperta = flotta.percorso("esiti-aperta")
    os.makedirs(altrui)
    os.chown(altrui, 503, 20)
    os.makedirs(aperta)
    os.chmod(aperta, 0o777)
    sbagliati = [
        ["-e", "tavelo_limite=10s"], ["-e", "tavelo_accetta_perdita=si"],
        ["-e", "tavelo_tentativi=tre"], ["-e", '{"tavelo_elementi": "app"}'],
        ["-e", '{"tavelo_elementi": ["app", "tutto"]}'], ["-e", "tavelo_utenti=--help"],
        ["-e", "tavelo_client_aperto=aspetta"],
        ["-e", "tavelo_cartella_esiti=" + altrui], ["-e", "tavelo_cartella_esiti=" + aperta],
        ["-e", "tavelo_cartella_esiti=" + flotta.percorso("non-esiste")],
    ]
    # No state is expected of these plays: each host fails only if the role refuses.
    with open(attesi, "w") as f:
        json.dump({"attesi": {}}, f)
    prima = flotta.impronte()
    for opzioni in sbagliati:
        r, riepilogo, esiti, _ = flotta.gioca(playbook, "-e", "@" + attesi, "--limit", "m1,m3", *opzioni)
        scritti = os.listdir(altrui) + os.listdir(aperta)
        v.che(r.returncode == 2 and all(riepilogo.get(n, {}).get("failed") == 1 for n in ("m1", "m3"))
              and not esiti and not scritti,
              f"{opzioni[-1][-60:]}: rifiutato su ogni host ({r.returncode}, {riepilogo}, esiti {scritti})")
    dopo = flotta.impronte()
    for nome in ("m1", "m3"):
        v.che(not differenze(prima[nome], dopo[nome]), f"variabili sbagliate: il disco di {nome} e' com'era")
    return 1 if v.errori else 0


def main():
    programma, sorgenti = sys.argv[1], sys.argv[2]
    if os.geteuid() != 0:
        salta("servono i permessi di root per unshare e per sshd")
    if not shutil.which("unshare") or not os.access(SSHD, os.X_OK):
        salta("unshare o sshd non disponibili")
    sonda = esegui(["unshare", "--mount", "--pid", "--fork", "--mount-proc", "true"])
    if sonda.returncode != 0:
        salta("unshare non puo' creare spazi dei nomi qui: " + sonda.stderr.strip())
    if not shutil.which("ansible-playbook"):
        print("FAIL ansible-playbook assente: scripts/installa-dipendenze.sh lo installa")
        return 1
    if not modo_completo(programma):
        print("FAIL il programma non ha la modalita' non presidiata (--disinstalla, --presente, --stato)")
        return 1
    ambiente = {"TAVELO_DISINSTALLA_RADICE": "DISCO"}
    # A sanitized build keeps its options on every host (sshd passes no variable of its own).
    ambiente.update({k: v for k, v in os.environ.items()
                     if k in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS")})
    flotta = Flotta(programma, sorgenti, ambiente)
    try:
        return prova(flotta, Verifica())
    finally:
        flotta.smonta()


if __name__ == "__main__":
    sys.exit(main())
