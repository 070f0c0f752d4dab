// The server procedure's progress page and marker text through the uninstall's extractor: a
// found text is exactly what lies between the first start mark and the first end mark after it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/comune.h"
#include "uninstall/disinstallazione.h"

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
    // Marks taken from the input itself: its first two bytes give their lengths.
    if (quanti >= 2) {
        const std::string_view resto = testo.substr(2);
        const std::size_t a = std::min<std::size_t>(dati[0] % 8, resto.size());
        const std::size_t b = std::min<std::size_t>(dati[1] % 8, resto.size() - a);
        prova(resto.substr(a + b), resto.substr(0, a), resto.substr(a, b));
    }
    return 0;
}
