"""A fingerprint of a folder tree, to tell whether a run changed anything in it.

Every entry is recorded without following links: its type, mode, owner, size, modification
time, and the hash of a file's bytes or a link's target.
"""

import hashlib
import os
import stat


def impronta(radice):
    voci = {}
    for cartella, sottocartelle, file in os.walk(radice, followlinks=False):
        for nome in [*sottocartelle, *file, ""] if cartella == radice else [*sottocartelle, *file]:
            percorso = os.path.join(cartella, nome) if nome else cartella
            s = os.lstat(percorso)
            voce = [stat.S_IFMT(s.st_mode), stat.S_IMODE(s.st_mode), s.st_uid, s.st_gid]
            if stat.S_ISREG(s.st_mode):
                h = hashlib.sha256()
                with open(percorso, "rb") as f:
                    for blocco in iter(lambda: f.read(1 << 20), b""):
                        h.update(blocco)
                voce += [s.st_size, s.st_mtime_ns, h.hexdigest()]
            elif stat.S_ISLNK(s.st_mode):
                voce.append(os.readlink(percorso))
            voci[os.path.relpath(percorso, radice)] = tuple(voce)
    return voci


def differenze(prima, dopo):
    """The paths added, removed or changed, sorted."""
    return sorted(p for p in prima.keys() | dopo.keys() if prima.get(p) != dopo.get(p))
