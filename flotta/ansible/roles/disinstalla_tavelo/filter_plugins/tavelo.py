"""Filters that read the program's JSON documents for the role's conditions."""

import json


def _documento(testo):
    """The JSON document a run printed, or None when it printed none (usage errors print only on
    standard error)."""
    if isinstance(testo, dict):
        return testo
    try:
        documento = json.loads(testo)
    except (TypeError, ValueError):
        return None
    return documento if isinstance(documento, dict) else None


def _parti(documento):
    """The per-home parts and the machine's part of a document; a report of one home (a run
    without root or --utenti) is its own only part."""
    if "case" not in documento:
        return [documento]
    parti = []
    for casa in documento.get("case") or []:
        if isinstance(casa, dict):
            parti.append(casa.get("rapporto", casa.get("esito", casa)))
    macchina = documento.get("macchina")
    if isinstance(macchina, dict):
        parti.append(macchina)
    return parti


def _lista(parte, chiave):
    valore = parte.get(chiave) if isinstance(parte, dict) else None
    return valore if isinstance(valore, list) else []


def tavelo_da_togliere(testo):
    """How many items of the client a report found, in every home and on the machine (its
    applications)."""
    documento = _documento(testo)
    if documento is None:
        return 0
    return sum(len(_lista(p, "elementi")) + len(_lista(p, "applicazioni"))
               for p in _parti(documento))


def tavelo_tolti(testo):
    """How many items an outcome says were removed; 0 when the run printed no outcome."""
    documento = _documento(testo)
    if documento is None:
        return 0
    return sum(len(_lista(p, "tolti")) for p in _parti(documento))


def _nomi_trovati(documento):
    """Each item a report found, named as an outcome names what it removed: its title, a dash,
    and the last component of its path."""
    nomi = set()
    for parte in _parti(documento):
        for e in _lista(parte, "elementi"):
            if isinstance(e, dict) and isinstance(e.get("titolo"), str):
                percorso = str(e.get("percorso", "")).rstrip("/")
                nomi.add(e["titolo"] + " \u2014 " + percorso.rsplit("/", 1)[-1])
    return nomi


def tavelo_nomi_trovati(testo):
    """Each item a report found, named as an outcome names it, and the machine's apps by path."""
    documento = _documento(testo)
    if documento is None:
        return []
    apps = [a.get("percorso") for p in _parti(documento) for a in _lista(p, "applicazioni")
            if isinstance(a, dict) and isinstance(a.get("percorso"), str)]
    return sorted(_nomi_trovati(documento)) + apps


def tavelo_ancora_presenti(esito, rapporto):
    """What an outcome says it removed and a later report still finds."""
    documento, dopo = _documento(esito), _documento(rapporto)
    if documento is None or dopo is None:
        return []
    tolti = [t for p in _parti(documento) for t in _lista(p, "tolti") if isinstance(t, str)]
    return sorted(set(tolti) & _nomi_trovati(dopo))


def tavelo_documento(testo):
    """The document itself, or an empty mapping."""
    return _documento(testo) or {}


class FilterModule:
    def filters(self):
        return {
            "tavelo_da_togliere": tavelo_da_togliere,
            "tavelo_tolti": tavelo_tolti,
            "tavelo_documento": tavelo_documento,
            "tavelo_ancora_presenti": tavelo_ancora_presenti,
            "tavelo_nomi_trovati": tavelo_nomi_trovati,
        }
