// Report mode writes nothing: SQLite rolls back a hot journal, replays a log and makes its
// index while it reads, so the reader keeps all of that in memory. After the check every entry of
// the home (bytes, modification and change times, the listing) is as it was, and the counts
// are those of the committed data, the changes still in the log included.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "inspection/controllo.h"
#include "tests/comune/cartella.h"
#include "tests/comune/database.h"
#include "tests/comune/impronte.h"

namespace inspection {
namespace {
namespace fs = std::filesystem;

constexpr const char* schema = prova::codaDiDue;
// Far more than a cache of two pages holds: SQLite writes into the database before commit.
constexpr const char* transazioneGrande =
    "PRAGMA cache_size = 2; BEGIN;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
    " INSERT INTO local_operazioni(dati) SELECT randomblob(3000) FROM n;";
constexpr const char* treNelLog =
    "PRAGMA wal_autocheckpoint = 0;"
    "INSERT INTO local_operazioni(dati) VALUES (randomblob(10)), (randomblob(10)), (x'00');";

enum class Stato {
    giornaleCaldo,   // a writer died after writing into the database: its journal is hot
    logDopoCrollo,   // changes left in the log, no index, no connection
    logConIlClient,  // the client holds the database open, its changes in the log
};

struct Caso {
    std::string nome;
    std::string chiave;  // empty: a plain database
    Stato stato;
    bool collegamento;  // the database in the container is a link to a file elsewhere
    std::int64_t attese;
};

class NessunaScritturaTest : public ::testing::Test {
  protected:
    void TearDown() override { unsetenv("TAVELO_DISINSTALLA_CHIAVI_PROVA"); }

    prova::CartellaTemporanea cartella;
    fs::path casa = cartella / "casa";
    fs::path documenti = casa / "Library/Containers/com.kelvart.tavelo/Data/Documents";
    fs::path lavoro = cartella / "lavoro";

    void creaDatabase(const fs::path& db, const std::string& chiave, const std::string& sql) {
        if (chiave.empty())
            prova::sqlite(db, sql);
        else
            prova::sqlcipher(db, chiave, sql);
    }

    records::StatoCoda leggi() {
        Controllo controllo(base::Ambiente{casa, {casa / "Applications"}, base::Casa::prova},
                            LeggiPortachiavi::si);
        controllo.appClient = {casa / "Applications/Tavelo.app"};
        const auto code = controllo.esegui([](const std::string&, std::optional<double>) {}).code;
        EXPECT_EQ(code.size(), 1u);
        return code.empty() ? records::StatoCoda{} : code.front();
    }
};

TEST_F(NessunaScritturaTest, IlControlloNonCambiaNullaNellaCasa) {
    const std::vector<Caso> casi = {
        {"giornale caldo dietro un collegamento", "", Stato::giornaleCaldo, true, 2},
        {"giornale caldo", "", Stato::giornaleCaldo, false, 2},
        {"log dopo un crollo, dietro un collegamento", "", Stato::logDopoCrollo, true, 5},
        {"log col client aperto, dietro un collegamento", "", Stato::logConIlClient, true, 5},
        {"cifrato, giornale caldo dietro un collegamento", "k1", Stato::giornaleCaldo, true, 2},
        {"cifrato, log dopo un crollo", "k1", Stato::logDopoCrollo, false, 5},
        {"cifrato, log col client aperto, dietro un collegamento", "k1", Stato::logConIlClient,
         true, 5},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        fs::remove_all(casa);
        fs::remove_all(lavoro);
        unsetenv("TAVELO_DISINSTALLA_CHIAVI_PROVA");
        if (!caso.chiave.empty()) {
            prova::conSQLCipher(casa / "Applications/Tavelo.app");
            prova::scriviFile(cartella / "chiavi.json",
                              R"({"valmoreto_local": ")" + caso.chiave + R"("})");
            setenv("TAVELO_DISINSTALLA_CHIAVI_PROVA", (cartella / "chiavi.json").c_str(), 1);
        }
        const fs::path reale =
            caso.collegamento ? casa / "Altrove/vero.sqlite" : documenti / "valmoreto_local.sqlite";
        const bool wal = caso.stato != Stato::giornaleCaldo;
        const fs::path origine = caso.stato == Stato::logConIlClient ? reale : lavoro / "db.sqlite";
        creaDatabase(origine, caso.chiave,
                     std::string(wal ? "PRAGMA journal_mode = WAL;" : "") + schema);
        std::optional<prova::ScrittoreAperto> client;
        client.emplace(origine, caso.chiave);
        if (caso.stato == Stato::giornaleCaldo) {
            client->esegui(transazioneGrande);
            prova::copiaComeDopoUnCrollo(origine, reale, {"-journal"});
            client.reset();
        } else {
            client->esegui(treNelLog);
            if (caso.stato == Stato::logDopoCrollo) {
                prova::copiaComeDopoUnCrollo(origine, reale, {"-wal"});
                client.reset();
            }
        }
        if (caso.collegamento) {
            fs::create_directories(documenti);
            fs::create_symlink(reale, documenti / "valmoreto_local.sqlite");
        }

        const auto prima = prova::intatto(casa);
        const auto coda = leggi();
        EXPECT_TRUE(coda.letto) << coda.spiegazione.value_or("");
        EXPECT_EQ(coda.modificheCrm, caso.attese);
        EXPECT_EQ(prova::intatto(casa), prima);
    }
}

}  // namespace
}  // namespace inspection
