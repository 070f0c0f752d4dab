#include "support/utf8.h"

namespace support {
namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is invalid.
std::size_t lunghezzaValida(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    unsigned char minimo = 0x80, massimo = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) minimo = 0xA0;
        if (c == 0xED) massimo = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) minimo = 0x90;
        if (c == 0xF4) massimo = 0x8F;
    } else
        return 0;
    if (i + n > s.size()) return 0;
    if (b(i + 1) < minimo || b(i + 1) > massimo) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

}  // namespace

std::string utf8Valido(std::string_view byte) {
    std::string testo;
    testo.reserve(byte.size());
    for (std::size_t i = 0; i < byte.size();) {
        if (const std::size_t n = lunghezzaValida(byte, i)) {
            testo.append(byte.substr(i, n));
            i += n;
        } else {
            testo += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return testo;
}

}  // namespace support
