// support::utf8Valido: always valid UTF-8, the identity on valid input, one replacement per
// invalid byte at most. support::testoVisibile: always valid UTF-8 on one line, with no
// control byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/comune.h"
#include "support/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t quanti) {
    const std::string_view byte(reinterpret_cast<const char*>(dati), quanti);
    const std::string testo = support::utf8Valido(byte);
    fuzz::verifica(support::utf8Valido(testo) == testo, "il risultato non è UTF-8 valido");
    fuzz::verifica(testo.size() <= 3 * byte.size(), "il risultato è troppo lungo");
    if (testo.size() == byte.size()) fuzz::verifica(testo == byte, "un testo valido è cambiato");

    const std::string visibile = support::testoVisibile(byte);
    fuzz::verifica(support::utf8Valido(visibile) == visibile, "il testo visibile non è UTF-8");
    for (const unsigned char c : visibile)
        fuzz::verifica(c >= 0x20 && c != 0x7F, "il testo visibile ha un carattere di controllo");
    fuzz::verifica(visibile.find("\xE2\x80\xA8") == std::string::npos &&
                       visibile.find("\xE2\x80\xA9") == std::string::npos &&
                       visibile.find("\xC2\x85") == std::string::npos,
                   "il testo visibile va a capo");
    fuzz::verifica(visibile.size() <= 4 * byte.size(), "il testo visibile è troppo lungo");
    return 0;
}
