/*
 * Works out whether Tavelo Server is on this Mac from two independent signs: its data folder and
 * its Compose projects in Docker. Docker is asked only on a real home.
 */
#include "inspection/controllo.h"
#include "inspection/docker.h"
#include "inspection/righe_strumenti.h"
#include "support/file.h"
#include "support/lancia.h"

namespace inspection {
namespace fs = std::filesystem;

namespace {

// Prints the Compose project label of every container, running or stopped, one per line.
std::vector<std::string> argomentiDocker(const fs::path& casa) {
    return {"--host", socketDocker(casa), "ps",
            "-a",     "--format",         "{{.Label \"com.docker.compose.project\"}}"};
}

}  // namespace

records::StatoServer Controllo::cercaServer() const {
    records::StatoServer server;
    const fs::path cartella = ambiente_.libreria() / "Application Support" / "Tavelo Server";
    if (support::eCartella(cartella)) server.cartella = cartella.string();

    if (ambiente_.prova == base::Casa::reale) {
        // Docker Desktop and a usable docker client are looked up separately, since a client can
        // exist without the Desktop app.
        server.dockerInstallato = support::esiste(strumenti_.dockerDesktop);
        if (const auto docker = trovaDocker(strumenti_)) {
            const auto risposta = support::lancia(*docker, argomentiDocker(ambiente_.casa), 8);
            // The output is read only after exit code 0, so an empty project list may also mean
            // that Docker did not answer; dockerRisponde tells the two apart.
            server.dockerRisponde = risposta.codice == 0;
            if (server.dockerRisponde) server.progettiDocker = progettiServer(risposta.uscita);
        }
    }
    // Either sign is enough. Docker Desktop alone does not make the server present.
    server.presente = server.cartella.has_value() || !server.progettiDocker.empty();
    return server;
}

}  // namespace inspection
