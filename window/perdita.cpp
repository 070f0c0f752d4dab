#include "window/perdita.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace window {
namespace {

/// Whether `file` is `cartella` itself or lies below it.
bool dentro(std::string_view file, std::string_view cartella) {
    while (cartella.size() > 1 && cartella.back() == '/') cartella.remove_suffix(1);
    if (cartella.empty() || !file.starts_with(cartella)) return false;
    return file.size() == cartella.size() || file[cartella.size()] == '/' || cartella == "/";
}

std::int64_t somma(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b)
        return std::numeric_limits<std::int64_t>::max();
    return a + std::max<std::int64_t>(b, 0);
}

}  // namespace

Perdita perditaDi(const records::Rapporto& rapporto, const std::vector<std::string>& elementi) {
    Perdita perdita;
    if (elementi.empty()) return perdita;
    const std::unordered_set<std::string> scelti(elementi.begin(), elementi.end());
    std::vector<std::string_view> cartelle;
    bool portachiavi = false;
    for (const auto& e : rapporto.elementi) {
        if (!scelti.contains(e.id)) continue;
        if (e.gruppo == records::Gruppo::portachiavi) portachiavi = true;
        if (e.percorso) cartelle.push_back(*e.percorso);
    }
    for (const auto& coda : rapporto.code) {
        const bool tenuta = coda.file.empty() ||
                            std::any_of(cartelle.begin(), cartelle.end(),
                                        [&](std::string_view c) { return dentro(coda.file, c); }) ||
                            (portachiavi && (coda.codiceRecupero || !coda.letto));
        if (!tenuta) continue;
        if (!coda.letto) ++perdita.illeggibili;
        perdita.modifiche =
            somma(somma(somma(perdita.modifiche, coda.modificheCrm), coda.postaDaInviare),
                  coda.operazioniPosta);
    }
    return perdita;
}

}  // namespace window
