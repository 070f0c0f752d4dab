// What the inspection driver builds itself: the server and Docker Desktop items, the Docker
// warning, the order of the phases.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

#include "inspection/controllo.h"
#include "platform/dimensioni.h"
#include "platform/posto.h"
#include "records/json.h"
#include "support/file.h"
#include "tests/comune/cartella.h"

namespace inspection {
namespace {
namespace fs = std::filesystem;
using records::Gruppo;

const char* const avviso =
    "Docker non risponde: avvialo prima di disinstallare, altrimenti i servizi di Tavelo Server "
    "restano in Docker.";
const char* const avvisoPortachiavi =
    "Il Portachiavi non risponde: le voci di Tavelo che contiene non sono elencate e la "
    "disinstallazione non le toglie.";

class ControlloServer : public ::testing::Test {
  protected:
    // A home outside test mode whose tools are fakes in the temporary folder, with no session
    // bus: the keychain is never heard, wherever the tests run.
    records::Rapporto controlla(bool cartellaDati, bool desktop, const char* docker) {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("XDG_RUNTIME_DIR");
        const fs::path casa = tmp / "casa";
        fs::create_directories(casa);
        if (cartellaDati)
            prova::scriviFile(casa / "Library/Application Support/Tavelo Server/db.sqlite", "dati");
        support::Strumenti strumenti;
        strumenti.mdfind = (tmp / "manca").string();
        strumenti.profiles = (tmp / "manca").string();
        strumenti.dockerDesktop = (tmp / (desktop ? "Docker.app" : "manca")).string();
        if (desktop) fs::create_directories(tmp / "Docker.app");
        strumenti.docker = {(tmp / "docker").string()};
        if (docker) prova::scriviScript(tmp / "docker", docker);
        Controllo controllo(base::Ambiente{casa, {casa / "Applications"}, base::Casa::reale},
                            LeggiPortachiavi::no, strumenti);
        return controllo.esegui([](const std::string&, std::optional<double>) {});
    }

    static std::vector<std::string> id(const records::Rapporto& r) {
        std::vector<std::string> ids;
        for (const auto& e : r.elementi) ids.push_back(e.id);
        return ids;
    }

