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
    auto propria = apriIn(cartella, ".", O_RDONLY | O_DIRECTORY);
    if (!propria) return propria.errore();
    const Lista lista = listaDi(std::move(*propria));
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

Risultato<Descrittore> apriCartellaSeguendoLink(const std::filesystem::path& percorso) {
    return apri(percorso, O_RDONLY | O_DIRECTORY | O_NOCTTY);
}

Risultato<Descrittore> tieniCartellaNonLink(const std::filesystem::path& percorso) {
    return apri(percorso, O_PATH | O_DIRECTORY | O_NOFOLLOW);
}

Risultato<Descrittore> apriCartella(int cartella, const std::string& nome) {
    return apriSotto(cartella, nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, Montaggi::stesso);
}

Risultato<Descrittore> apriCartellaSotto(int base, const std::filesystem::path& relativo,
                                         ComeSotto come) {
    // The folders on the way only held; the last opened at once as asked, never reopened.
    constexpr int tenuta = O_PATH | O_DIRECTORY;
    const int finale = come.lettura ? O_RDONLY | O_DIRECTORY | O_NOCTTY : tenuta;
    std::vector<std::filesystem::path> parti;
    for (const auto& parte : relativo)
        if (!parte.empty() && parte != ".") parti.push_back(parte);
    if (parti.empty()) return apriSotto(base, "", finale, Montaggi::anche_altri);
    Risultato<Descrittore> cartella = Descrittore{};
    for (std::size_t i = 0; i < parti.size(); ++i) {
        const int sopra = i == 0 ? base : cartella->fd();
        const int flag = i + 1 == parti.size() ? finale : tenuta;
        auto dentro = apriSotto(sopra, parti[i], flag, come.montaggi);
        if (!dentro && dentro.errore().numero == ENOENT && come.creazione == Creazione::mancanti) {
            if (mkdirat(sopra, parti[i].c_str(), come.modo) != 0 && errno != EEXIST)
                return erroreDi("mkdirat");
            dentro = apriSotto(sopra, parti[i], flag, come.montaggi);
        }
        if (!dentro) return dentro;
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
