#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "platform/bundle.h"
#include "platform/segreti.h"
#include "platform/segreti_modulo.h"

namespace piattaforma {

namespace {

struct Modulo {
    DisinstallaElencaSegreti elenca = nullptr;
    DisinstallaLeggiSegreto leggi = nullptr;
    DisinstallaCancellaSegreto cancella = nullptr;
};

// Loaded on first use, never unloaded (GLib cannot be); none when it is missing or incomplete.
const Modulo* modulo() {
    static const std::optional<Modulo> caricato = []() -> std::optional<Modulo> {
        void* maniglia = dlopen(moduloNelBundle(moduloSegreti).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!maniglia) return std::nullopt;
        Modulo m{reinterpret_cast<DisinstallaElencaSegreti>(dlsym(maniglia, simboloElenca)),
                 reinterpret_cast<DisinstallaLeggiSegreto>(dlsym(maniglia, simboloLeggi)),
                 reinterpret_cast<DisinstallaCancellaSegreto>(dlsym(maniglia, simboloCancella))};
        if (!m.elenca || !m.leggi || !m.cancella) return std::nullopt;
        return m;
    }();
    return caricato ? &*caricato : nullptr;
}

// The session bus where the system's D-Bus library looks first. Without one nothing is
// loaded and no bus is started on the user's behalf (no autolaunch).
bool busDiSessione() {
    if (const char* indirizzo = std::getenv("DBUS_SESSION_BUS_ADDRESS"); indirizzo && *indirizzo)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat dati {};
    const std::string presa = std::string(runtime) + "/bus";
    return stat(presa.c_str(), &dati) == 0 && S_ISSOCK(dati.st_mode);
}

const Modulo* moduloConBus() {
    return busDiSessione() ? modulo() : nullptr;
}

// The store's unlock prompt is a window: without a display nobody could answer it.
DisinstallaSblocco sblocco() {
    for (const char* variabile : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* valore = std::getenv(variabile); valore && *valore)
            return DISINSTALLA_SBLOCCA_CHIEDENDO;
    return DISINSTALLA_SBLOCCA_MAI;
}

}  // namespace

std::optional<std::vector<VoceSegreta>> vociSegrete(const std::string& servizio) {
    const Modulo* m = moduloConBus();
    if (!m) return std::nullopt;
    std::vector<VoceSegreta> voci;
    const auto aggiungi = [](void* contesto, const char* account) {
        try {
            auto& elenco = *static_cast<std::vector<VoceSegreta>*>(contesto);
            elenco.push_back({account ? std::optional<std::string>(account) : std::nullopt, {}});
        } catch (const std::bad_alloc&) {  // an item fewer rather than an exception through C
        }
    };
    if (!m->elenca(servizio.c_str(), aggiungi, &voci)) return std::nullopt;
    return voci;
}

std::optional<std::string> segreto(const std::string& servizio, const std::string& account) {
    const Modulo* m = moduloConBus();
    if (!m) return std::nullopt;
    std::optional<std::string> letto;
    const auto copia = [](void* contesto, const char* byte, std::size_t lunghezza) {
        try {
            static_cast<std::optional<std::string>*>(contesto)->emplace(byte, lunghezza);
        } catch (const std::bad_alloc&) {
        }
    };
    if (!m->leggi(servizio.c_str(), account.c_str(), sblocco(), copia, &letto)) return std::nullopt;
    return letto;
}

Cancellazione cancellaSegreto(const std::string& servizio, const std::string& account) {
    const Modulo* m = moduloConBus();
    if (!m) return Cancellazione::rifiutata;
    switch (m->cancella(servizio.c_str(), account.c_str(), sblocco())) {
        case DISINSTALLA_TOLTA:
            return Cancellazione::tolta;
        case DISINSTALLA_BLOCCATA:
            return Cancellazione::bloccata;
        default:
            return Cancellazione::rifiutata;
    }
}

std::optional<std::vector<std::string>> applicazioniFidate(const std::string&) {
    return std::nullopt;
}

}  // namespace piattaforma