    prova::CartellaTemporanea tmp;
};

TEST_F(ControlloServer, LAvvisoSuDockerVieneSoloQuandoUnDockerCeMaNonRisponde) {
    const char* nonRisponde = "echo 'Cannot connect to the Docker daemon' >&2; exit 1\n";
    const char* risponde = "echo taveloserver; exit 0\n";
    struct Caso {
        const char* nome;
        bool cartella, desktop;
        const char* docker;
        std::vector<std::string> elementi;
        bool avviso;
    } casi[] = {
        {"Desktop spento", true, true, nonRisponde, {"server", "docker"}, true},
        {"solo il client, spento", true, false, nonRisponde, {"server"}, true},
        {"nessun Docker", true, false, nullptr, {"server"}, false},
        {"Docker risponde", true, true, risponde, {"server", "docker"}, false},
        {"nessun server", false, true, nonRisponde, {}, false},
    };
    for (const auto& c : casi) {
        const auto r = controlla(c.cartella, c.desktop, c.docker);
        EXPECT_EQ(id(r), c.elementi) << c.nome;
        std::vector<std::string> avvisi;
        if (c.avviso) avvisi.push_back(avviso);
        avvisi.push_back(avvisoPortachiavi);
        EXPECT_EQ(r.avvisi, avvisi) << c.nome;
        fs::remove_all(tmp.percorso());
        fs::create_directories(tmp.percorso());
    }
}

TEST_F(ControlloServer, IlServerTrovatoSoloInDockerNonHaPercorso) {
    const auto r = controlla(false, false, "printf 'altro\\ntavelo-server\\n'\n");
    ASSERT_EQ(id(r), std::vector<std::string>{"server"});
    const auto& server = r.elementi[0];
    EXPECT_EQ(server.gruppo, Gruppo::server);
    EXPECT_EQ(server.titolo, "Tavelo Server su questo Mac");
    EXPECT_FALSE(server.percorso);
    EXPECT_EQ(server.byte, 0);
    EXPECT_TRUE(server.selezionato);
    EXPECT_EQ(
        server.dettaglio,
        "Servizi Docker, database e cartella dati. Prima viene copiato il database in Documenti, "
        "poi i servizi si tolgono da Docker con i loro volumi e la cartella va nel Cestino.");
}

TEST_F(ControlloServer, LaCartellaDatiDaPercorsoPesoEDettaglio) {
    const auto r = controlla(true, true, "exit 1\n");
    ASSERT_EQ(id(r), (std::vector<std::string>{"server", "docker"}));
    EXPECT_EQ(r.elementi[0].percorso,
              (tmp / "casa/Library/Application Support/Tavelo Server").string());
    EXPECT_GT(r.elementi[0].byte, 0);
    EXPECT_EQ(r.elementi[0].dettaglio,
              "Cartella dati del server. Prima viene copiato il database in Documenti, poi la "
              "cartella va nel Cestino.");
    const auto& docker = r.elementi[1];
    EXPECT_EQ(docker.titolo, "Docker Desktop");
    EXPECT_EQ(docker.percorso, "/Applications/Docker.app");
    EXPECT_FALSE(docker.selezionato);
    EXPECT_EQ(r.spazioCopia, 0) << "the server is not local data";
}

TEST(Controllo, UnaCasaDiProvaVuotaRiportaTutteLeFasiInOrdine) {
    prova::CartellaTemporanea tmp;
    Controllo controllo(base::Ambiente{tmp.percorso(), {tmp / "Applications"}, base::Casa::prova},
                        LeggiPortachiavi::si);
    std::vector<std::pair<std::string, std::optional<double>>> fasi;
    const auto r = controllo.esegui([&](const std::string& fase, std::optional<double> frazione) {
        fasi.emplace_back(fase, frazione);
    });
    const std::vector<std::pair<std::string, std::optional<double>>> attese{
        {"Cerco le app di Tavelo…", 0.05},
        {"Cerco i dati di Tavelo nella Libreria…", 0.2},
        {"Controllo Tavelo Server…", 0.4},
        {"Cerco i profili Contatti e Calendario…", 0.5},
        {"Cerco le voci di Tavelo nel Portachiavi…", 0.6},
        {"Leggo le modifiche non ancora inviate al server…", 0.7},
        {"Controllo completato.", 1.0},
    };
    EXPECT_EQ(fasi, attese);
    EXPECT_TRUE(r.elementi.empty());
    EXPECT_TRUE(r.vociPortachiavi.empty());
}

// The check records what each item's path names, reached as the uninstall reaches it: in a
// test home a Library that is a link inside the home counts, one out of it never.
TEST(Controllo, RegistraLIdentitaDiOgniElementoVisto) {
    prova::CartellaTemporanea tmp;
    const fs::path casa = tmp / "casa";
    prova::scriviFile(casa / "Dischi/Library/Caches/com.kelvart.tavelo/Cache.db", "x");
    prova::scriviFile(casa / "Dischi/Library/Containers/com.kelvart.tavelo/Data/f", "x");
    fs::create_directory_symlink(casa / "Dischi/Library", casa / "Library");
    Controllo controllo(base::Ambiente{casa, {casa / "Applications"}, base::Casa::prova},
                        LeggiPortachiavi::no);
    const auto r = controllo.esegui([](const std::string&, std::optional<double>) {});
    std::size_t conPercorso = 0;
    for (const auto& e : r.elementi) {
        if (!e.percorso) continue;
        ++conPercorso;
        const auto vista = controllo.identita.find(*e.percorso);
        ASSERT_NE(vista, controllo.identita.end()) << *e.percorso;
        const auto ora =
            piattaforma::identitaVista(*e.percorso, casa, piattaforma::Collegamenti::dentroCasa);
        ASSERT_TRUE(ora) << *e.percorso;
        EXPECT_TRUE(piattaforma::stessaVoce(vista->second, *ora)) << *e.percorso;
    }
    EXPECT_GE(conPercorso, 2u);
    // The report's JSON is not changed by it.
    const nlohmann::json rapporto = r;
    for (const auto& e : rapporto["elementi"])
        EXPECT_EQ(e.size(), e.contains("percorso") ? 7u : 6u) << e.dump();

    // The same Library out of the home: nothing of it is recorded.
    const fs::path altra = tmp / "altra";
    fs::create_directories(altra);
    fs::create_directory_symlink(casa / "Dischi/Library", altra / "Library");
    Controllo fuori(base::Ambiente{altra, {altra / "Applications"}, base::Casa::prova},
                    LeggiPortachiavi::no);
    std::ignore = fuori.esegui([](const std::string&, std::optional<double>) {});
    EXPECT_TRUE(fuori.identita.empty());
}

// The identity is recorded when the item is found, before the slow phases: a Library link
// turned to another Library while the sizes or the queues are read leaves the recorded
// identity that of the entry found, so that the uninstall leaves the other one alone.
TEST(Controllo, LIdentitaSiRegistraQuandoLElementoSiTrova) {
    for (const char* fase :
         {"Controllo Tavelo Server…", "Leggo le modifiche non ancora inviate al server…"}) {
        prova::CartellaTemporanea tmp;
        const fs::path casa = tmp / "casa";
        const fs::path voce = casa / "Library/Caches/com.kelvart.tavelo";
        prova::scriviFile(casa / "Vera/Caches/com.kelvart.tavelo/Cache.db", "x");
        prova::scriviFile(casa / "Altra/Caches/com.kelvart.tavelo/Cache.db", "y");
        fs::create_directory_symlink(casa / "Vera", casa / "Library");
        const auto vera =
            piattaforma::identitaVista(voce, casa, piattaforma::Collegamenti::dentroCasa);
        ASSERT_TRUE(vera);
        Controllo controllo(base::Ambiente{casa, {casa / "Applications"}, base::Casa::prova},
                            LeggiPortachiavi::no);
        std::ignore = controllo.esegui([&](const std::string& ora, std::optional<double>) {
            if (ora != fase) return;
            fs::remove(casa / "Library");
            fs::create_directory_symlink(casa / "Altra", casa / "Library");
        });
        const auto vista = controllo.identita.find(voce.string());
        ASSERT_NE(vista, controllo.identita.end()) << fase;
        EXPECT_TRUE(piattaforma::stessaVoce(vista->second, *vera)) << fase;
    }
}

std::size_t threadDelProcesso() {
    const fs::directory_iterator inizio("/proc/self/task");
    return static_cast<std::size_t>(std::distance(fs::begin(inizio), fs::end(inizio)));
}

// A joined thread may still be listed for a moment while the kernel finishes its exit; one the
// check left running stays listed, so a few seconds tell the two apart.
std::size_t threadDopoLUscitaDeiFiniti(std::size_t alPiu) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t ora = threadDelProcesso();
    while (ora > alPiu && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ora = threadDelProcesso();
    }
    return ora;
}

// The walkers measuring the items are started by the check and end with it: none is left
// behind once `esegui` returns, and the sizes are the items' own.
TEST(Controllo, IThreadDeiPesiFinisconoConIlControllo) {
    prova::CartellaTemporanea tmp;
    const fs::path contenitore = tmp / "Library/Containers/com.kelvart.tavelo";
    const fs::path cache = tmp / "Library/Caches/com.kelvart.tavelo";
    for (int i = 0; i < 200; ++i) {
        prova::scriviFile(contenitore / std::to_string(i % 10) / std::to_string(i) / "f", "dati");
        prova::scriviFile(cache / std::to_string(i) / "f", "resto");
    }
    std::thread([] {}).join();  // a sanitizer's own thread, started with the first one, counts
    const std::size_t prima = threadDelProcesso();
    std::size_t durante = 0;
    Controllo controllo(base::Ambiente{tmp.percorso(), {tmp / "Applications"}, base::Casa::prova},
                        LeggiPortachiavi::si);
    const auto r = controllo.esegui([&](const std::string& fase, std::optional<double>) {
        if (fase == "Controllo Tavelo Server…") durante = threadDelProcesso();
    });
    if (piattaforma::coriUtilizzabili() > 1) {
        EXPECT_GT(durante, prima) << "the items were walked without the pool";
    }
    EXPECT_LE(threadDopoLUscitaDeiFiniti(prima), prima);
    ASSERT_EQ(r.elementi.size(), 2U);
    EXPECT_EQ(r.elementi[0].byte, support::peso(contenitore));
    EXPECT_EQ(r.elementi[1].byte, support::peso(cache));
    EXPECT_GT(r.elementi[1].byte, 0);
}

}  // namespace
}  // namespace inspection
