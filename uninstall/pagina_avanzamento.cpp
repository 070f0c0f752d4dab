#include "uninstall/pagina_avanzamento.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <tuple>

#include "support/utf8.h"
#include "uninstall/disinstallazione.h"

namespace uninstall {
namespace {

constexpr std::size_t paginaMassima = std::size_t{1} << 20;

// A text cut at a bound may end inside a character: drop that piece.
void togliCarattereTroncato(std::string& testo) {
    for (std::size_t k = 1; k <= 4 && k <= testo.size(); ++k) {
        const auto c = static_cast<unsigned char>(testo[testo.size() - k]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t lunghezza = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (lunghezza > k) testo.resize(testo.size() - k);
        return;
    }
}

// A floating-point number written alone, in the C locale; none for anything else.
std::optional<double> numero(std::string_view testo) {
    if (testo.size() > 1 && testo[0] == '+' && testo[1] != '-') testo.remove_prefix(1);
    double valore = 0;
    const auto [fine, errore] = std::from_chars(testo.data(), testo.data() + testo.size(), valore);
    if (errore != std::errc() || fine != testo.data() + testo.size() || !std::isfinite(valore))
        return std::nullopt;
    return valore;
}

}  // namespace

std::optional<std::string> leggiPagina(const std::string& percorso) {
    const int fd = open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> testo;
    struct stat dati {};
    if (fstat(fd, &dati) == 0 && S_ISREG(dati.st_mode)) {
        testo.emplace();
        char blocco[65536];
        while (testo && testo->size() < paginaMassima) {
            const ssize_t letti =
                read(fd, blocco, std::min(sizeof blocco, paginaMassima - testo->size()));
            if (letti == 0) break;
            if (letti < 0 && errno == EINTR) continue;
            if (letti < 0)
                testo.reset();
            else
                testo->append(blocco, static_cast<std::size_t>(letti));
        }
        if (testo && testo->size() == paginaMassima) togliCarattereTroncato(*testo);
    }
    std::ignore = close(fd);  // nothing to do if close fails here
    if (testo && support::utf8Valido(*testo) != *testo) return std::nullopt;
    return testo;
}

void riportaPagina(std::string_view pagina, const records::Avanzamento& avanzamento) {
    const auto fase = Disinstallazione::estrai(pagina, "</h1><p>", "</p>");
    const auto percento = numero(Disinstallazione::estrai(pagina, "width:", "%").value_or(""));
    avanzamento(fase.value_or(faseScript), percento ? (*percento * 0.28) / 100 + 0.45 : 0.45);
}

}  // namespace uninstall
