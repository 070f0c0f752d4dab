#include "tests/comune/visibile.h"

#include <string>

#include "support/utf8.h"

namespace prova {
namespace {

// Only lowercase digits count, so `\xE8` is refused. An empty text gives 0, which leaves the
// length check to the caller.
std::optional<unsigned> esadecimale(std::string_view cifre) {
    unsigned valore = 0;
    for (const char c : cifre) {
        const auto pos = std::string_view("0123456789abcdef").find(c);
        if (pos == std::string_view::npos) return std::nullopt;
        valore = valore * 16 + static_cast<unsigned>(pos);
    }
    return valore;
}

// Three bytes are enough, since four hex digits reach at most 0xFFFF.
void aggiungiPunto(std::string& byte, char32_t punto) {
    if (punto < 0x80) {
        byte += static_cast<char>(punto);
    } else if (punto < 0x800) {
        byte += static_cast<char>(0xC0 | (punto >> 6));
        byte += static_cast<char>(0x80 | (punto & 0x3F));
    } else {
        byte += static_cast<char>(0xE0 | (punto >> 12));
        byte += static_cast<char>(0x80 | ((punto >> 6) & 0x3F));
        byte += static_cast<char>(0x80 | (punto & 0x3F));
    }
}

}  // namespace

std::optional<std::string> daVisibile(std::string_view testo) {
    if (support::utf8Valido(testo) != testo) return std::nullopt;
    std::string byte;
    for (std::size_t i = 0; i < testo.size(); ++i) {
        if (testo[i] != '\\') {
            byte += testo[i];
            continue;
        }
        if (++i == testo.size()) return std::nullopt;
        const char c = testo[i];
        if (c == '\\' || c == 'n' || c == 't' || c == 'r') {
            byte += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : '\\';
        } else if (c == 'x' || c == 'u') {
            const std::size_t cifre = c == 'x' ? 2 : 4;
            const auto valore = esadecimale(testo.substr(i + 1, cifre));
            // `substr` shortens silently at the end of the text, so the length is checked too: in
            // `\x4`, `i` is 1 and 1 + 2 reaches the size 3, hence none.
            if (!valore || i + cifre >= testo.size()) return std::nullopt;
            if (c == 'x')
                byte += static_cast<char>(*valore);
            else
                aggiungiPunto(byte, *valore);
            // Lands on the last digit; the loop's own step then moves past it.
            i += cifre;
        } else {
            return std::nullopt;
        }
    }
    return byte;
}

}  // namespace prova
