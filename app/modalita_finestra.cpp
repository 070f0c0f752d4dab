#include <dlfcn.h>
#include <unistd.h>

#include "app/avvio.h"
#include "app/modalita.h"
#include "platform/bundle.h"
#include "platform/segnali.h"
#include "window/finestra.h"
#include "window/modulo.h"

namespace app {

int modalitaFinestra(int argc, char** argv) {
    // While an uninstall runs, SIGTERM, SIGINT and SIGHUP stop it at a safe point; otherwise
    // they end the program as before.
    piattaforma::installaFermataDaSegnali();
    // The desktop libraries come only with the module: the command-line modes never load
    // them, and their own SQLite stays out of the global scope, where it would capture the
    // symbols of a client's SQLCipher.
    const auto modulo = piattaforma::moduloNelBundle(window::moduloFinestra);
    void* libreria = dlopen(modulo.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!libreria) {
        const char* errore = dlerror();
        scrivi(STDERR_FILENO, std::string("Non riesco a caricare la finestra: ") +
                                  (errore ? errore : modulo.string()) + "\n");
        return 1;
    }
    auto* ingresso = reinterpret_cast<IngressoFinestra*>(dlsym(libreria, window::ingressoFinestra));
    if (!ingresso) {
        scrivi(STDERR_FILENO, "Non riesco a caricare la finestra: " + modulo.string() + "\n");
        return 1;
    }
    // The window shows the bundle's page; the module stays loaded until the program ends.
    const auto pagina = piattaforma::risorsa("disinstalla", "html");
    const auto ambiente = ambienteCorrente();
    return ingresso(argc, argv, [&](window::Vista& vista) {
        return std::make_unique<window::Finestra>(vista, ambiente, pagina);
    });
}

}  // namespace app
