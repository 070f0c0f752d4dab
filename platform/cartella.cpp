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
    auto cartella = apriSotto(base, "", O_PATH | O_DIRECTORY, Montaggi::anche_altri);
    for (const auto& parte : relativo) {
        if (!cartella) return cartella;
        if (parte.empty() || parte == ".") continue;
        auto dentro = apriSotto(cartella->fd(), parte, O_PATH | O_DIRECTORY, come.montaggi);
        if (!dentro && dentro.errore().numero == ENOENT && come.creazione == Creazione::mancanti) {
            if (mkdirat(cartella->fd(), parte.c_str(), come.modo) != 0 && errno != EEXIST)
                return erroreDi("mkdirat");
            dentro = apriSotto(cartella->fd(), parte, O_PATH | O_DIRECTORY, come.montaggi);
        }
        cartella = std::move(dentro);
    }
    if (!cartella || !come.lettura) return cartella;
    // The folder reached, reopened for reading: the same one, not looked up again by name.
    return apriSotto(cartella->fd(), "", O_RDONLY | O_DIRECTORY | O_NOCTTY, Montaggi::stesso);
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
