// The ids the page knows for the report's items. The page's text is UTF-8: an id that is
// not (a path with invalid bytes) would come back repaired and match nothing, so the page
// gets a stand-in that survives the round trip, and the choice is mapped back here.
#include "window/id_pagina.h"

#include <unordered_map>
#include <unordered_set>

#include "support/utf8.h"

namespace window {

std::vector<std::string> idPerLaPagina(const records::Rapporto& rapporto) {
    std::vector<std::string> id;
    std::unordered_set<std::string> dati;
    id.reserve(rapporto.elementi.size());
    for (std::size_t i = 0; i < rapporto.elementi.size(); ++i) {
        const std::string& proprio = rapporto.elementi[i].id;
        std::string perLaPagina =
            support::utf8Valido(proprio) == proprio ? proprio : "elemento:" + std::to_string(i);
        // A report with the same id twice still gives each of its items an id of its own.
        while (!dati.insert(perLaPagina).second) perLaPagina += "#" + std::to_string(i);
        id.push_back(std::move(perLaPagina));
    }
    return id;
}

std::optional<records::Rapporto> rapportoDeiScelti(const std::vector<std::string>& dallaPagina,
                                                   const std::vector<std::string>& idPagina,
                                                   const records::Rapporto& rapporto) {
    std::unordered_map<std::string_view, std::size_t> indice;
    for (std::size_t i = 0; i < idPagina.size() && i < rapporto.elementi.size(); ++i)
        indice.emplace(idPagina[i], i);
    std::vector<bool> preso(rapporto.elementi.size(), false);
    for (const auto& id : dallaPagina) {
        const auto trovato = indice.find(id);
        if (trovato == indice.end()) return std::nullopt;
        preso[trovato->second] = true;
    }
    records::Rapporto scelto = rapporto;
    scelto.elementi.clear();
    for (std::size_t i = 0; i < rapporto.elementi.size(); ++i)
        if (preso[i]) scelto.elementi.push_back(rapporto.elementi[i]);
    return scelto;
}

std::vector<std::string> idDegliElementi(const records::Rapporto& rapporto) {
    std::vector<std::string> id;
    id.reserve(rapporto.elementi.size());
    for (const auto& e : rapporto.elementi) id.push_back(e.id);
    return id;
}

}  // namespace window
