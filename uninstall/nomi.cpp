/*
 * Cuts a path down to its last name and puts a number after a name.
 */
#include "uninstall/passi.h"

namespace uninstall {

std::string ultimoComponente(const std::string& percorso) {
    // Trailing slashes are skipped first: "/a/b//" gives "b", while "/" or an empty path gives an
    // empty string.
    const auto fine = percorso.find_last_not_of('/');
    if (fine == std::string::npos) return {};
    const auto inizio = percorso.find_last_of('/', fine);
    return percorso.substr(inizio == std::string::npos ? 0 : inizio + 1,
                           fine - (inizio == std::string::npos ? 0 : inizio + 1) + 1);
}

std::string conNumero(const std::string& nome, int numero) {
    return numero <= 1 ? nome : nome + " " + std::to_string(numero);
}

}  // namespace uninstall
