/*
 * Makes arbitrary bytes fit to store or show as UTF-8. Both public functions walk the input with
 * the same validator, which gives the length of the sequence at a position or 0. One replaces what
 * is invalid; the other also decodes valid sequences and escapes those that could mislead a
 * reader. On an invalid sequence both advance by a single byte, so valid text right after it is
 * kept.
 */
#include "support/utf8.h"

#include <cstdio>

namespace support {
namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is invalid.
std::size_t lunghezzaValida(std::string_view s, std::size_t i) {
    // The cast matters where char is signed: bytes from 0x80 up would compare as negative.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    unsigned char minimo = 0x80, massimo = 0xBF;
    // C0 and C1 are left out because they could only encode ASCII in two bytes, an overlong form.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // The second byte's range is narrowed to refuse overlong forms after E0 and F0, and values
        // above U+10FFFF after F4.
        if (c == 0xE0) minimo = 0xA0;
        if (c == 0xED) massimo = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) minimo = 0x90;
        if (c == 0xF4) massimo = 0x8F;
    } else
        return 0;
    // A sequence cut off by the end is invalid; this also keeps the reads below in bounds.
    if (i + n > s.size()) return 0;
    if (b(i + 1) < minimo || b(i + 1) > massimo) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

// The code point of the valid sequence of `n` bytes at `i`.
char32_t puntoDi(std::string_view s, std::size_t i, std::size_t n) {
    const auto b = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(s[k]));
    };
    if (n == 1) return b(i);
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 80 A8
    // goes 0x2, 0x80, 0x2028.
    char32_t punto = b(i) & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) punto = (punto << 6) | (b(i + k) & 0x3Fu);
    return punto;
}

// C1 controls (U+0085 ends a line in some viewers), line and paragraph separators, and the
// bidirectional marks and controls that can make one name look like another.
bool spezzaRiga(char32_t punto) {
    return (punto >= 0x80 && punto < 0xA0) || punto == 0x2028 || punto == 0x2029 ||
           (punto >= 0x200E && punto <= 0x200F) || (punto >= 0x202A && punto <= 0x202E) ||
           (punto >= 0x2066 && punto <= 0x2069);
}

void aggiungiCodice(std::string& testo, const char* forma, unsigned valore) {
    // Enough for the longest escape, six characters and the terminator, as the code points escaped
    // here stay below U+10000.
    char cifre[8];
    std::snprintf(cifre, sizeof cifre, forma, valore);
    testo += cifre;
}

}  // namespace

std::string testoVisibile(std::string_view byte) {
    std::string testo;
    testo.reserve(byte.size());
    for (std::size_t i = 0; i < byte.size();) {
        const auto c = static_cast<unsigned char>(byte[i]);
        const std::size_t n = lunghezzaValida(byte, i);
        // Doubling keeps a literal backslash followed by "n" distinct from an escaped line feed.
        // Further down, n == 0 must be tested before puntoDi, which needs a valid length.
        if (c == '\\')
            testo += "\\\\";
        else if (c == '\n')
            testo += "\\n";
        else if (c == '\t')
            testo += "\\t";
        else if (c == '\r')
            testo += "\\r";
        else if (n == 0 || c < 0x20 || c == 0x7F)
            aggiungiCodice(testo, "\\x%02x", c);
        else if (const char32_t punto = puntoDi(byte, i, n); spezzaRiga(punto))
            aggiungiCodice(testo, "\\u%04x", static_cast<unsigned>(punto));
        else
            testo.append(byte.substr(i, n));
        i += n == 0 ? 1 : n;
    }
    return testo;
}

std::string utf8Valido(std::string_view byte) {
    std::string testo;
    testo.reserve(byte.size());
    for (std::size_t i = 0; i < byte.size();) {
        if (const std::size_t n = lunghezzaValida(byte, i)) {
            testo.append(byte.substr(i, n));
            i += n;
        } else {
            // One U+FFFD for each rejected byte: a final E2 80 without its third byte gives two.
            testo += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return testo;
}

}  // namespace support
