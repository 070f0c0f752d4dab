/*
 * Turns byte counts and the current time into short texts, with no state kept between calls.
 */
#include "support/formati.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace support {

std::string formattaByte(std::int64_t byte) {
    // Taken on the double, since negating the smallest 64-bit integer would overflow.
    const double assoluto = std::fabs(static_cast<double>(byte));
    if (assoluto < 1000) return std::to_string(byte) + " byte";

    // kB without decimals, MB with one, GB and beyond with two, as file managers show them.
    constexpr std::array<const char*, 6> unita{"kB", "MB", "GB", "TB", "PB", "EB"};
    double valore = static_cast<double>(byte) / 1000;
    std::size_t indice = 0;
    // The threshold is 999.5 because rounding would otherwise print "1000 kB": 999600 bytes give
    // 999.6, then 0.9996 with the next unit, shown as "1 MB".
    while (std::fabs(valore) >= 999.5 && indice + 1 < unita.size()) {
        valore /= 1000;
        ++indice;
    }
    const int decimali = indice == 0 ? 0 : indice == 1 ? 1 : 2;
    char testo[64];
    std::snprintf(testo, sizeof testo, "%.*f", decimali, valore);
    std::string numero(testo);
    // Zeros are trimmed only after a decimal point; without this test "100" kB would become "1".
    if (numero.find('.') != std::string::npos) {
        while (numero.back() == '0') numero.pop_back();
        if (numero.back() == '.') numero.pop_back();
    }
    for (char& c : numero)
        if (c == '.') c = ',';
    return numero + " " + unita[indice];
}

std::string dataPerNomi() {
    const std::time_t adesso = std::time(nullptr);
    std::tm locale{};
    localtime_r(&adesso, &locale);
    char testo[32];
    std::strftime(testo, sizeof testo, "%Y-%m-%d %H.%M", &locale);
    return testo;
}

}  // namespace support
