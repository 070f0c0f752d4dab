#include "uninstall/esclusiva.h"
#include "uninstall/ripristino.h"
#include "window/avvisi.h"
#include "window/finestra.h"
#include "window/ripristinabile.h"

namespace window {
namespace {

/// "1 elemento" or "N elementi".
std::string quanti(std::size_t n, const char* uno, const char* molti) {
    return std::to_string(n) + " " + (n == 1 ? uno : molti);
}

std::size_t esportate(const records::RecordRipristino& record) {
    std::size_t n = 0;
    for (const auto& p : record.preferenze) n += p.esportazione == records::Esportazione::esportate;
    return n;
}

std::string specie(const std::string& tipo) {
    if (tipo == "portachiavi") return "Portachiavi: ";
    if (tipo == "profilo") return "Profilo: ";
    if (tipo == "server") return "Server: ";
    return {};
}

}  // namespace

std::optional<std::filesystem::path> recordDellEsito(const records::Esito& esito) {
    if (!esito.record) return std::nullopt;
    return std::filesystem::path(*esito.record);
}

bool daRipristinare(const records::RecordRipristino& record) {
    return !record.cestino.empty() || esportate(record) > 0;
}

Avviso avvisoRipristino(const records::RecordRipristino& record) {
    const std::size_t elementi = record.cestino.size(), impostazioni = esportate(record);
    std::string informativo;
    if (elementi > 0) {
        informativo = elementi == 1 ? "Torna al suo posto 1 elemento dal Cestino"
                                    : "Tornano al loro posto " + std::to_string(elementi) +
                                          " elementi dal Cestino";
        if (record.copia) informativo += " (i dati che il Cestino non ha più, dalla copia)";
        if (impostazioni > 0)
            informativo += (impostazioni == 1 ? std::string(" e si reimporta ")
                                              : std::string(" e si reimportano ")) +
                           quanti(impostazioni, "impostazione", "impostazioni");
        informativo +=
            ". Niente viene sovrascritto: se il posto di un elemento è occupato, "
            "l'elemento resta nel Cestino.";
    } else if (impostazioni > 0) {
        informativo =
            (impostazioni == 1 ? std::string("Si reimporta ") : std::string("Si reimportano ")) +
            quanti(impostazioni, "impostazione", "impostazioni") + ".";
    }
    if (!record.nonRipristinabili.empty()) {
        informativo += "\n\nNon possono tornare, vanno rifatti a mano:";
        for (const auto& v : record.nonRipristinabili)
            informativo += "\n  • " + specie(v.tipo) + v.titolo;
    }
    return {Avviso::Stile::normale,
            "Rimettere Tavelo com'era?",
            std::move(informativo),
            {"Rimetti com'era", "Annulla"},
            Avviso::Primo::normale};
}

Avviso avvisoRecordIllegibile(const std::filesystem::path& file) {
    return {Avviso::Stile::critico,
            "Non riesco a leggere il record della disinstallazione",
            "Non rimetto niente. Il record è " + file.string() +
                ": se c'è ancora, puoi ripristinare dalla riga di comando con --ripristina.",
            {},
            Avviso::Primo::normale};
}

void Finestra::confermaERipristina() {
    if (lavoro_ != Lavoro::nessuno || !recordEsito_) return;
    // What the alert describes is what runs: the work is reserved first, because page
    // messages still arrive while the alert is open.
    lavoro_ = Lavoro::conferma;
    const auto file = *recordEsito_;
    const auto record = uninstall::leggiRecord(file);
    if (!record || !daRipristinare(*record)) return rifiuta(avvisoRecordIllegibile(file));
    // While the right is held here no run of this program rewrites the record.
    auto esclusiva = confermaConEsclusiva(avvisoRipristino(*record));
    if (!esclusiva) return;
    // The record may have changed under its name while the alert was open: the restore reads
    // it again, so it runs only when that is still the record the user agreed to.
    const auto ancora = uninstall::leggiRecord(file);
    if (!ancora || nlohmann::json(*ancora) != nlohmann::json(*record))
        return rifiuta(avvisoRecordIllegibile(file));

    lavoro_ = Lavoro::ripristino;
    recordEsito_.reset();  // one restore per outcome
    invia("ripristino", nlohmann::json{{"fase", "Comincio…"}});
    // The right taken for the alert is handed to the restore, never let go in between.
    vista_.inSottofondo([this, file, esclusiva = std::move(esclusiva)]() mutable {
        auto esito = uninstall::ripristina(ambiente_, file, strumenti_, avanzamento("ripristino"),
                                           {}, esclusiva);
        esclusiva.reset();  // let go as soon as the run ends
        vista_.sulPrincipale([this, esito = std::move(esito)] {
            lavoro_ = Lavoro::nessuno;
            invia("ripristinato", nlohmann::json(esito));
        });
    });
}

}  // namespace window
