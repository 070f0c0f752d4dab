#include <algorithm>
#include <set>

#include "base/costanti.h"
#include "support/lancia.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/passi.h"
#include "uninstall/ripristino.h"

namespace uninstall {
namespace {

// What the tool's answer tells of one domain. Absent only when the tool itself said so: a
// tool that did not start, ran out of time or failed otherwise has deleted nothing that the
// program knows of.
std::string statoDominio(const support::Uscita& uscita) {
    if (uscita.codice == 0) return "cancellate";
    if (uscita.codice == 1 && uscita.uscita.find("not found") != std::string::npos)
        return "gia' assenti";
    if (uscita.codice == -1) return "non cancellate (lo strumento non e' partito)";
    return "non cancellate (codice " + std::to_string(uscita.codice) + ")";
}

}  // namespace

void Disinstallazione::svuotaPreferenze(const std::vector<records::Elemento>& elementi) {
    if (ambiente_.prova == base::Casa::prova) return;

    std::set<std::string> nomi;
    for (const auto& e : elementi)
        if (e.gruppo == records::Gruppo::dati && e.percorso)
            nomi.insert(ultimoComponente(*e.percorso));

    std::vector<std::string> domini;
    for (std::string_view id : base::bundleClient) {
        if (!nomi.contains(std::string(id))) continue;
        domini.push_back((ambiente_.libreria() / "Containers" /
                          (std::string(id) + "/Data/Library/Preferences/" + std::string(id)))
                             .string());
        domini.emplace_back(id);
    }
    if (std::find(scelte_.elementi.begin(), scelte_.elementi.end(), "server") !=
        scelte_.elementi.end())
        domini.emplace_back(base::bundleManager);

    for (const auto& dominio : domini) {
        // Exported just before, kept only when the delete went through.
        auto esportata = esportaPreferenza(strumenti_, dominio);
        const auto uscita = support::lancia(strumenti_.defaults, {"delete", dominio}, 15);
        if (uscita.codice == 0) record_.preferenze.push_back(std::move(esportata));
        registra("Impostazioni " + dominio + ": " + statoDominio(uscita));
    }
}

}  // namespace uninstall
