/*
 * Gives the report's records their JSON form and writes JSON values as text. The converters nest:
 * the one for the report relies on those for its items, queues and server, which the library finds
 * by type. Two writers then serve the command line, indented, and the page, on one line.
 */
#include "records/json.h"

namespace records {

void to_json(nlohmann::json& j, Gruppo gruppo) {
    // Without this overload the library would write the enumeration as a number; with it,
    // Gruppo::dati becomes "dati".
    j = std::string(testo(gruppo));
}

void to_json(nlohmann::json& j, const Elemento& e) {
    j = {{"id", e.id},         {"gruppo", e.gruppo},
         {"titolo", e.titolo}, {"dettaglio", e.dettaglio},
         {"byte", e.byte},     {"selezionato", e.selezionato}};
    aggiungiSePresente(j, "percorso", e.percorso);
}

void to_json(nlohmann::json& j, const StatoCoda& c) {
    j = {{"file", c.file},
         {"letto", c.letto},
         {"modificheCrm", c.modificheCrm},
         {"postaDaInviare", c.postaDaInviare},
         {"operazioniPosta", c.operazioniPosta}};
    aggiungiSePresente(j, "spiegazione", c.spiegazione);
    aggiungiSePresente(j, "codiceRecupero", c.codiceRecupero);
}

void to_json(nlohmann::json& j, const StatoServer& s) {
    j = {{"presente", s.presente},
         {"progettiDocker", s.progettiDocker},
         {"dockerInstallato", s.dockerInstallato},
         {"dockerRisponde", s.dockerRisponde}};
    aggiungiSePresente(j, "cartella", s.cartella);
}

void to_json(nlohmann::json& j, const Rapporto& r) {
    j = {{"elementi", r.elementi},
         {"code", r.code},
         {"server", r.server},
         {"taveloAncoraAperta", r.taveloAncoraAperta},
         {"spazioLibero", r.spazioLibero},
         {"spazioCopia", r.spazioCopia},
         {"avvisi", r.avvisi},
         {"vociPortachiavi", r.vociPortachiavi}};
}

std::string testoRigaDiComando(const nlohmann::json& valore) {
    // nlohmann keeps object members sorted; it only lacks the escaped solidus. A "/" can
    // stand only inside a string in JSON text, so escaping every one is exact.
    const std::string testo = valore.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string uscita;
    // The extra sixteenth leaves room for the added backslashes; the string still grows if there
    // are more.
    uscita.reserve(testo.size() + testo.size() / 16);
    for (char c : testo) {
        // "a/b" is written as "a\/b", which a JSON reader turns back into "a/b".
        if (c == '/') uscita += '\\';
        uscita += c;
    }
    return uscita;
}

std::string testoCompatto(const nlohmann::json& valore) {
    // Indent -1 puts everything on one line, and line breaks inside strings are escaped. The
    // line-based restore record depends on this.
    return valore.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace records
