#include "platform/elenco.h"

#include <fcntl.h>

#include <cstring>
#include <tuple>

#include "platform/descrittore.h"

namespace piattaforma {

void Elenco::Chiusura::operator()(DIR* flusso) const noexcept {
    std::ignore = closedir(flusso);  // read only: nothing to do if close fails here
}

Elenco::Elenco(int cartella) {
    Descrittore proprio(openat(cartella, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proprio) return;
    flusso_.reset(fdopendir(proprio.fd()));
    if (flusso_) std::ignore = proprio.rilascia();  // the stream's now, closed with it
}

const char* Elenco::prossimo() {
    if (!flusso_) return nullptr;
    while (const dirent* voce = readdir(flusso_.get()))
        if (std::strcmp(voce->d_name, ".") != 0 && std::strcmp(voce->d_name, "..") != 0)
            return voce->d_name;
    return nullptr;
}

}  // namespace piattaforma
