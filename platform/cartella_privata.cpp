#include "platform/cartella_privata.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <tuple>
#include <vector>

#include "platform/albero.h"
#include "platform/nomi.h"
#include "platform/voce.h"

namespace piattaforma {

CartellaPrivata::CartellaPrivata(const std::string& prefisso) {
    std::vector<std::filesystem::path> candidate;
    if (const char* tmp = getenv("TMPDIR"); tmp && tmp[0] == '/') candidate.emplace_back(tmp);
    candidate.emplace_back("/tmp");
    for (const auto& cartella : candidate) {
        auto sopra = apri(cartella, O_PATH | O_DIRECTORY);
        if (!sopra) continue;
        const std::string nome = prefisso + "-" + esadecimaleCasuale(8);
        if (mkdirat(sopra->fd(), nome.c_str(), 0700) != 0) continue;
        auto dentro = apriIn(sopra->fd(), nome, O_RDONLY | O_DIRECTORY);
        struct stat dati {};
        if (!dentro || fstat(dentro->fd(), &dati) != 0 || dati.st_uid != geteuid() ||
            (dati.st_mode & 077) != 0) {
            std::ignore = unlinkat(sopra->fd(), nome.c_str(), AT_REMOVEDIR);  // ours, empty
            continue;
        }
        sopra_ = std::move(*sopra);
        cartella_ = std::move(*dentro);
        nome_ = nome;
        percorso_ = cartella / nome;
        return;
    }
}

std::optional<std::string> CartellaPrivata::leggi(const std::string& nome,
                                                  std::size_t massimo) const {
    const auto fd = apriIn(cartella_.fd(), nome, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat dati {};
    if (!fd || fstat(fd->fd(), &dati) != 0 || !S_ISREG(dati.st_mode) ||
        static_cast<std::uint64_t>(dati.st_size) > massimo)
        return std::nullopt;
    std::string testo;
    std::vector<char> blocco(64 * 1024);
    for (;;) {
        const ssize_t n = read(fd->fd(), blocco.data(), blocco.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return testo;
        testo.append(blocco.data(), static_cast<std::size_t>(n));
        if (testo.size() > massimo) return std::nullopt;
    }
}

CartellaPrivata::~CartellaPrivata() {
    if (cartella_) std::ignore = rimuoviAlbero(sopra_.fd(), nome_);  // ours, made by this value
}

}  // namespace piattaforma
