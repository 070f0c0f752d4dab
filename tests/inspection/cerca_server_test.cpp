/*
 * Checks how the server's state is put together from its data folder, the Docker Desktop folder
 * and the answer of a Docker client. The fixture creates each of the three separately, the client
 * being a script that records its arguments, and `controlla` runs a check on a test or a real
 * home. The tests then compare the server state with the items made from it. The choice of the
 * client among several candidates and the form of the socket address are tested directly, without
 * running a check.
 */
#include <gtest/gtest.h>

#include "inspection/docker.h"
#include "support/file.h"
#include "tests/comune/cartella.h"
#include "tests/inspection/casa_finta.h"

namespace inspection {
namespace {
namespace fs = std::filesystem;
using records::Gruppo;
using Testi = std::vector<std::string>;

// Expected when no Docker project was found, even if Docker is installed or failed to answer.
const char* const dettaglioCartella =
    "Cartella dati del server. Prima viene copiato il database in Documenti, poi la cartella va "
    "nel Cestino.";
// Expected as soon as at least one project was found, whether or not the data folder exists.
const char* const dettaglioDocker =
    "Servizi Docker, database e cartella dati. Prima viene copiato il database in Documenti, poi i "
    "servizi si tolgono da Docker con i loro volumi e la cartella va nel Cestino.";

class CercaServer : public ::testing::Test {
  protected:
    prova::CartellaTemporanea cartella;
    fs::path casa = cartella / "casa";
    fs::path datiServer = casa / "Library/Application Support/Tavelo Server";
    fs::path attrezzi = cartella / "attrezzi";
    // Where the fake client is written; the tools below are set up on the same folder, so a script
    // put here is the one the check finds. Both need `attrezzi` declared before them.
    fs::path docker = attrezzi / "docker";
    support::Strumenti strumenti = prova::strumentiAssenti(attrezzi);

