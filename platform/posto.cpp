#include "platform/posto.h"

#include <fcntl.h>

#include <cerrno>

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
    if (errore || !percorso.is_absolute() || percorso.string().ends_with(" (deleted)"))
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
        const Descrittore radice = apri(casa, O_PATH | O_DIRECTORY);
        if (radice)
            posto.cartella = apriSotto(radice.fd(), relativo->parent_path(), O_PATH | O_DIRECTORY,
                                       Montaggi::anche_altri);
        if (!posto.cartella)
            posto.impedimento = errno == ELOOP ? Impedimento::collegamento : Impedimento::fallito;
        return posto;
    }
    if (collegamenti == Collegamenti::dentroCasa && !relativo) {
        posto.impedimento = Impedimento::fuoriCasa;
        return posto;
    }
    // The one open that follows the user's links; from here on only the held folder counts.
    posto.cartella = apri(voce.parent_path(), O_PATH | O_DIRECTORY);
    if (!posto.cartella) {
        posto.impedimento = Impedimento::fallito;
        return posto;
    }
    if (collegamenti == Collegamenti::dentroCasa) {
        // The home itself is opened as named too: a test home may lie behind a link.
        const Descrittore radice = apri(casa, O_PATH | O_DIRECTORY);
        const auto suCasa = radice ? percorsoDi(radice.fd()) : std::nullopt;
        const auto qui = percorsoDi(posto.cartella.fd());
        if (!suCasa || !qui || (*qui != *suCasa && !relativoSotto(*suCasa, *qui))) {
            posto.cartella = {};
            posto.impedimento = Impedimento::fuoriCasa;
        }
    }
    return posto;
}

std::optional<IdentitaVoce> identitaVista(const fs::path& voce, const fs::path& casa,
                                          Collegamenti collegamenti) {
    const Posto posto = apriPosto(voce, casa, collegamenti);
    if (!posto.cartella) return std::nullopt;
    return identitaVoce(posto.cartella.fd(), posto.nome);
}

}  // namespace piattaforma
