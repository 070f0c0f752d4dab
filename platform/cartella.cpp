#include "platform/cartella.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <utility>

#include "platform/voce.h"

namespace piattaforma {

void ChiudiLista::operator()(DIR* lista) const {
    std::ignore = closedir(lista);  // read only: nothing to do if it fails
}

Lista listaDi(Descrittore cartella) {
    Lista lista(fdopendir(cartella.fd()));
    if (lista) {
        std::ignore = cartella.rilascia();  // the listing closes it now
        return lista;
    }
    const int errore = errno;
    std::ignore = cartella.chiudi();  // read only: nothing to do if it fails
    errno = errore;
    return lista;
}

Risultato<std::vector<std::string>> nomiIn(int cartella) {
    Descrittore propria = apriIn(cartella, ".", O_RDONLY | O_DIRECTORY);
    if (!propria) return erroreDi("openat");
    const Lista lista = listaDi(std::move(propria));
    if (!lista) return erroreDi("fdopendir");
    std::vector<std::string> nomi;
    for (;;) {
        errno = 0;
        const dirent* voce = readdir(lista.get());
        if (!voce) break;
        const std::string nome = voce->d_name;
        if (nome != "." && nome != "..") nomi.push_back(nome);
    }
    if (errno != 0) return erroreDi("readdir");
    std::sort(nomi.begin(), nomi.end());
    return nomi;
}

std::vector<std::string> nomiOppureNessuno(int cartella) {
    return nomiIn(cartella).valore().value_or(std::vector<std::string>{});
}

Descrittore tieniCartella(const std::filesystem::path& percorso) {
    return apri(percorso, O_PATH | O_DIRECTORY | O_NOFOLLOW);
}

Descrittore apriCartella(int cartella, const std::string& nome) {
    return apriSotto(cartella, nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, Montaggi::stesso);
}

Descrittore apriCartellaSotto(int base, const std::filesystem::path& relativo, Creazione creazione,
                              mode_t modo) {
    auto cartella = apriSotto(base, "", O_PATH | O_DIRECTORY, Montaggi::anche_altri);
    for (const auto& parte : relativo) {
        if (!cartella) return cartella;
        if (parte.empty() || parte == ".") continue;
        auto dentro = apriSotto(cartella.fd(), parte, O_PATH | O_DIRECTORY, Montaggi::anche_altri);
        if (!dentro && errno == ENOENT && creazione == Creazione::mancanti) {
            if (mkdirat(cartella.fd(), parte.c_str(), modo) != 0 && errno != EEXIST)
                return Descrittore{};
            dentro = apriSotto(cartella.fd(), parte, O_PATH | O_DIRECTORY, Montaggi::anche_altri);
        }
        cartella = std::move(dentro);
    }
    return cartella;
}

bool dentroDi(int cartella, const Identita& cima) {
    auto qui = identita(cartella);
    Descrittore sopra;
    for (int passi = 0; qui && passi < 4096; ++passi) {
        if (*qui == cima) return true;
        Descrittore su(
            openat(sopra ? sopra.fd() : cartella, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!su) return false;
        const auto prossima = identita(su.fd());
        if (!prossima || *prossima == *qui) return false;  // the root
        qui = prossima;
        sopra = std::move(su);
    }
    return false;
}

}  // namespace piattaforma
