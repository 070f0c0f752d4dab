#include "uninstall/pagina_avanzamento.h"

#include <charconv>
#include <cmath>

#include "platform/lettura.h"
#include "support/utf8.h"
#include "uninstall/disinstallazione.h"

namespace uninstall {
namespace {

constexpr std::size_t paginaMassima = std::size_t{1} << 20;

// A text cut at a bound may end inside a character: drop that piece.
void togliCarattereTroncato(std::string& testo) {
    for (std::size_t k = 1; k <= 4 && k <= testo.size(); ++k) {
        const auto c = static_cast<unsigned char>(testo[testo.size() - k]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t lunghezza = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (lunghezza > k) testo.resize(testo.size() - k);
        return;
    }
}

// A floating-point number written alone, in the C locale; none for anything else.
std::optional<double> numero(std::string_view testo) {
    if (testo.size() > 1 && testo[0] == '+' && testo[1] != '-') testo.remove_prefix(1);
    double valore = 0;
    const auto [fine, errore] = std::from_chars(testo.data(), testo.data() + testo.size(), valore);
    if (errore != std::errc() || fine != testo.data() + testo.size() || !std::isfinite(valore))
        return std::nullopt;
    return valore;
}

}  // namespace

std::optional<std::string> leggiPagina(const std::string& percorso) {
    // The script may be writing it: whatever it holds so far, up to the bound.
    auto testo = piattaforma::leggiInizioFile(percorso, paginaMassima).valore();
    if (testo && testo->size() == paginaMassima) togliCarattereTroncato(*testo);
    if (testo && support::utf8Valido(*testo) != *testo) return std::nullopt;
    return testo;
}

void riportaPagina(std::string_view pagina, const records::Avanzamento& avanzamento) {
    const auto fase = Disinstallazione::estrai(pagina, "</h1><p>", "</p>");
    const auto percento = numero(Disinstallazione::estrai(pagina, "width:", "%").value_or(""));
    avanzamento(fase.value_or(faseScript), percento ? (*percento * 0.28) / 100 + 0.45 : 0.45);
}

}  // namespace uninstall
