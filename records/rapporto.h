#pragma once
// The report of one inspection: its items, the client's queue databases and the server.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace records {

enum class Gruppo { app, dati, portachiavi, profili, server, resti };

/// The group's fixed text, which is also its JSON form.
std::string_view testo(Gruppo gruppo);
/// The group named by a text; none for a text outside the six.
std::optional<Gruppo> gruppoDaTesto(std::string_view testo);

/// One item the uninstallation can remove.
struct Elemento {
    std::string id;
    Gruppo gruppo = Gruppo::resti;
    std::string titolo;
    std::string dettaglio;
    std::optional<std::string> percorso;
    std::int64_t byte = 0;
    bool selezionato = false;
};

/// The state of one local queue database of the client. The counters are 0 when not read.
struct StatoCoda {
    std::string file;
    bool letto = false;
    std::int64_t modificheCrm = 0;
    std::int64_t postaDaInviare = 0;
    std::int64_t operazioniPosta = 0;
    std::optional<std::string> spiegazione;
    std::optional<std::string> codiceRecupero;
};

/// The state of the local server installation.
struct StatoServer {
    bool presente = false;
    std::optional<std::string> cartella;
    std::vector<std::string> progettiDocker;
    bool dockerInstallato = false;
    bool dockerRisponde = false;
};

struct Rapporto {
    std::vector<Elemento> elementi;
    std::vector<StatoCoda> code;
    StatoServer server;
    std::vector<std::string> taveloAncoraAperta;
    std::int64_t spazioLibero = 0;
    std::int64_t spazioCopia = 0;
    std::vector<std::string> avvisi;
    std::vector<std::string> vociPortachiavi;

    /// Unsent changes over all queues; saturates at the 64-bit maximum instead of overflowing.
    std::int64_t modificheNonInviate() const;
    /// True when at least one queue was not read; false when there is none.
    bool codaIllegibile() const;
};

}  // namespace records
