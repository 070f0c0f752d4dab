#include <algorithm>
#include <set>

#include "app/costanti.h"
#include "support/lancia.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/passi.h"

namespace uninstall {

void Disinstallazione::svuotaPreferenze(const std::vector<records::Elemento>& elementi) {
    if (ambiente_.prova) return;

    std::set<std::string> nomi;
    for (const auto& e : elementi)
        if (e.gruppo == records::Gruppo::dati && e.percorso)
            nomi.insert(ultimoComponente(*e.percorso));

    std::vector<std::string> domini;
    for (std::string_view id : app::bundleClient) {
        if (!nomi.contains(std::string(id))) continue;
        domini.push_back((ambiente_.libreria() / "Containers" /
                          (std::string(id) + "/Data/Library/Preferences/" + std::string(id)))
                             .string());
        domini.emplace_back(id);
    }
    if (std::find(scelte_.elementi.begin(), scelte_.elementi.end(), "server") !=
        scelte_.elementi.end())
        domini.emplace_back(app::bundleManager);

    for (const auto& dominio : domini) {
        const auto uscita = support::lancia(strumenti_.defaults, {"delete", dominio}, 15);
        registra("Impostazioni " + dominio + ": " +
                 (uscita.codice == 0 ? "cancellate" : "gia' assenti"));
    }
}

}  // namespace uninstall
