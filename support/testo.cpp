/*
 * Trims, lowercases and cuts texts byte by byte, returning new strings that do not refer to the
 * input.
 */
#include "support/testo.h"

namespace support {

std::string senzaSpaziAiBordi(std::string_view testo, std::string_view spazi) {
    const auto inizio = testo.find_first_not_of(spazi);
    if (inizio == std::string_view::npos) return {};
    // The last search cannot fail, since a byte to keep was found above.
    return std::string(testo.substr(inizio, testo.find_last_not_of(spazi) - inizio + 1));
}

std::string minuscoloAscii(std::string_view testo) {
    std::string minuscole(testo);
    for (char& c : minuscole)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return minuscole;
}

std::string ultimoComponente(std::string_view percorso) {
    const auto fine = percorso.find_last_not_of('/');
    if (fine == std::string_view::npos) return {};
    // Searching back from fine skips trailing slashes: in "/a/b/" fine is 3 and barra 2, which
    // leaves "b".
    const auto barra = percorso.find_last_of('/', fine);
    const auto inizio = barra == std::string_view::npos ? 0 : barra + 1;
    return std::string(percorso.substr(inizio, fine - inizio + 1));
}

}  // namespace support
