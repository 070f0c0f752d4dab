#include "platform/posto.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/cartella.h"
#include "platform/identita.h"

namespace piattaforma {
namespace fs = std::filesystem;

namespace {

fs::path senzaBarreFinali(const fs::path& percorso) {
    std::string testo = percorso.lexically_normal().string();
    while (testo.size() > 1 && testo.back() == '/') testo.pop_back();
    return testo;
}

}  // namespace

std::optional<fs::path> percorsoDi(int fd) {
    std::error_code errore;
    auto percorso = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), errore);
    if (errore || !percorso.is_absolute()) return std::nullopt;
    // The kernel marks a removed entry with this suffix, which a real name may end with too:
    // only a removed one has no link left.
    struct stat dati {};
    if (percorso.string().ends_with(" (deleted)") && (fstat(fd, &dati) != 0 || dati.st_nlink == 0))
        return std::nullopt;
    return percorso;
}

Posto apriPosto(const fs::path& elemento, const fs::path& casa, Collegamenti collegamenti) {
    Posto posto;
    const fs::path voce = senzaBarreFinali(elemento);
    posto.nome = voce.filename().string();
    if (!voce.is_absolute() || posto.nome.empty() || posto.nome == "." || posto.nome == "..") {
        posto.impedimento = Impedimento::fallito;
        return posto;
    }
    const auto relativo = relativoSotto(casa, voce);
    if (collegamenti == Collegamenti::rifiutati && relativo) {
        const auto radice = apri(casa, O_PATH | O_DIRECTORY);
        auto cartella = radice ? apriSotto(radice->fd(), relativo->parent_path(),
                                           O_PATH | O_DIRECTORY, Montaggi::anche_altri)
                               : radice.errore();
        if (cartella)
            posto.cartella = std::move(*cartella);
        else
            posto.impedimento = cartella.errore().numero == ELOOP ? Impedimento::collegamento
                                                                  : Impedimento::fallito;
        return posto;
    }
    if (collegamenti == Collegamenti::dentroCasa && !relativo) {
        posto.impedimento = Impedimento::fuoriCasa;
        return posto;
    }
    // The one open that follows the user's links; from here on only the held folder counts.
    if (auto cartella = apri(voce.parent_path(), O_PATH | O_DIRECTORY)) {
        posto.cartella = std::move(*cartella);
    } else {
        posto.impedimento = Impedimento::fallito;
        return posto;
    }
    if (collegamenti == Collegamenti::dentroCasa) {
        // The home itself is opened as named too: a test home may lie behind a link. Told by
        // going up from the folder reached, never by the names the kernel gives back.
        const auto radice = apri(casa, O_PATH | O_DIRECTORY);
        const auto suCasa = radice ? identita(radice->fd()) : std::nullopt;
        if (!suCasa || !dentroDi(posto.cartella.fd(), *suCasa)) {
            posto.cartella = {};
            posto.impedimento = Impedimento::fuoriCasa;
        }
    }
    return posto;
}

namespace {
constexpr std::string_view tramite = "/proc/self/fd/";
}

fs::path percorsoTramite(const Posto& posto) {
    const std::string cartella = posto.cartella ? std::to_string(posto.cartella.fd()) : "-1";
    return std::string(tramite) + cartella + "/" + posto.nome;
}

bool nominatoTramite(std::string_view percorso) {
    return percorso.starts_with(tramite);
}

std::optional<IdentitaVoce> identitaVista(const fs::path& voce, const fs::path& casa,
                                          Collegamenti collegamenti) {
    const Posto posto = apriPosto(voce, casa, collegamenti);
    if (!posto.cartella) return std::nullopt;
    return identitaVoce(posto.cartella.fd(), posto.nome);
}

}  // namespace piattaforma