    void creaDatiServer() {
        prova::scriviFile(datiServer / "dati/tavelo.db", std::string(5000, 'd'));
    }
    // An empty folder at this path is enough for Docker Desktop to count as installed.
    void creaDockerDesktop() { fs::create_directories(strumenti.dockerDesktop); }
    // A Docker client that notes its arguments, one per line, prints `uscita` and ends with
    // `codice`.
    void creaDocker(const std::string& uscita, int codice) {
        // Kept in a file and printed with `cat`, so that even bytes that are not valid UTF-8 reach
        // the check unchanged.
        prova::scriviFile(attrezzi / "uscita-docker", uscita);
        prova::scriviScript(docker, "printf '%s\\n' \"$@\" > \"$0.argomenti\"\ncat '" +
                                        (attrezzi / "uscita-docker").string() + "'\nexit " +
                                        std::to_string(codice) + "\n");
    }
    // Each call makes a new `Controllo` from what is on disk now. With `inProva` false the home
    // counts as real, which is what lets the Docker client be called.
    records::Rapporto controlla(bool inProva) {
        Controllo controllo(
            {casa, {casa / "Applications"}, inProva ? base::Casa::prova : base::Casa::reale},
            LeggiPortachiavi::no, strumenti);
        return prova::controlla(controllo);
    }
};

TEST_F(CercaServer, InProvaSoloLaCartellaDati) {
    // Folder, Desktop and a client that answers are all in place, so the Docker values expected as
    // false or empty below come from the test home alone.
    creaDatiServer();
    creaDockerDesktop();
    creaDocker("taveloserver\n", 0);

    const auto rapporto = controlla(true);
    EXPECT_TRUE(rapporto.server.presente);
    EXPECT_EQ(rapporto.server.cartella, datiServer.string());
    EXPECT_TRUE(rapporto.server.progettiDocker.empty());
    EXPECT_FALSE(rapporto.server.dockerInstallato);
    EXPECT_FALSE(rapporto.server.dockerRisponde);
    // The client writes this file before anything else, so it was not launched.
    EXPECT_FALSE(fs::exists(attrezzi / "docker.argomenti"));

    const auto server = prova::delGruppo(rapporto, Gruppo::server);
    // Exactly one item also means that there is none for Docker Desktop.
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(server[0].id, "server");
    EXPECT_EQ(server[0].titolo, "Tavelo Server su questo Mac");
    EXPECT_EQ(server[0].dettaglio, dettaglioCartella);
    EXPECT_EQ(server[0].percorso, datiServer.string());
    EXPECT_EQ(server[0].byte, support::peso(datiServer));
    EXPECT_GT(server[0].byte, 0);
    EXPECT_TRUE(rapporto.avvisi.empty());
}

TEST_F(CercaServer, CartellaDatiCheEUnFileNonConta) {
    // A plain file takes the path of the data folder; neither kind of home may accept it as a
    // server.
    prova::scriviFile(datiServer, "non una cartella");
    for (bool inProva : {true, false}) {
        const auto rapporto = controlla(inProva);
        EXPECT_FALSE(rapporto.server.presente);
        EXPECT_EQ(rapporto.server.cartella, std::nullopt);
        EXPECT_TRUE(prova::delGruppo(rapporto, Gruppo::server).empty());
    }
}

// The client is called with exactly six arguments and its lines are matched whole.
TEST_F(CercaServer, LaRispostaDiDocker) {
    // `uscita` and `codice` drive the fake client, `cartella` and `desktop` say which folders to
    // create, and the remaining fields are the expected state.
    struct Caso {
        const char* nome;
        std::string uscita;
        int codice;
        bool cartella, desktop;
        Testi progetti;
        bool risponde, presente;
    };
    // Projects come out once each and in a fixed order: "tavelo-server, altro, taveloserver,
    // tavelo-server" gives taveloserver, then tavelo-server. A suffix, a trailing space or a
    // carriage return spoils a match. A non-zero exit or a killed client discards even a good
    // line. The server is present if there is a data folder or a project.
    const Caso casi[] = {
        {"soloTrattino", "tavelo-server\n", 0, false, false, {"tavelo-server"}, true, true},
        {"ordineFisso",
         "tavelo-server\naltro\ntaveloserver\ntavelo-server\n",
         0,
         true,
         true,
         {"taveloserver", "tavelo-server"},
         true,
         true},
        {"righeSimili",
         "tavelo-server-prova\ntavelo-server \ntaveloserver\r\n\n",
         0,
         false,
         true,
         {},
         true,
         false},
        {"nessunContenitore", "", 0, true, false, {}, true, true},
        {"demoneSpento",
         "taveloserver\nCannot connect to the Docker daemon\n",
         1,
         true,
         true,
         {},
         false,
         true},
        {"demoneSpentoSenzaCartella", "taveloserver\n", 1, false, true, {}, false, false},
        {"ucciso", "taveloserver\n", 0, true, false, {}, false, true},
        {"utf8NonValido",
         "\xff\xfe\ntaveloserver\n\xc3",
         0,
         false,
         false,
         {"taveloserver"},
         true,
         true},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        // Starts each case from nothing, which also removes the arguments file of the case before.
        // The fixture's tool paths stay valid because they are only recreated.
        fs::remove_all(casa);
        fs::remove_all(attrezzi);
        if (caso.cartella) creaDatiServer();
        if (caso.desktop) creaDockerDesktop();
        // This case needs its own script, which prints a good project name and then kills itself;
        // its `uscita` and `codice` are not used.
        if (std::string(caso.nome) == "ucciso")
            prova::scriviScript(docker, "printf 'taveloserver\\n'\nkill -9 $$\n");
        else
            creaDocker(caso.uscita, caso.codice);

        const auto rapporto = controlla(false);
        const auto& stato = rapporto.server;
        EXPECT_EQ(stato.progettiDocker, caso.progetti);
        EXPECT_EQ(stato.dockerRisponde, caso.risponde);
        // Follows the Desktop folder and not the client, which exists in each of these cases.
        EXPECT_EQ(stato.dockerInstallato, caso.desktop);
        EXPECT_EQ(stato.presente, caso.presente);
        if (std::string(caso.nome) != "ucciso") {
            // One argument per line: the format stays on a single line despite its space and
            // quotes, so it arrived as one argument. The socket is the one in the checked home.
            EXPECT_EQ(prova::leggiFile(attrezzi / "docker.argomenti"),
                      "--host\nunix://" + (casa / ".docker/run/docker.sock").string() +
                          "\nps\n-a\n--format\n{{.Label \"com.docker.compose.project\"}}\n");
        }

        const auto server = prova::delGruppo(rapporto, Gruppo::server);
        // Without a server nothing is listed, not even Docker Desktop when it is installed, as in
        // "righeSimili".
        if (!caso.presente) {
            EXPECT_TRUE(server.empty());
            continue;
        }
        // Stops before the indexing below; when Desktop is installed its item follows the
        // server's.
        ASSERT_EQ(server.size(), caso.desktop ? 2u : 1u);
        EXPECT_EQ(server[0].dettaglio, caso.progetti.empty() ? dettaglioCartella : dettaglioDocker);
        // A server known only from its Docker project has no path, and therefore a size of 0.
        EXPECT_EQ(server[0].percorso.has_value(), caso.cartella);
        if (!caso.cartella) {
            EXPECT_EQ(server[0].byte, 0);
        }
        if (caso.desktop) {
            EXPECT_EQ(server[1].id, "docker");
        }
    }
}

TEST_F(CercaServer, SenzaClientDockerNienteDomanda) {
    // No script is written, so on a real home the folder alone makes the server present, while
    // Docker counts as not answering.
    creaDatiServer();
    const auto rapporto = controlla(false);
    EXPECT_TRUE(rapporto.server.presente);
    EXPECT_FALSE(rapporto.server.dockerRisponde);
    EXPECT_TRUE(rapporto.server.progettiDocker.empty());
}

TEST_F(CercaServer, TrovaDockerPrendeIlPrimoEseguibile) {
    // Written without execute permission, unlike the files made by `scriviScript`.
    prova::scriviFile(attrezzi / "nonEseguibile", "#!/bin/sh\n");
    fs::create_directories(attrezzi / "cartella");
    // With all permissions on, the folder would pass a test of the execute bit alone, so it must
    // be refused for being a folder.
    fs::permissions(attrezzi / "cartella", fs::perms::all);
    fs::create_symlink(attrezzi / "manca", attrezzi / "rotto");
    prova::scriviScript(attrezzi / "primo", "exit 0\n");
    prova::scriviScript(attrezzi / "secondo", "exit 0\n");
    fs::create_symlink(attrezzi / "secondo", attrezzi / "collegamento");
    const auto percorso = [&](const char* nome) { return (attrezzi / nome).string(); };

    support::Strumenti candidati;
    // Five unusable candidates come first: missing, not executable, a folder, a broken link and an
    // empty path. The search must pass over each and stop at "primo".
    candidati.docker = {
        percorso("manca"), percorso("nonEseguibile"), percorso("cartella"), percorso("rotto"), "",
        percorso("primo"), percorso("secondo")};
    EXPECT_EQ(trovaDocker(candidati), percorso("primo"));
    candidati.docker = {percorso("nonEseguibile"), percorso("collegamento"), percorso("primo")};
    // A link to an executable is accepted, and the result is the link's own path, not that of
    // "secondo".
    EXPECT_EQ(trovaDocker(candidati), percorso("collegamento"));
    candidati.docker = {percorso("nonEseguibile"), percorso("cartella")};
    EXPECT_EQ(trovaDocker(candidati), std::nullopt);
    // An empty list gives the same result as a list without a usable candidate.
    candidati.docker = {};
    EXPECT_EQ(trovaDocker(candidati), std::nullopt);
}

TEST(SocketDocker, IndirizzoDelSocketNellaCasa) {
    EXPECT_EQ(socketDocker("/Users/anna"), "unix:///Users/anna/.docker/run/docker.sock");
    EXPECT_EQ(socketDocker("/tmp/casa con spazi"),
              "unix:///tmp/casa con spazi/.docker/run/docker.sock");
}

}  // namespace
}  // namespace inspection
