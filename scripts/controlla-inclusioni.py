#!/usr/bin/env python3
"""Checks that every #include "…" of the program's folders points down the layers.

controlla-inclusioni.py [ROOT] (the source tree by default). Each folder may include only
itself and the folders below it; platform/finestra/, the window module, may include
platform/, itself and the two window interfaces it is built on, and nothing else includes it.
Every other include (up, or into a folder that is no layer) is named as FILE:LINE: and the
exit code is 1.
"""

import pathlib
import re
import sys

# Top to bottom, as README.md's Layout and the libraries of CMakeLists.txt.
STRATI = ["app", "window", "uninstall", "inspection", "stores", "support", "records", "base",
          "platform"]
MODULO = "platform/finestra"
# The view interfaces that the window module implements and is loaded through.
INTERFACCE_DEL_MODULO = {"window/vista.h", "window/modulo.h"}

INCLUSIONE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def unita(percorso: str):
    """The layer (or the window module) a path inside the tree belongs to; None outside."""
    if percorso == MODULO or percorso.startswith(MODULO + "/"):
        return MODULO
    primo = percorso.split("/", 1)[0]
    return primo if primo in STRATI else None


def ammessa(da: str, verso: str, incluso: str) -> bool:
    if da == MODULO:
        return verso in (MODULO, "platform") or incluso in INTERFACCE_DEL_MODULO
    if verso is None or verso == MODULO:
        return False
    return STRATI.index(verso) >= STRATI.index(da)


def sotto(da: str) -> str:
    if da == MODULO:
        return "platform/, platform/finestra/ and " + ", ".join(sorted(INTERFACCE_DEL_MODULO))
    return ", ".join(s + "/" for s in STRATI[STRATI.index(da):])


def main() -> int:
    radice = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                          pathlib.Path(__file__).resolve().parent.parent)
    errori = []
    contate = 0
    for strato in STRATI:
        cartella = radice / strato
        if not cartella.is_dir():
            continue
        for file in sorted(cartella.rglob("*")):
            if file.suffix not in (".h", ".c", ".cpp") or not file.is_file():
                continue
            nome = file.relative_to(radice).as_posix()
            da = unita(nome)
            righe = file.read_text(encoding="utf-8", errors="replace").splitlines()
            for numero, riga in enumerate(righe, 1):
                trovata = INCLUSIONE.match(riga)
                if not trovata:
                    continue
                contate += 1
                incluso = trovata.group(1)
                # A name without a folder is looked for beside the including file first.
                accanto = file.parent / incluso
                if "/" not in incluso and accanto.is_file():
                    incluso = accanto.relative_to(radice).as_posix()
                if not ammessa(da, unita(incluso), incluso):
                    errori.append(f'{nome}:{numero}: #include "{trovata.group(1)}": {da}/ may '
                                  f"include only {sotto(da)}")
    for errore in errori:
        print(errore, file=sys.stderr)
    if errori:
        print(f"inclusioni: {len(errori)} includes point up or aside", file=sys.stderr)
        return 1
    print(f"inclusioni: all {contate} includes of the program's folders point down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
