/*
 * Drives the uninstaller's server step with throwaway shell procedures and checks what reaches the
 * outcome lists, the log, the progress reports and the fake Docker client. A test first fills a
 * BancoServer with report, procedure and optional client, since the run takes everything from it,
 * then launches it through CORRI and reads the returned record. The procedure speaks by marker
 * lines: TAVELO_ERRORE and TAVELO_AVVISO decide the outcome together with the exit status, and
 * TAVELO_AVANZAMENTO names a page that is read for phase and fraction while the procedure runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <filesystem>

#include "tests/comune/cartella.h"
#include "tests/server/banco.h"
#include "uninstall/disinstallazione.h"

namespace prova {
namespace {
namespace fs = std::filesystem;
using uninstall::Disinstallazione;
using Lista = std::vector<std::string>;

constexpr const char* faseProcedura = "Disinstallo Tavelo Server…";

// Waits at most 10 s for the driver to report progress from the page.
constexpr const char* aspettaVisto =
    "i=0; while [ ! -e \"$VISTO\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n";

// Stays a macro because GTEST_SKIP returns from the function it is written in: in a helper it
// would end the helper and let the test go on with an empty result. It needs a variable named
// banco and expands to several statements, so it cannot be the body of a brace-less if or for. In
// a loop, a skip ends the whole test.
#define CORRI(corsa, ...)                                        \
    const auto corsa = banco.esegui(__VA_ARGS__);                \
    if (!corsa) GTEST_SKIP() << "no process namespaces allowed"; \
    static_assert(true)

// Absent and empty are different answers: "width:%" has both marks with nothing between them and
// gives an empty string, while a missing mark gives nullopt. Page reading leans on this, keeping
// an empty phase but replacing an absent one.
TEST(Estrai, IlTestoTraLaPrimaMarcaELaPrimaFineDopoDiLei) {
    struct Caso {
        const char *testo, *inizio, *fine;
        std::optional<std::string> atteso;
    } casi[] = {
        {"<h1>T</h1><p>Fase</p>", "</h1><p>", "</p>", "Fase"},
        {"<p>1</p><p>2</p>", "<p>", "</p>", "1"},
        {"</p>prima<p>dopo", "<p>", "</p>", std::nullopt},  // the end must follow the start
        {"width:%", "width:", "%", ""},
        {"WIDTH:50%", "width:", "%", std::nullopt},
        {"width:50", "width:", "%", std::nullopt},
        {"niente", "width:", "%", std::nullopt},
        {"", "<p>", "</p>", std::nullopt},
    };
    for (const auto& c : casi)
        EXPECT_EQ(Disinstallazione::estrai(c.testo, c.inizio, c.fine), c.atteso) << c.testo;
}

TEST(DisinstallaServer, NellaProvaSiScriveSoloUnaRiga) {
    BancoServer banco;
    banco.ambiente.prova = base::Casa::prova;
    banco.rapporto.server.progettiDocker = {"tavelo-server"};
    banco.dockerFinto();
    banco.procedura("echo x > \"$(dirname \"$0\")/eseguita\"\necho TAVELO_ERRORE=no\n");
    CORRI(corsa);
    EXPECT_EQ(corsa->righe("Tavelo Server: saltato nella prova").size(), 1u);
    // The skip line itself contains "Server: " after its first word, so this list is empty only
    // because righe matches from the start of a line.
    EXPECT_TRUE(corsa->righe("Server: ").empty());
    EXPECT_TRUE(corsa->righe("Progetto").empty());
    EXPECT_TRUE(corsa->esito.tolti.empty());
    // Chosen and skipped: the outcome says so with its reason.
    EXPECT_EQ(corsa->esito.nonTolti,
              Lista{"Tavelo Server: non tolto, perche' in una casa di prova il server non si "
                    "disinstalla."});
    EXPECT_FALSE(fs::exists(banco.tmp / "eseguita"));
    EXPECT_TRUE(banco.chiamateDocker().empty());
    for (const auto& c : corsa->avanzamento) EXPECT_NE(c.fase, faseProcedura);
}

// Docker Desktop goes only with the server: chosen alone it stays, and the outcome says so,
// only of a Docker Desktop the report showed.
TEST(DisinstallaServer, DockerDaSoloNonSiToglieEDettoPerche) {
    for (const bool nelRapporto : {true, false}) {
        BancoServer banco;
        if (nelRapporto)
            banco.rapporto.elementi.push_back({.id = "docker",
                                               .gruppo = records::Gruppo::server,
                                               .titolo = "Docker Desktop",
                                               .percorso = "/Applications/Docker.app"});
        banco.procedura("echo x > \"$(dirname \"$0\")/eseguita\"\n");
        CORRI(corsa, {"docker"});
        EXPECT_EQ(corsa->esito.tolti, Lista{});
        EXPECT_EQ(corsa->esito.nonTolti,
                  nelRapporto ? Lista{"Docker Desktop: non tolto, perche' si toglie solo insieme "
                                      "a Tavelo Server."}
                              : Lista{})
            << nelRapporto;
        EXPECT_FALSE(fs::exists(banco.tmp / "eseguita"));
    }
}

TEST(DisinstallaServer, IlVecchioProgettoDellAppVieneTolto) {
    BancoServer banco;
    // Both names are listed, but the old step acts on tavelo-server alone; the other is the
    // project the procedure takes down. In the fake, $1 and $2 are --host and its address, so the
    // subcommand is $3. Compose fails with 3, and the volume removal is still tried after it.
    banco.rapporto.server.progettiDocker = {"taveloserver", "tavelo-server"};
    // 500 two-byte characters and an end mark: the log keeps the last 400 characters.
    banco.dockerFinto(
        "if [ \"$3\" = compose ]; then i=0; while [ $i -lt 500 ]; do printf 'è'; i=$((i+1)); done;"
        " printf 'FINE'; exit 3; fi\necho volume assente; exit 1");
    banco.procedura("echo TAVELO_AVVISO=ok\n");
    CORRI(corsa);

    const std::string host = "unix://" + (banco.ambiente.casa / ".docker/run/docker.sock").string();
    const std::vector<Lista> attese = {
        {"--host", host, "compose", "-p", "tavelo-server", "down", "--volumes", "--remove-orphans"},
        {"--host", host, "volume", "rm", "tavelo-server-ollama"}};
    EXPECT_EQ(banco.chiamateDocker(), attese);

    // The output is 500 letters plus the 4 of the end mark, 504 characters, so the last 400 are
    // 396 letters and the mark. A limit of 400 bytes would leave 198 letters: this fixes the unit
    // too.
    std::string coda;
    for (int i = 0; i < 396; ++i) coda += "è";
    EXPECT_EQ(corsa->righe("Progetto "),
              Lista{"Progetto tavelo-server: codice 3 " + coda + "FINE"});
    EXPECT_TRUE(corsa->righe("Progetto tavelo-server: codice 3 volume").empty());
    EXPECT_EQ(corsa->esito.tolti, Lista{"ok"});  // the procedure's server went
    // The old project did not: Docker refused to take it down.
    EXPECT_EQ(corsa->esito.nonTolti,
              Lista{"Il vecchio Tavelo Server dell'app e' rimasto in Docker: Docker non l'ha "
                    "fermato (codice 3). Avvia Docker e ripeti la disinstallazione."});

    // Keeps the phases that name the server; these must carry a fraction, as it is dereferenced.
    // The old step comes first, at 0.42, so the bar does not go back when the procedure starts.
    std::vector<std::pair<std::string, double>> fasi;
    for (const auto& c : corsa->avanzamento)
        if (c.fase.find("Tavelo Server") != std::string::npos)
            fasi.emplace_back(c.fase, *c.frazione);
    const std::vector<std::pair<std::string, double>> attese2 = {
        {"Fermo il vecchio Tavelo Server dell'app…", 0.42}, {faseProcedura, 0.45}};
    EXPECT_EQ(fasi, attese2);
}

TEST(DisinstallaServer, IlVecchioProgettoFermatoNonLasciaRighe) {
    BancoServer banco;
    banco.rapporto.server.progettiDocker = {"tavelo-server"};
    banco.dockerFinto("exit 0");
    banco.procedura("echo TAVELO_AVVISO=ok\n");
    CORRI(corsa);
    EXPECT_EQ(corsa->esito.tolti, Lista{"ok"});
    EXPECT_EQ(corsa->esito.nonTolti, Lista{});
}

TEST(DisinstallaServer, SenzaClientOSenzaIlProgettoIlVecchioPassoNonCE) {
    // The project name is matched whole and with its case: "tavelo-server-prova" just begins with
    // it and "Tavelo-Server" differs in capitals, so neither may lead to a compose down. The last
    // row has the right name but no client.
    struct Caso {
        Lista progetti;
        bool docker;
    } casi[] = {
        {{"taveloserver"}, true},
        {{"tavelo-server-prova", "Tavelo-Server"}, true},
        {{"tavelo-server"}, false},
    };
    for (const auto& c : casi) {
        BancoServer banco;
        banco.rapporto.server.progettiDocker = c.progetti;
        if (c.docker) banco.dockerFinto();
        banco.procedura("echo TAVELO_AVVISO=\n");
        CORRI(corsa);
        EXPECT_TRUE(banco.chiamateDocker().empty()) << c.progetti[0];
        EXPECT_TRUE(corsa->righe("Progetto").empty());
        for (const auto& ch : corsa->avanzamento)
            EXPECT_EQ(ch.fase.find("vecchio"), std::string::npos);
        EXPECT_EQ(corsa->esito.tolti, Lista{"Tavelo Server"});
        // The old project listed and no Docker to take it down: it is still there.
        const bool rimasto = c.progetti == Lista{"tavelo-server"};
        EXPECT_EQ(corsa->esito.nonTolti,
                  rimasto ? Lista{"Il vecchio Tavelo Server dell'app e' rimasto in Docker: non "
                                  "ho trovato Docker per fermarlo. Avvia Docker e ripeti la "
                                  "disinstallazione."}
                          : Lista{});
    }
}

TEST(DisinstallaServer, SenzaProceduraNelPacchettoNonParteNulla) {
    BancoServer banco;
    // A folder with a script's name does exist, so a bare existence check would accept it and try
    // to run it.
    fs::create_directories(banco.tmp / "cartella.sh");
    const std::optional<fs::path> script[] = {
        banco.tmp / "manca.sh", banco.tmp / "cartella.sh",
        std::nullopt,  // the bundle's resource, absent beside the test program
    };
    for (const auto& s : script) {
        banco.strumenti.scriptServer = s;
        CORRI(corsa);
        EXPECT_EQ(corsa->esito.nonTolti,
                  Lista{"Tavelo Server: manca la procedura di disinstallazione nel pacchetto."});
        EXPECT_TRUE(corsa->esito.tolti.empty());
        EXPECT_TRUE(corsa->righe("Server: ").empty());
        for (const auto& c : corsa->avanzamento) EXPECT_NE(c.fase, faseProcedura);
    }
}

TEST(DisinstallaServer, UnaProceduraIllegibileNonParte) {
    BancoServer banco;
    // Were it run, this notice would appear in tolti. Unlike a missing procedure, the file passes
    // for present, so the driver gets as far as launching it and the message is about the start.
    banco.procedura("echo TAVELO_AVVISO=non dovrebbe\n");
    if (geteuid() == 0) {
        // Read by the unprivileged user the run switches to: the folders open, the file not.
        fs::permissions(banco.tmp.percorso(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        banco.comeNessuno = true;
    }
    fs::permissions(banco.tmp / "procedura.sh", fs::perms::owner_write);
    CORRI(corsa);
    ASSERT_FALSE(corsa->esito.nonTolti.empty());
    EXPECT_EQ(corsa->esito.nonTolti[0], "Tavelo Server: la procedura non e' partita.");
    // The unprivileged user cannot write the log into the home, and the outcome says so.
    EXPECT_EQ(corsa->esito.nonTolti.size(), banco.comeNessuno ? 2u : 1u);
    EXPECT_TRUE(corsa->esito.tolti.empty());
    EXPECT_TRUE(corsa->righe("Server: ").empty());
}

TEST(DisinstallaServer, LaProceduraRiceveLAmbienteEUnSoloArgomento) {
    BancoServer banco;
    // ${VAR-text} without a colon falls back just when the variable is unset, so an empty value
    // would show as empty. $# is 0 because the script path is sh's own argument and nothing
    // follows it. The last line checks that standard error ends in the same log.
    banco.procedura(
        "echo \"IN_APP=$TAVELO_SERVER_IN_APP\"\n"
        "echo \"SCELTA=$TAVELO_SERVER_SCELTA\"\n"
        "echo \"DOCKER=${TAVELO_DISINSTALLA_DOCKER-non impostata}\"\n"
        "echo \"ALTRA=$ALTRA\"\n"
        "echo \"ARGOMENTI=$# $0\"\n"
        "echo \"CARTELLA=$(pwd)\"\n"
        "echo sullo-standard-error >&2\n");
    // ereditata is the value already in the driver's environment, none meaning unset. Choosing
    // docker sets the variable to 1 even over an inherited "0"; not choosing it leaves the
    // variable as it was, set or unset.
    struct Caso {
        Lista elementi;
        std::optional<std::string> ereditata;
        std::string docker;
    } casi[] = {
        {{"server", "docker"}, std::nullopt, "DOCKER=1"},
        {{"server", "docker"}, "0", "DOCKER=1"},
        {{"server"}, "ereditata", "DOCKER=ereditata"},
        {{"server"}, std::nullopt, "DOCKER=non impostata"},
    };
    for (const auto& c : casi) {
        CORRI(corsa, c.elementi,
              {{"TAVELO_DISINSTALLA_DOCKER", c.ereditata},
               {"TAVELO_SERVER_SCELTA", "altro"},
               {"ALTRA", "valore"}});
        const Lista attese = {"Server: IN_APP=1",
                              "Server: SCELTA=Disinstalla Tavelo Server",
                              "Server: " + c.docker,
                              "Server: ALTRA=valore",
                              "Server: ARGOMENTI=0 " + (banco.tmp / "procedura.sh").string(),
                              "Server: CARTELLA=" + fs::current_path().string(),
                              "Server: sullo-standard-error"};
        EXPECT_EQ(corsa->righe("Server: "), attese) << c.docker;
    }
}

// A procedure that ends well removed the server, a notice or not; one that failed (a status
// other than 0, or a signal: stopped half way) did not, whatever it printed before.
TEST(DisinstallaServer, LoStatoDellaProceduraDecideSenzaRigaDiErrore) {
    // Expected text when no error marker explains the failure. For a procedure killed by a signal
    // the code is the bare signal number: SIGKILL gives 9, not the 137 (128 + 9) a shell would
    // report.
    const auto fallita = [](int codice) {
        return "Tavelo Server: la procedura di disinstallazione non e' finita bene (codice " +
               std::to_string(codice) +
               "). Controlla in Docker e in Libreria › Application Support se c'e' ancora, poi "
               "ripeti la disinstallazione.";
    };
    // A TAVELO_ERRORE line wins over the status: exit 0 and exit 3 give the same text. A notice
    // counts just after exit 0; followed by exit 1 or a signal it is dropped.
    struct Caso {
        std::string fine;
        Lista tolti, nonTolti;
    } casi[] = {
        {"exit 0", {"Tavelo Server"}, {}},
        {"true", {"Tavelo Server"}, {}},
        {"echo TAVELO_AVVISO=Fatto: server tolto\nexit 0", {"server tolto"}, {}},
        {"exit 7", {}, {fallita(7)}},
        {"echo TAVELO_AVVISO=Fatto: server tolto\nexit 1", {}, {fallita(1)}},
        {"kill -KILL $$", {}, {fallita(SIGKILL)}},
        {"echo TAVELO_AVVISO=Fatto: tolto\nkill -TERM $$", {}, {fallita(SIGTERM)}},
        {"echo TAVELO_ERRORE=Docker non risponde\nexit 0",
         {},
         {"Tavelo Server: Docker non risponde"}},
        {"echo TAVELO_ERRORE=Docker non risponde\nexit 3",
         {},
         {"Tavelo Server: Docker non risponde"}},
    };
    for (const auto& c : casi) {
        BancoServer banco;
        // The leading echo gives each case at least one log line, which front() below needs: on an
        // empty list it is undefined behaviour.
        banco.procedura("echo 'Fermo i servizi di Tavelo Server…'\n" + c.fine + "\n");
        CORRI(corsa);
        EXPECT_EQ(corsa->esito.tolti, c.tolti) << c.fine;
        EXPECT_EQ(corsa->esito.nonTolti, c.nonTolti) << c.fine;
        EXPECT_EQ(corsa->righe("Server: ").front(), "Server: Fermo i servizi di Tavelo Server…");
    }
}

TEST(DisinstallaServer, IlPrimoErroreOLUltimoAvvisoDecidono) {
    // An error is kept as written, spaces included. A notice is trimmed and loses what precedes
    // its first colon and space: "a: b: c" gives "b: c". A bare final colon is dropped, so
    // "tolto:" gives "tolto", while "fatto: " followed by blanks has nothing after the separator
    // and falls back to the plain name. Markers count just at the start of a line and in capitals.
    // The byte 0xff is not valid UTF-8 and becomes U+FFFD.
    struct Caso {
        std::string uscita;
        Lista tolti, nonTolti;
    } casi[] = {
        {"TAVELO_ERRORE=primo\nTAVELO_AVVISO=Fatto: tolto\n", {}, {"Tavelo Server: primo"}},
        {"TAVELO_ERRORE=uno\nTAVELO_ERRORE=due\n", {}, {"Tavelo Server: uno"}},
        {"TAVELO_ERRORE=  con spazi \n", {}, {"Tavelo Server:   con spazi "}},
        {"TAVELO_AVVISO=primo\nTAVELO_AVVISO=secondo\nTAVELO_AVVISO=terzo\n", {"terzo"}, {}},
        {"TAVELO_AVVISO=Fatto:  Server tolto \t\n", {"Server tolto"}, {}},
        {"TAVELO_AVVISO= \tServer tolto  \n", {"Server tolto"}, {}},
        {"TAVELO_AVVISO=a: b: c\n", {"b: c"}, {}},
        {"TAVELO_AVVISO=tolto:\n", {"tolto"}, {}},
        {"TAVELO_AVVISO=\n", {"Tavelo Server"}, {}},
        {"TAVELO_AVVISO=:\n", {"Tavelo Server"}, {}},
        {"TAVELO_AVVISO=fatto: \t \n", {"Tavelo Server"}, {}},
        // A notice is optional: a procedure that ends well without one removed the server.
        {"niente da dire\n", {"Tavelo Server"}, {}},
        {" TAVELO_ERRORE=non all'inizio\ntavelo_errore=minuscolo\n", {"Tavelo Server"}, {}},
        // Only a lone line feed ends a line: after a carriage return it stays inside.
        {"TAVELO_ERRORE=a\r\nTAVELO_AVVISO=b\n", {}, {"Tavelo Server: a\r\nTAVELO_AVVISO=b"}},
        {"TAVELO_ERRORE=\xff rotto\n", {}, {"Tavelo Server: \xEF\xBF\xBD rotto"}},
    };
    for (const auto& c : casi) {
        BancoServer banco;
        scriviFile(banco.tmp / "uscita", c.uscita);
        banco.procedura("cat \"$(dirname \"$0\")/uscita\"\n");
        CORRI(corsa);
        EXPECT_EQ(corsa->esito.tolti, c.tolti) << c.uscita;
        EXPECT_EQ(corsa->esito.nonTolti, c.nonTolti) << c.uscita;
    }
}

TEST(DisinstallaServer, OgniRigaNonVuotaVaNelRegistroInOrdine) {
    BancoServer banco;
    // The line feed right after "due\r" does not end the line, the next one does, so both
    // characters are logged, escaped, as part of it. "tre" has no line feed and is still logged
    // when the output ends.
    scriviFile(banco.tmp / "uscita", "uno\n\n\ndue\r\n\ntre");
    banco.procedura("cat \"$(dirname \"$0\")/uscita\"\n");
    CORRI(corsa);
    EXPECT_EQ(corsa->righe("Server: "), (Lista{"Server: uno", "Server: due\\r\\n", "Server: tre"}));
}

TEST(DisinstallaServer, UnaRigaArrivataInDuePezziResta) {
    BancoServer banco;
    // The pauses make the pieces arrive in separate reads. \303 and \251 are the two UTF-8 bytes
    // of é: decoding each read on its own would spoil them, so bytes must be gathered into a line
    // before they are decoded or matched.
    banco.procedura(
        "printf 'TAVELO_ERR'; sleep 0.3; printf 'ORE=spezzato in due\\n'\n"
        "printf 'TAVELO_AVVISO=ok: perch\\303'; sleep 0.3; printf '\\251\\n'\n");
    CORRI(corsa);
    EXPECT_EQ(corsa->esito.nonTolti, Lista{"Tavelo Server: spezzato in due"});
    EXPECT_EQ(corsa->righe("Server: "),
              (Lista{"Server: TAVELO_ERRORE=spezzato in due", "Server: TAVELO_AVVISO=ok: perché"}));
}

TEST(DisinstallaServer, LUscitaRimastaNelTuboContaAncora) {
    // A background child inherits the procedure's standard output, so the pipe stays open after sh
    // has exited. The driver's wait must outlast 0.8 s, or the first case loses its late error and
    // reports a success.
    struct Caso {
        const char* corpo;
        Lista tolti, nonTolti;
    } casi[] = {
        // An error printed by a child after the procedure itself has ended.
        {"(sleep 0.8; echo 'TAVELO_ERRORE=detto dopo la fine') &\necho 'TAVELO_AVVISO=ok: bene'\n",
         {},
         {"Tavelo Server: detto dopo la fine"}},
        {"printf 'TAVELO_ERRORE=senza a capo'\n", {}, {"Tavelo Server: senza a capo"}},
        // A child that holds the pipe open long after: the output is waited for a bounded time.
        {"sleep 60 &\necho 'TAVELO_AVVISO=ok: finito'\n", {"finito"}, {}},
    };
    for (const auto& c : casi) {
        BancoServer banco;
        banco.procedura(c.corpo);
        CORRI(corsa);
        EXPECT_EQ(corsa->esito.tolti, c.tolti) << c.corpo;
        EXPECT_EQ(corsa->esito.nonTolti, c.nonTolti) << c.corpo;
    }
}

TEST(DisinstallaServer, TantaUscitaSenzaACapoODiMoltissimeRighe) {
    {
        BancoServer banco;
        // 3145728 bytes are 3 MiB with no line feed. The first 1048576 are kept and the rest is
        // dropped, yet reading must go on to the line feed, or the marker after it would be
        // missed.
        banco.procedura(
            "head -c 3145728 /dev/zero | tr '\\000' x\nprintf '\\nTAVELO_ERRORE=dopo il "
            "fiume\\n'\n");
        CORRI(corsa);
        EXPECT_EQ(corsa->esito.nonTolti, Lista{"Tavelo Server: dopo il fiume"});
        const auto righe = corsa->righe("Server: ");
        ASSERT_EQ(righe.size(), 2u);
        EXPECT_EQ(righe[0], "Server: " + std::string(std::size_t{1} << 20, 'x'));  // kept bounded
    }
    {
        BancoServer banco;
        // At 14 bytes each, 200000 lines are 2800000 bytes, more than the 1 MiB above: the bound
        // is on a single line, not on the whole output.
        banco.procedura(
            "yes 'riga di prova' | head -n 200000\necho 'TAVELO_AVVISO=ok: tante righe'\n");
        CORRI(corsa);
        EXPECT_EQ(corsa->righe("Server: riga di prova").size(), 200000u);
        EXPECT_EQ(corsa->esito.tolti, Lista{"tante righe"});
    }
}

// A procedure that announces `pagina.html` beside itself, whose content is `pagina`.
void proceduraConPagina(const BancoServer& banco, std::string_view pagina) {
    scriviFile(banco.tmp / "pagina.html", pagina);
    // The wait keeps the procedure alive after the announcement; without it the script could end
    // before the page had been read even once.
    banco.procedura(std::string("echo \"TAVELO_AVANZAMENTO=$(dirname \"$0\")/pagina.html\"\n") +
                    aspettaVisto);
}

TEST(DisinstallaServer, LaPaginaDaFaseEFrazione) {
    // A percentage p of the page lands in the driver's bar at p * 0.28 / 100 + 0.45: 20 gives
    // 0.506, 50 gives 0.59, 100 would give 0.73.
    const double da20 = (20 * 0.28) / 100 + 0.45;
    // Phase and fraction are read apart, so one can fail without the other: the h2 title loses the
    // phase but keeps the width. The number must fill the space between the marks exactly; blanks,
    // letters, nan and the overflowing 1e400 leave 0.45.
    struct Caso {
        std::string pagina;
        std::string fase;
        double frazione;
    } casi[] = {
        {"<h1>Tavelo</h1><p>Copio il database…</p><div style=\"width:50%\"></div>",
         "Copio il database…", 0.59},
        {"<h1>T</h1><p>Fase</p><div style=\"width:12.5%\">", "Fase", (12.5 * 0.28) / 100 + 0.45},
        {"<h1>T</h1><p>Fase</p><div style=\"width: 50%\">", "Fase", 0.45},
        {"<h1>T</h1><p>Fase</p><div style=\"width:50 %\">", "Fase", 0.45},
        {"<h1>T</h1><p>Fase</p><div style=\"width:abc%\">", "Fase", 0.45},
        {"<h1>T</h1><p>Fase</p><div style=\"width:nan%\">", "Fase", 0.45},
        {"<h1>T</h1><p>Fase</p><div style=\"width:1e400%\">", "Fase", 0.45},
        {"<h1>T</h1><p>Fase</p><div style=\"width:50\">", "Fase", 0.45},
        {"<h1>T</h1><p>Fase</p>", "Fase", 0.45},
        {"<h1>T</h1><p></p><div style=\"width:20%\">", "", da20},
        {"<h2>T</h2><p>Fase</p><div style=\"width:20%\">", faseProcedura, da20},
        {"<h1>T</h1><p>Fase senza fine <div style=\"width:20%\">", faseProcedura, da20},
        {"", faseProcedura, 0.45},
    };
    for (const auto& c : casi) {
        BancoServer banco;
        proceduraConPagina(banco, c.pagina);
        CORRI(corsa);
        const auto chiamate = corsa->dallaPagina();
        // Without this, a run with no reports would pass, as the loop below would check nothing.
        ASSERT_FALSE(chiamate.empty()) << c.pagina;
        for (const auto& ch : chiamate) {
            EXPECT_EQ(ch.fase, c.fase) << c.pagina;
            ASSERT_TRUE(ch.frazione);  // a NaN would come back as none
            EXPECT_DOUBLE_EQ(*ch.frazione, c.frazione) << c.pagina;
        }
    }
}

TEST(DisinstallaServer, UnaPaginaGrandeSiLeggeSoloInTesta) {
    const std::size_t mib = std::size_t{1} << 20;
    const std::string testa = "<h1>T</h1><p>In testa</p><div style=\"width:50%\">";
    // In the second page the head starts at 2 MiB, past the 1 MiB bound, and is not seen. In the
    // third the filler brings the text to 1048575 bytes, so the bound keeps the first byte of è
    // and cuts the second.
    struct Caso {
        std::string pagina;
        std::string fase;
        double frazione;
    } casi[] = {
        {testa + std::string(3 * mib, 'x'), "In testa", 0.59},
        {std::string(2 * mib, 'x') + testa, faseProcedura, 0.45},
        // The bound falls inside a two-byte character: the page is still read.
        {testa + std::string(mib - testa.size() - 1, 'x') + "è" + std::string(100, 'x'), "In testa",
         0.59},
    };
    for (const auto& c : casi) {
        BancoServer banco;
        proceduraConPagina(banco, c.pagina);
        CORRI(corsa);
        const auto chiamate = corsa->dallaPagina();
        ASSERT_FALSE(chiamate.empty());
        for (const auto& ch : chiamate) {
            EXPECT_EQ(ch.fase, c.fase);
            ASSERT_TRUE(ch.frazione);  // a NaN would come back as none
            EXPECT_DOUBLE_EQ(*ch.frazione, c.frazione);
        }
    }
}

TEST(DisinstallaServer, UnaPaginaCheNonSiLeggeNonDaProgresso) {
    const std::string buona = "<h1>T</h1><p>Buona</p><div style=\"width:50%\">";
    // Each way the page is unusable for a while; then it becomes the good page.
    struct Caso {
        const char* nome;
        std::string prima;
    } casi[] = {
        {"mancante", ""},
        {"cartella", "mkdir \"$p\"\n"},
        {"non UTF-8", "printf '<h1>T</h1><p>Cattiva \\377</p> width:10%%' > \"$p\"\n"},
        {"FIFO", "mkfifo \"$p\"\n"},
        {"annunciata tardi", "sleep 1.2\n"},
    };
    for (const auto& c : casi) {
        BancoServer banco;
        scriviFile(banco.tmp / "buona.html", buona);
        const bool tardi = std::string_view(c.nome) == "annunciata tardi";
        // The order is the point: make the page unusable, announce it, leave 1.2 s in which it may
        // be looked at, then put the good page there. rm -rf comes first because cp would write
        // into a folder or FIFO still standing in its place. In the late case the good page is
        // ready before the announcement.
        banco.procedura(std::string("p=\"$(dirname \"$0\")/pagina.html\"\n") + c.prima +
                        (tardi ? "" : "echo \"TAVELO_AVANZAMENTO=$p\"\nsleep 1.2\n") +
                        "rm -rf \"$p\"; cp \"$(dirname \"$0\")/buona.html\" \"$p\"\n" +
                        (tardi ? "echo \"TAVELO_AVANZAMENTO=$p\"\n" : "") + aspettaVisto);
        CORRI(corsa);
        const auto chiamate = corsa->dallaPagina();
        ASSERT_FALSE(chiamate.empty()) << c.nome;
        // One report from a bad page is enough to fail: the non UTF-8 one holds the phase
        // "Cattiva". The FIFO has no writer, so a plain blocking open would hang.
        for (const auto& ch : chiamate) {
            EXPECT_EQ(ch.fase, "Buona") << c.nome;
            ASSERT_TRUE(ch.frazione);  // a NaN would come back as none
            EXPECT_DOUBLE_EQ(*ch.frazione, 0.59) << c.nome;
        }
    }
}

TEST(DisinstallaServer, LUltimaPaginaAnnunciataVince) {
    BancoServer banco;
    scriviFile(banco.tmp / "a.html", "<h1>T</h1><p>A</p>");
    scriviFile(banco.tmp / "b.html", "<h1>T</h1><p>B</p>");
    // Both announcements are printed back to back, before the wait, so keeping the first page
    // instead of the second would show A.
    banco.procedura(std::string("d=\"$(dirname \"$0\")\"\necho \"TAVELO_AVANZAMENTO=$d/a.html\"\n"
                                "echo \"TAVELO_AVANZAMENTO=$d/b.html\"\n") +
                    aspettaVisto);
    CORRI(corsa);
    const auto chiamate = corsa->dallaPagina();
    ASSERT_FALSE(chiamate.empty());
    for (const auto& ch : chiamate) EXPECT_EQ(ch.fase, "B");
    EXPECT_EQ(corsa->righe("Server: TAVELO_AVANZAMENTO=").size(), 2u);  // markers are logged too
}

TEST(DisinstallaServer, PrimaDellAnnuncioNonSiRiportaNulla) {
    BancoServer banco;
    // The pause gives the driver time to report; with no page announced, nothing may count as
    // coming from one.
    banco.procedura("sleep 1.2\necho TAVELO_AVVISO=ok\n");
    CORRI(corsa);
    EXPECT_TRUE(corsa->dallaPagina().empty());
}

}  // namespace
}  // namespace prova
