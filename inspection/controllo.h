#pragma once
// The inspection driver: one object per check.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/ambiente.h"
#include "support/strumenti.h"
#include "records/avanzamento.h"
#include "records/rapporto.h"
#include "stores/libreria_sqlite.h"
#include "stores/portachiavi.h"

namespace piattaforma {
class Camminatori;
}

namespace inspection {

class Controllo {
public:
    /// A check of the current environment.
    explicit Controllo(bool leggiPortachiavi);
    /// A check of a given environment with given tools (tests).
    Controllo(app::Ambiente ambiente, bool leggiPortachiavi, support::Strumenti strumenti = {});

    /// Runs the whole inspection on the calling thread, reporting every phase with a fraction.
    /// Never fails: a search that cannot read something gives fewer items.
    records::Rapporto esegui(const records::Avanzamento& avanzamento);

    const app::Ambiente& ambiente() const { return ambiente_; }
    bool leggiPortachiavi() const { return leggiPortachiavi_; }
    const support::Strumenti& strumenti() const { return strumenti_; }

    /// The first executable Docker client among the candidates; none when none is.
    static std::optional<std::string> trovaDocker(const support::Strumenti& strumenti = {});
    /// "unix://" + the path of ".docker/run/docker.sock" inside `casa`.
    static std::string socketDocker(const std::filesystem::path& casa);

    // What the uninstallation needs beyond the report; filled by `esegui`.
    std::vector<stores::VocePortachiavi> vociPortachiavi;
    std::vector<std::string> profili;
    std::vector<std::filesystem::path> appClient;

private:
    std::vector<records::Elemento> cercaApp(piattaforma::Camminatori& camminatori);
    std::vector<records::Elemento> cercaLibreria(piattaforma::Camminatori& camminatori) const;
    records::StatoServer cercaServer() const;
    std::vector<std::string> cercaProfili() const;
    std::vector<records::StatoCoda> leggiCode(const records::Avanzamento& avanzamento) const;
    std::shared_ptr<const stores::LibreriaSQLite> cercaLibreriaSQLite(
        stores::LibreriaSQLite::Cifrata cifrata) const;
    records::StatoCoda leggiCoda(const std::filesystem::path& file,
                                 const std::shared_ptr<const stores::LibreriaSQLite>& cifrata,
                                 const std::shared_ptr<const stores::LibreriaSQLite>& semplice) const;
    /// Sets `byte` of each item to the `peso` of its `percorso`, the items walked together.
    static void pesa(std::vector<records::Elemento>& elementi,
                     piattaforma::Camminatori& camminatori);

    void aggiungiServer(const records::StatoServer& server, records::Rapporto& rapporto,
                        piattaforma::Camminatori& camminatori) const;
    void aggiungiProfiliEPortachiavi(const records::Avanzamento& avanzamento,
                                     records::Rapporto& rapporto);

    app::Ambiente ambiente_;
    bool leggiPortachiavi_;
    support::Strumenti strumenti_;
};

}  // namespace inspection
