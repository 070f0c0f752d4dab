// support::utf8Valido: always valid UTF-8, the identity on valid input, one replacement per
// invalid byte at most.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/comune.h"
#include "support/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t quanti) {
    const std::string_view byte(reinterpret_cast<const char*>(dati), quanti);
    const std::string testo = support::utf8Valido(byte);
    fuzz::verifica(support::utf8Valido(testo) == testo, "il risultato non è UTF-8 valido");
    fuzz::verifica(testo.size() <= 3 * byte.size(), "il risultato è troppo lungo");
    if (testo.size() == byte.size()) fuzz::verifica(testo == byte, "un testo valido è cambiato");
    return 0;
}
