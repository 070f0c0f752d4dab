#include "window/indirizzi.h"

#include <string>

#include "support/testo.h"

namespace window {
namespace fs = std::filesystem;
namespace {

int cifra(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> decodifica(std::string_view testo) {
    std::string uscita;
    for (std::size_t i = 0; i < testo.size(); ++i) {
        if (testo[i] != '%') {
            uscita += testo[i];
            continue;
        }
        if (i + 2 >= testo.size()) return std::nullopt;
        const int alta = cifra(testo[i + 1]), bassa = cifra(testo[i + 2]);
        if (alta < 0 || bassa < 0) return std::nullopt;
        uscita += static_cast<char>(alta * 16 + bassa);
        i += 2;
    }
    // A NUL cannot stand in a path.
    if (uscita.find('\0') != std::string::npos) return std::nullopt;
    return uscita;
}

}  // namespace

std::optional<fs::path> fileDiIndirizzo(std::string_view indirizzo) {
    const std::string_view schema = "file://";
    if (indirizzo.size() < schema.size() ||
        support::minuscoloAscii(indirizzo.substr(0, 7)) != schema)
        return std::nullopt;
    std::string_view resto = indirizzo.substr(schema.size());
    resto = resto.substr(0, resto.find_first_of("?#"));
    const auto barra = resto.find('/');
    if (barra == std::string_view::npos) return std::nullopt;
    const std::string_view host = resto.substr(0, barra);
    if (!host.empty() && support::minuscoloAscii(host) != "localhost") return std::nullopt;
    const auto percorso = decodifica(resto.substr(barra));
    if (!percorso) return std::nullopt;
    return fs::path(*percorso).lexically_normal();
}

bool dentroCartella(std::string_view indirizzo, const fs::path& cartella) {
    const auto file = fileDiIndirizzo(indirizzo);
    if (!file) return false;
    fs::path base = cartella.lexically_normal();
    if (base.filename().empty()) base = base.parent_path();  // written with a final "/"
    auto f = file->begin();
    for (auto c = base.begin(); c != base.end(); ++c, ++f)
        if (f == file->end() || *f != *c) return false;
    return f != file->end() && !f->empty();
}

bool eLaPagina(std::string_view indirizzo, const fs::path& pagina) {
    const auto file = fileDiIndirizzo(indirizzo);
    return file && *file == pagina.lexically_normal();
}

bool daAprireFuori(std::string_view indirizzo) {
    const auto dueP = indirizzo.find(':');
    if (dueP == std::string_view::npos || dueP + 1 >= indirizzo.size()) return false;
    const std::string schema = support::minuscoloAscii(indirizzo.substr(0, dueP));
    return schema == "http" || schema == "https" || schema == "mailto";
}

}  // namespace window
