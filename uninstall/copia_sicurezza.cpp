#include <algorithm>
#include <limits>
#include <set>
#include <tuple>

#include "platform/copia.h"
#include "support/file.h"
#include "support/formati.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/passi.h"

namespace uninstall {
namespace fs = std::filesystem;

namespace {

enum class Tipo { file, link, cartella };

// Read from the entry itself; what cannot be read counts as a plain file.
Tipo tipo(const fs::path& voce) {
    std::error_code errore;
    const auto stato = fs::symlink_status(voce, errore);
    if (errore) return Tipo::file;
    if (fs::is_symlink(stato)) return Tipo::link;
    if (fs::is_directory(stato)) return Tipo::cartella;
    return Tipo::file;
}

// The copy's names: the item's own, or it followed by " 2", " 3", … when an earlier item of
// this copy took it.
std::string nomeLibero(const std::string& nome, std::set<std::string>& presi) {
    for (int numero = 1;; ++numero)
        if (presi.insert(conNumero(nome, numero)).second) return conNumero(nome, numero);
}

}  // namespace

std::optional<fs::path> nuovaCartella(const fs::path& base, std::error_code& errore) {
    fs::create_directories(base.parent_path(), errore);
    if (errore) return std::nullopt;
    for (int numero = 1; numero < 10000; ++numero) {
        const fs::path cartella = conNumero(base.string(), numero);
        if (fs::create_directory(cartella, errore)) return cartella;
        if (!errore) errore = std::make_error_code(std::errc::file_exists);
        if (errore != std::errc::file_exists) return std::nullopt;
    }
    return std::nullopt;
}

void copiaRicorsiva(const fs::path& sorgente, const fs::path& in, std::int64_t& errori,
                    const std::function<void(std::int64_t)>& avanza) {
    switch (tipo(sorgente)) {
        case Tipo::link:
            if (!piattaforma::copiaVoce(sorgente, in)) ++errori;
            return;
        case Tipo::cartella: {
            std::error_code errore;
            if (!fs::create_directory(in, errore)) {
                ++errori;
                return;
            }
            for (const auto& voce : support::contenuto(sorgente))
                copiaRicorsiva(voce, in / voce.filename(), errori, avanza);
            // Like cp -a, and only now: a read-only folder could not have been filled.
            std::ignore = piattaforma::copiaAttributiCartella(sorgente, in);
            return;
        }
        case Tipo::file:
            if (const auto byte = piattaforma::copiaVoce(sorgente, in))
                avanza(*byte);
            else
                ++errori;
            return;
    }
}

void Disinstallazione::copiaDiSicurezza(const std::vector<records::Elemento>& elementi,
                                        const records::Avanzamento& avanzamento) {
    std::error_code errore;
    const auto cartella =
        nuovaCartella(ambiente_.documenti() /
                          ("Tavelo - copia prima della disinstallazione " + support::dataPerNomi()),
                      errore);
    if (!cartella) {
        esito_.nonTolti.push_back("Copia di sicurezza non creata: " + errore.message());
        return;
    }

    std::int64_t totale = 0;
    for (const auto& e : elementi)
        if (__builtin_add_overflow(totale, e.byte, &totale))
            totale = std::numeric_limits<std::int64_t>::max();
    totale = std::max<std::int64_t>(totale, 1);
    std::int64_t copiati = 0;
    std::int64_t errori = 0;
    const auto avanza = [&](std::int64_t byte) {
        copiati += byte;
        avanzamento("Copio i dati locali in Documenti… " + support::formattaByte(copiati) + " di " +
                        support::formattaByte(totale),
                    0.05 + (static_cast<double>(copiati) * 0.35) / static_cast<double>(totale));
    };

    std::set<std::string> presi;
    for (const auto& e : elementi) {
        if (!e.percorso) continue;
        copiaRicorsiva(*e.percorso, *cartella / nomeLibero(ultimoComponente(*e.percorso), presi),
                       errori, avanza);
    }

    esito_.copia = cartella->string();
    registra("Copia di sicurezza: " + cartella->string() + " — " + support::formattaByte(copiati) +
             ", file non copiati: " + std::to_string(errori));
    if (errori > 0)
        esito_.nonTolti.push_back("Nella copia di sicurezza mancano " + std::to_string(errori) +
                                  " file che non si potevano leggere.");
}

}  // namespace uninstall
