/*
 * Runs the server's uninstall script through /bin/sh and reports its progress meanwhile. Each
 * output line goes through RigheProcedura, which keeps it and picks out the progress page's path;
 * a periodic callback rereads that page and passes its phase and fraction on.
 */
#include "uninstall/procedura_server.h"

#include <utility>

#include "platform/lettura.h"
#include "support/lancia.h"
#include "uninstall/pagina_avanzamento.h"

namespace uninstall {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::pair<std::string, std::string>> variabiliProcedura(DockerDesktop docker) {
    std::vector<std::pair<std::string, std::string>> variabili = {
        {"TAVELO_SERVER_IN_APP", "1"}, {"TAVELO_SERVER_SCELTA", "Disinstalla Tavelo Server"}};
    if (docker == DockerDesktop::togli) variabili.emplace_back("TAVELO_DISINSTALLA_DOCKER", "1");
    return variabili;
}

}  // namespace

void RigheProcedura::aggiungi(std::string riga) {
    // The path is copied out before the line is moved into righe; a later marker line replaces an
    // earlier path.
    if (riga.starts_with(marcaPagina)) pagina = riga.substr(marcaPagina.size());
    righe.push_back(std::move(riga));
}

std::optional<FineProcedura> eseguiProcedura(const fs::path& script, DockerDesktop docker,
                                             const records::Avanzamento& avanzamento) {
    // The shell would start on an unreadable script and only fail inside it.
    if (!piattaforma::apribileInLettura(script)) return std::nullopt;
    RigheProcedura uscita;
    const support::Opzioni opzioni{
        .limite = std::nullopt,  // watched until it ends
        .variabili = variabiliProcedura(docker),
        .riga = [&](std::string riga) { uscita.aggiungi(std::move(riga)); },
        .intanto =
            [&] {
                // Until a marker line has named the page there is nothing to read, and no progress
                // is reported.
                if (!uscita.pagina) return;
                if (const auto pagina = leggiPagina(*uscita.pagina))
                    riportaPagina(*pagina, avanzamento);
            },
        .ogni = 500ms,
    };
    const int codice = support::lancia("/bin/sh", {script.string()}, opzioni).codice;
    // A code of -1 means the shell did not start; a script that fails still gives back its lines
    // and its code.
    if (codice == -1) return std::nullopt;
    return FineProcedura{std::move(uscita.righe), codice};
}

}  // namespace uninstall
