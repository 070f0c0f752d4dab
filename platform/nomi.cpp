/*
 * Makes numbered names and random hexadecimal text; the random bytes are all gathered first, from
 * the kernel or else the fallback, and only then turned into digits.
 */
#include "platform/nomi.h"

#include <sys/random.h>

#include <cerrno>
#include <random>
#include <vector>

namespace piattaforma {

std::string conNumero(const std::string& nome, int numero) {
    return numero <= 1 ? nome : nome + " " + std::to_string(numero);
}

std::string esadecimaleCasuale(std::size_t byte, Cifre cifre) {
    std::vector<unsigned char> casuali(byte);
    std::size_t letti = 0;
    // getrandom may give fewer bytes than asked or be interrupted, so the next pass asks for the
    // rest, from `letti` on.
    while (letti < byte) {
        const ssize_t n = getrandom(casuali.data() + letti, byte - letti, 0);
        if (n > 0)
            letti += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            break;
    }
    if (letti < byte) {  // never on Linux 3.17 or later
        std::random_device altra;
        for (; letti < byte; ++letti) casuali[letti] = static_cast<unsigned char>(altra());
    }
    const char* simboli = cifre == Cifre::maiuscole ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string testo;
    testo.reserve(2 * byte);
    // High half first: 0x3F gives "3F" or "3f".
    for (unsigned char b : casuali) {
        testo += simboli[b >> 4];
        testo += simboli[b & 0x0F];
    }
    return testo;
}

}  // namespace piattaforma
