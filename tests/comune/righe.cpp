/*
 * Cuts a text at its line feeds in one forward pass.
 */
#include "tests/comune/righe.h"

namespace prova {

std::vector<std::string> righe(const std::string& testo, Coda coda) {
    std::vector<std::string> lista;
    std::size_t inizio = 0;
    for (std::size_t fine; (fine = testo.find('\n', inizio)) != std::string::npos;
         inizio = fine + 1)
        lista.push_back(testo.substr(inizio, fine - inizio));
    // For "a\n" `inizio` is 2, the size: `tenuta` adds "", `seNonVuota` nothing.
    if (coda == Coda::tenuta || inizio < testo.size()) lista.push_back(testo.substr(inizio));
    return lista;
}

}  // namespace prova
