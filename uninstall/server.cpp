// The server removal: the old Compose project of the client app, then the server's own
// uninstall procedure, whose marker lines decide the outcome.

#include <algorithm>
#include <tuple>
#include <utility>

#include "inspection/docker.h"
#include "platform/bundle.h"
#include "support/lancia.h"
#include "support/testo.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/pagina_avanzamento.h"
#include "uninstall/procedura_server.h"

namespace uninstall {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view marcaErrore = "TAVELO_ERRORE=";
constexpr std::string_view marcaAvviso = "TAVELO_AVVISO=";
// Where the procedure left a copy of the server's database before removing it; the last wins.
constexpr std::string_view marcaCopiaDatabase = "TAVELO_COPIA_DATABASE=";

std::optional<std::string> copiaDatabase(const std::vector<std::string>& righe) {
    std::optional<std::string> cartella;
    for (const auto& riga : righe)
        if (riga.starts_with(marcaCopiaDatabase) && riga.size() > marcaCopiaDatabase.size())
            cartella = riga.substr(marcaCopiaDatabase.size());
    return cartella;
}

// The last `quanti` characters of a UTF-8 text, the whole text when shorter.
std::string_view ultimiCaratteri(std::string_view testo, std::size_t quanti) {
    std::size_t inizio = testo.size();
    for (std::size_t contati = 0; inizio > 0 && contati < quanti;) {
        --inizio;
        if ((static_cast<unsigned char>(testo[inizio]) & 0xC0) != 0x80) ++contati;
    }
    return testo.substr(inizio);
}

struct Verdetto {
    bool tolto = true;
    std::string testo;
};

// A notice's text: what follows its first colon, else all of it, trimmed; empty pieces never.
std::string testoAvviso(std::string_view resto) {
    std::string_view pezzo = resto;
    if (const auto duePunti = resto.find(':'); duePunti != std::string_view::npos) {
        pezzo = resto.substr(duePunti + 1);
        if (pezzo.empty()) pezzo = resto.substr(0, duePunti);
    }
    // A notice of blanks alone says nothing: an empty line would stand among what was removed.
    std::string testo = support::senzaSpaziAiBordi(pezzo, support::spaziDiRiga);
    return testo.empty() ? "Tavelo Server" : testo;
}

// The first error line decides. Without one, a procedure that failed (a status other than 0,
// or a signal) did not remove the server, whatever it printed; one that ended well did, in
// the words of its last notice when it gave one (a notice is optional).
Verdetto verdetto(const FineProcedura& fine) {
    const auto& righe = fine.righe;
    for (const auto& riga : righe)
        if (riga.starts_with(marcaErrore))
            return {false, "Tavelo Server: " + riga.substr(marcaErrore.size())};
    if (fine.codice != 0)
        return {false,
                "Tavelo Server: la procedura di disinstallazione non e' finita bene "
                "(codice " +
                    std::to_string(fine.codice) +
                    "). Controlla in Docker e in Libreria › Application Support se "
                    "c'e' ancora, poi ripeti la disinstallazione."};
    const auto avviso = std::find_if(righe.rbegin(), righe.rend(), [](const auto& riga) {
        return riga.starts_with(marcaAvviso);
    });
    if (avviso == righe.rend()) return {true, "Tavelo Server"};
    return {true, testoAvviso(std::string_view(*avviso).substr(marcaAvviso.size()))};
}

std::optional<fs::path> procedura(const support::Strumenti& strumenti) {
    if (!strumenti.scriptServer) return piattaforma::risorsa("tavelo-server", "sh");
    std::error_code errore;
    if (!fs::is_regular_file(*strumenti.scriptServer, errore)) return std::nullopt;
    return strumenti.scriptServer;
}

}  // namespace

std::optional<std::string> Disinstallazione::estrai(std::string_view testo, std::string_view inizio,
                                                    std::string_view fine) {
    const auto dove = testo.find(inizio);
    if (dove == std::string_view::npos) return std::nullopt;
    const auto da = dove + inizio.size();
    const auto a = testo.find(fine, da);
    if (a == std::string_view::npos) return std::nullopt;
    return std::string(testo.substr(da, a - da));
}

void Disinstallazione::disinstallaServer(bool conDocker, const records::Avanzamento& avanzamento) {
    if (ambiente_.prova == base::Casa::prova) {
        // Chosen and left in place: the outcome says so, not only the log.
        registra("Tavelo Server: saltato nella prova");
        esito_.nonTolti.push_back(
            "Tavelo Server: non tolto, perche' in una casa di prova il server non si "
            "disinstalla.");
        return;
    }

    const auto& progetti = rapporto_.server.progettiDocker;
    if (std::find(progetti.begin(), progetti.end(), "tavelo-server") != progetti.end()) {
        // The old server stays in Docker unless Docker took it down: whatever the procedure
        // below says of the server, that one is said apart.
        std::optional<std::string> perche = "non ho trovato Docker per fermarlo";
        if (const auto docker = inspection::trovaDocker(strumenti_)) {
            avanzamento("Fermo il vecchio Tavelo Server dell'app…", 0.42);
            const std::string host = inspection::socketDocker(ambiente_.casa);
            const auto giu = support::lancia(*docker,
                                             {"--host", host, "compose", "-p", "tavelo-server",
                                              "down", "--volumes", "--remove-orphans"},
                                             300);
            registra("Progetto tavelo-server: codice " + std::to_string(giu.codice) + " " +
                     std::string(ultimiCaratteri(giu.uscita, 400)));
            if (giu.codice == 0)
                record_.nonRipristinabili.push_back(
                    {"server", "Il vecchio Tavelo Server dell'app", std::nullopt});
            perche = giu.codice == 0
                         ? std::nullopt
                         : std::optional<std::string>("Docker non l'ha fermato (codice " +
                                                      std::to_string(giu.codice) + ")");
            std::ignore = support::lancia(
                *docker, {"--host", host, "volume", "rm", "tavelo-server-ollama"}, 60);
        }
        if (perche)
            esito_.nonTolti.push_back("Il vecchio Tavelo Server dell'app e' rimasto in Docker: " +
                                      *perche + ". Avvia Docker e ripeti la disinstallazione.");
    }

    const auto script = procedura(strumenti_);
    if (!script) {
        esito_.nonTolti.push_back(
            "Tavelo Server: manca la procedura di disinstallazione nel pacchetto.");
        return;
    }
    avanzamento(faseScript, 0.45);
    const auto fine = eseguiProcedura(
        *script, conDocker ? DockerDesktop::togli : DockerDesktop::resta, avanzamento);
    if (!fine) {
        esito_.nonTolti.push_back("Tavelo Server: la procedura non e' partita.");
        return;
    }
    for (const auto& riga : fine->righe) registra("Server: " + riga);
    if (fine->codice != 0)
        registra("Tavelo Server: la procedura e' finita con il codice " +
                 std::to_string(fine->codice));
    Verdetto esito = verdetto(*fine);
    if (esito.tolto)
        record_.nonRipristinabili.push_back(
            {"server", "Tavelo Server", copiaDatabase(fine->righe)});
    (esito.tolto ? esito_.tolti : esito_.nonTolti).push_back(std::move(esito.testo));
}

}  // namespace uninstall
