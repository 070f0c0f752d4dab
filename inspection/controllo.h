#pragma once
// The inspection driver: one object per check.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/ambiente.h"
#include "platform/identita.h"
#include "records/avanzamento.h"
#include "records/rapporto.h"
#include "stores/libreria_sqlite.h"
#include "stores/portachiavi.h"
#include "support/strumenti.h"

namespace piattaforma {
class Camminatori;
}

namespace inspection {

/// Whether the queue reader may fetch the keys of encrypted databases from the keychain.
enum class LeggiPortachiavi { no, si };

class Controllo {
  public:
    /// A check of `ambiente` with the given tools (the system's unless told).
    Controllo(base::Ambiente ambiente, LeggiPortachiavi leggiPortachiavi,
              support::Strumenti strumenti = {});

    /// Runs the whole inspection on the calling thread, reporting every phase with a fraction.
    /// Never fails: a search that cannot read something gives fewer items.
    records::Rapporto esegui(const records::Avanzamento& avanzamento);

    const base::Ambiente& ambiente() const { return ambiente_; }
    LeggiPortachiavi leggiPortachiavi() const { return leggiPortachiavi_; }
    const support::Strumenti& strumenti() const { return strumenti_; }

    // What the uninstallation needs beyond the report; filled by `esegui`.
    std::vector<stores::VocePortachiavi> vociPortachiavi;
    /// The client apps, the server manager left out: those given before the run, then those
    /// the app search found.
    std::vector<std::filesystem::path> appClient;
    /// The entry each item's path named when the check saw it, by path: the uninstall acts
    /// on an item only while that entry is still the one at its place.
    std::map<std::string, piattaforma::IdentitaVoce> identita;

  private:
    /// What the app search found: the items, and the client apps among them.
    struct AppTrovate {
        std::vector<records::Elemento> elementi;
        std::vector<std::filesystem::path> client;
    };

    AppTrovate cercaApp() const;
    std::vector<records::Elemento> cercaLibreria() const;
    records::StatoServer cercaServer() const;
    std::vector<std::string> cercaProfili() const;
    /// The queues of the client's databases, opened with the encrypting library of the
    /// first of `client` that carries one.
    std::vector<records::StatoCoda> leggiCode(
        const records::Avanzamento& avanzamento,
        const std::vector<std::filesystem::path>& client) const;
    static std::shared_ptr<const stores::LibreriaSQLite> cercaLibreriaSQLite(
        stores::LibreriaSQLite::Cifrata cifrata, const std::vector<std::filesystem::path>& client);
    records::StatoCoda leggiCoda(
        const std::filesystem::path& file,
        const std::shared_ptr<const stores::LibreriaSQLite>& cifrata,
        const std::shared_ptr<const stores::LibreriaSQLite>& semplice) const;
    /// Records in `identita` what each item's path names now, reached as the uninstall will
    /// reach it: done as the items are found, before they are measured.
    void vedi(const std::vector<records::Elemento>& elementi);
    /// Sets `byte` of each item to the `peso` of its `percorso`, the items walked together.
    static void pesa(std::vector<records::Elemento>& elementi,
                     piattaforma::Camminatori& camminatori);

    void aggiungiServer(const records::StatoServer& server, records::Rapporto& rapporto,
                        piattaforma::Camminatori& camminatori);
    void aggiungiProfiliEPortachiavi(const records::Avanzamento& avanzamento,
                                     records::Rapporto& rapporto);

    base::Ambiente ambiente_;
    LeggiPortachiavi leggiPortachiavi_;
    support::Strumenti strumenti_;
};

}  // namespace inspection
