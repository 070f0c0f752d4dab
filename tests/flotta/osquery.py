#!/usr/bin/env python3
"""The osquery pack's queries, run by sqlite3 (the SQL osquery speaks) against tables with the
columns of osquery's `apps` and `file` tables. osquery itself cannot be had here: this checks the
SQL and what it selects, not osquery's own expansion of paths. Usage: osquery.py SOURCES."""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from comune_flotta import SALTA, Verifica  # noqa: E402

# The columns of osquery's tables (darwin), as its schema names them.
TABELLE = """
CREATE TABLE apps (name TEXT, path TEXT, bundle_executable TEXT, bundle_identifier TEXT,
  bundle_name TEXT, bundle_short_version TEXT, bundle_version TEXT, bundle_package_type TEXT,
  environment TEXT, element TEXT, compiler TEXT, development_region TEXT, display_name TEXT,
  info_string TEXT, minimum_system_version TEXT, category TEXT, applescript_enabled TEXT,
  copyright TEXT, last_opened_time REAL);
CREATE TABLE file (path TEXT, directory TEXT, filename TEXT, inode BIGINT, uid BIGINT,
  gid BIGINT, mode TEXT, device BIGINT, size BIGINT, block_size INTEGER, atime BIGINT,
  mtime BIGINT, ctime BIGINT, btime BIGINT, hard_links INTEGER, symlink INTEGER, type TEXT,
  attributes TEXT, volume_serial TEXT, file_id TEXT, bsd_flags TEXT);
"""

APP = [
    ("Tavelo.app", "/Applications/Tavelo.app", "com.kelvart.tavelo", "2.4.1", "310"),
    ("TaveloApp.app", "/Applications/TaveloApp.app", "com.example.taveloApp", "", ""),
    ("Tavelo Demo.app", "/Applications/Tavelo Demo.app", "com.kelvart.tavelo.demo", "3.0", "3.0"),
    ("Tavelo Server Manager.app", "/Applications/Tavelo Server Manager.app",
     "com.kelvart.tavelo.server", "1.2", ""),
    ("Editor.app", "/Applications/Editor.app", "com.altro.editor", "5.0", "500"),
    # Not the client: an identifier that only starts like its own, and one that differs in case.
    ("Tavelo Tools.app", "/Applications/Tavelo Tools.app", "com.kelvart.tavelo.tools", "1", "1"),
    ("Altro.app", "/Applications/Altro.app", "COM.KELVART.TAVELO", "1", "1"),
]
FILE = [
    ("/Users/anna/Library/Containers/com.kelvart.tavelo", 501, "directory", 1),
    ("/Users/anna/Library/Containers/com.kelvart.tavelo.demo", 501, "directory", 2),
    ("/Users/bruno/Library/Containers/com.kelvart.tavelo", 502, "directory", 3),
    ("/Users/carla/Library/Containers/com.altro.editor", 503, "directory", 4),
    ("/Users/carla/Library/Containers/com.kelvart.tavelo.tools", 503, "directory", 5),
    ("/Users/carla/Library/Containers/com_kelvart_tavelo", 503, "directory", 6),
    ("/Users/anna/Library/Containers/com.kelvart.tavelo/Data", 501, "directory", 7),
    ("/Users/carla/Library/Containers/com.example.taveloApp", 503, "directory", 8),
    ("/Users/anna/Library/Group Containers/ABCDE12345.com.kelvart.tavelo", 501, "directory", 9),
    ("/Users/bruno/Library/Group Containers/ABCDE12345.com.example.taveloApp", 502, "directory", 10),
    # Inside a group container, and another maker's group container.
    ("/Users/anna/Library/Group Containers/ABCDE12345.com.kelvart.tavelo/Library", 501, "directory", 11),
    ("/Users/anna/Library/Group Containers/ABCDE12345.com.kelvart.tavelo/x.com.kelvart.tavelo",
     501, "file", 12),
    ("/Users/carla/Library/Group Containers/ZZZ.com.altro.editor", 503, "directory", 13),
]


def valore(v):
    return str(v) if isinstance(v, int) else "'" + v.replace("'", "''") + "'"


def esegui(query):
    righe = [f"INSERT INTO apps (name, path, bundle_identifier, bundle_short_version, "
             f"bundle_version) VALUES ({', '.join(map(valore, a))});" for a in APP]
    righe += [f"INSERT INTO file (path, directory, filename, uid, type, mtime) VALUES "
              f"({valore(p)}, {valore(os.path.dirname(p))}, {valore(os.path.basename(p))}, "
              f"{u}, {valore(t)}, {m});" for p, u, t, m in FILE]
    r = subprocess.run(["sqlite3", "-bail", "-json", ":memory:"],
                       input=TABELLE + "\n".join(righe) + "\n" + query + "\n",
                       capture_output=True, text=True)
    return r.returncode, (json.loads(r.stdout) if r.stdout.strip() else []), r.stderr


def main():
    sorgenti = sys.argv[1]
    if not shutil.which("sqlite3"):
        print("SALTATO: sqlite3 assente")
        return SALTA
    with open(os.path.join(sorgenti, "flotta", "osquery", "tavelo.conf")) as f:
        pacchetto = json.load(f)
    v = Verifica()
    v.che(pacchetto.get("platform") == "darwin", "il pacchetto e' per macOS")
    query = pacchetto["queries"]
    for nome, q in query.items():
        v.che(isinstance(q.get("interval"), int) and q["interval"] > 0 and q.get("description"),
              f"{nome}: intervallo e descrizione")

    codice, righe, errore = esegui(query["tavelo_app"]["query"])
    v.che(codice == 0, f"tavelo_app e' SQL valido {errore.strip()}")
    v.che(sorted(r["bundle_identifier"] for r in righe) ==
          ["com.example.taveloApp", "com.kelvart.tavelo", "com.kelvart.tavelo.demo",
           "com.kelvart.tavelo.server"],
          f"tavelo_app trova le quattro app del client e nessun'altra ({len(righe)})")
    v.che({r["bundle_short_version"] for r in righe if r["name"] == "Tavelo.app"} == {"2.4.1"},
          "tavelo_app riporta la versione")

    codice, righe, errore = esegui(query["tavelo_contenitori"]["query"])
    v.che(codice == 0, f"tavelo_contenitori e' SQL valido {errore.strip()}")
    v.che(sorted(r["path"] for r in righe) ==
          ["/Users/anna/Library/Containers/com.kelvart.tavelo",
           "/Users/anna/Library/Containers/com.kelvart.tavelo.demo",
           "/Users/anna/Library/Group Containers/ABCDE12345.com.kelvart.tavelo",
           "/Users/bruno/Library/Containers/com.kelvart.tavelo",
           "/Users/bruno/Library/Group Containers/ABCDE12345.com.example.taveloApp",
           "/Users/carla/Library/Containers/com.example.taveloApp"],
          f"tavelo_contenitori trova i contenitori del client di ogni utente, non il loro "
          f"contenuto ne' quelli di altri ({len(righe)})")
    v.che({r["uid"] for r in righe} == {501, 502, 503}, "tavelo_contenitori dice di chi sono")
    return v.fine()


if __name__ == "__main__":
    sys.exit(main())
