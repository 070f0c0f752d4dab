#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/costanti.h"
#include "uninstall/disinstallazione.h"

namespace uninstall {
namespace {

// A container that cannot be looked at (a folder above it unreadable) counts as still there:
// the keychain items that open its data must not go on a guess.
std::vector<std::string> contenitoriRimasti(const base::Ambiente& ambiente) {
    std::vector<std::string> rimasti;
    for (std::string_view id : base::bundleClient) {
        std::error_code errore;
        const auto stato =
            std::filesystem::symlink_status(ambiente.libreria() / "Containers" / id, errore);
        if (std::filesystem::exists(stato) ||
            (errore && errore != std::errc::no_such_file_or_directory))
            rimasti.emplace_back(id);
    }
    return rimasti;
}

std::string unite(const std::vector<std::string>& parti, std::string_view separatore) {
    std::string testo;
    for (const auto& parte : parti) testo += (testo.empty() ? "" : std::string(separatore)) + parte;
    return testo;
}

}  // namespace

std::vector<std::string> Disinstallazione::controllaContenitori(
    const std::vector<records::Elemento>& scelti) {
    const auto contenitori = contenitoriRimasti(ambiente_);
    const bool dati = std::any_of(scelti.begin(), scelti.end(), [](const records::Elemento& e) {
        return e.gruppo == records::Gruppo::dati;
    });
    // Left for a stop or for want of a record, not for a permission: no advice then.
    if (!interrotta_ && !recordMancante_ && dati && !contenitori.empty()) {
        registra("Restano i contenitori " + unite(contenitori, ", "));
        esito_.daFareAMano.push_back(
            "macOS non ha permesso di spostare i dati locali di Tavelo. Apri Impostazioni di "
            "Sistema › Privacy e sicurezza › Accesso completo al disco, attiva «Disinstalla "
            "Tavelo», poi riaprilo e ripeti la disinstallazione.");
    }
    return contenitori;
}

}  // namespace uninstall
