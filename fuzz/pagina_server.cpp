// The server procedure's progress page through the uninstall's extractor and the page report:
// a found text is exactly what lies between the first start mark and the first end mark after
// it, and the page always gives one progress step with a finite fraction.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <cmath>
#include "fuzz/comune.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/pagina_avanzamento.h"

namespace {

void prova(std::string_view testo, std::string_view inizio, std::string_view fine) {
    const auto trovato = uninstall::Disinstallazione::estrai(testo, inizio, fine);
    const auto dove = testo.find(inizio);
    if (dove == std::string_view::npos) {
        fuzz::verifica(!trovato, "trovato senza l'inizio");
        return;
    }
    const auto a = testo.find(fine, dove + inizio.size());
    if (a == std::string_view::npos) {
        fuzz::verifica(!trovato, "trovato senza la fine");
        return;
    }
    fuzz::verifica(
        trovato && *trovato == testo.substr(dove + inizio.size(), a - dove - inizio.size()),
        "non è ciò che sta tra i segni");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t quanti) {
    const std::string_view testo(reinterpret_cast<const char*>(dati), quanti);
    prova(testo, "</h1><p>", "</p>");
    prova(testo, "width:", "%");
    int passi = 0;
    uninstall::riportaPagina(testo, [&](const std::string& fase, std::optional<double> frazione) {
        ++passi;
        fuzz::verifica(!fase.empty() || testo.find("</h1><p></p>") != std::string_view::npos,
                       "una fase vuota");
        fuzz::verifica(frazione && std::isfinite(*frazione), "una frazione che non è un numero");
    });
    fuzz::verifica(passi == 1, "non un passo per pagina");
    // Marks taken from the input itself: its first two bytes give their lengths.
    if (quanti >= 2) {
        const std::string_view resto = testo.substr(2);
        const std::size_t a = std::min<std::size_t>(dati[0] % 8, resto.size());
        const std::size_t b = std::min<std::size_t>(dati[1] % 8, resto.size() - a);
        prova(resto.substr(a + b), resto.substr(0, a), resto.substr(a, b));
    }
    return 0;
}
