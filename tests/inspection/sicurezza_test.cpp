// The reader never changes a database: after a report every file beside it is as it was, and
// no journal, WAL or shared-memory file of the reader's is left, also while the client writes.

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

class SicurezzaTest : public ::testing::Test {
  protected:
    void SetUp() override { unsetenv("TAVELO_DISINSTALLA_CHIAVI_PROVA"); }
    void TearDown() override { unsetenv("TAVELO_DISINSTALLA_CHIAVI_PROVA"); }

    prova::CartellaTemporanea cartella;
    fs::path casa = cartella / "casa";
    fs::path documenti = casa / "Library/Containers/com.kelvart.tavelo/Data/Documents";
    fs::path db = documenti / "valmoreto_local.sqlite";

    void conChiave(const std::string& chiave) {
        prova::conSQLCipher(casa / "Applications/Tavelo.app");
        prova::scriviFile(cartella / "chiavi.json", R"({"valmoreto_local": ")" + chiave + R"("})");
        setenv("TAVELO_DISINSTALLA_CHIAVI_PROVA", (cartella / "chiavi.json").c_str(), 1);
    }

    records::StatoCoda leggi() {
        Controllo controllo(base::Ambiente{casa, {casa / "Applications"}, base::Casa::prova},
                            LeggiPortachiavi::si);
        controllo.appClient = {casa / "Applications/Tavelo.app"};
        const auto code = controllo.esegui([](const std::string&, std::optional<double>) {}).code;
        EXPECT_EQ(code.size(), 1u);
        return code.empty() ? records::StatoCoda{} : code.front();
    }

    // The files beside the database; the shared-memory index is left out while another
    // connection is open, since every reader marks its place in it by design.
    std::map<std::string, std::string> accanto(bool senzaIndice = false) const {
        auto file = prova::albero(documenti, prova::Byte::hash);
        if (senzaIndice) file.erase(db.filename().string() + "-shm");
        return file;
    }
};

TEST_F(SicurezzaTest, NessunDatabaseFermoCambiaONeLasciaFileAccanto) {
    struct Caso {
        std::string nome;
        std::string chiave;  // empty: a plain database
        std::string modo;
    };
    for (const auto& caso : std::vector<Caso>{{"semplice", "", "DELETE"},
                                              {"semplice WAL", "", "WAL"},
                                              {"cifrato", "chiave", "DELETE"},
                                              {"cifrato WAL", "chiave", "WAL"}}) {
        SCOPED_TRACE(caso.nome);
        fs::remove_all(documenti);
        const std::string sql = "PRAGMA journal_mode = " + caso.modo + ";" + schema;
        if (caso.chiave.empty()) {
            prova::sqlite(db, sql);
        } else {
            prova::sqlcipher(db, caso.chiave, sql);
            conChiave(caso.chiave);
        }
        const auto prima = accanto();
        ASSERT_EQ(prima.size(), 1u);
        const auto coda = leggi();
        EXPECT_TRUE(coda.letto);
        EXPECT_EQ(coda.modificheCrm, 2);
        EXPECT_EQ(accanto(), prima);
    }
}

TEST_F(SicurezzaTest, UnaTransazioneApertaDelClientRestaSua) {
    prova::sqlite(db, schema);
    const auto fermo = accanto();
    {
        prova::ScrittoreAperto client(db);
        client.esegui(
            "BEGIN IMMEDIATE; INSERT INTO local_operazioni(dati) VALUES (randomblob(5000));");
        const auto durante = accanto();
        ASSERT_TRUE(durante.contains("valmoreto_local.sqlite-journal"));
        const auto coda = leggi();
        EXPECT_TRUE(coda.letto);
        EXPECT_EQ(coda.modificheCrm, 2);  // what the client has not committed is not there yet
        EXPECT_EQ(accanto(), durante);
    }
    EXPECT_EQ(accanto(), fermo);  // the client rolled back on leaving; nothing of ours is left
}

TEST_F(SicurezzaTest, UnDatabaseWALConIlClientCheScriveSiLeggeTuttoENonSiTocca) {
    prova::sqlite(db, std::string("PRAGMA journal_mode = WAL;") + schema);
    {
        prova::ScrittoreAperto client(db);
        client.esegui("INSERT INTO local_operazioni(dati) VALUES (randomblob(4000));");
        const auto durante = accanto(true);
        ASSERT_TRUE(durante.contains("valmoreto_local.sqlite-wal"));
        const auto coda = leggi();
        EXPECT_TRUE(coda.letto);
        EXPECT_EQ(coda.modificheCrm, 3);  // the change still in the WAL is counted
        EXPECT_EQ(accanto(true), durante);
    }
    const auto dopo = accanto();
    EXPECT_EQ(dopo.size(), 1u) << "the client closed last and removed its WAL files";
}

// The lock is the reason, never the key: for a plain database as for an encrypted one whose
// key is at hand, and whatever the switch about the keychain says.
TEST_F(SicurezzaTest, UnDatabaseBloccatoDaUnoScrittoreNonSiLeggeENonSiTocca) {
    for (const std::string chiave : {"", "chiave"}) {
        SCOPED_TRACE(chiave.empty() ? "semplice" : "cifrato");
        fs::remove_all(documenti);
        if (chiave.empty()) {
            prova::sqlite(db, schema);
        } else {
            prova::sqlcipher(db, chiave, schema);
            conChiave(chiave);
        }
        prova::ScrittoreAperto client(db, chiave);
        client.esegui(
            "BEGIN EXCLUSIVE; INSERT INTO local_operazioni(dati) VALUES (randomblob(5000));");
        const auto durante = accanto();
        const auto coda = leggi();  // waits for the lock as long as the busy timeout allows
        EXPECT_FALSE(coda.letto);
        EXPECT_EQ(coda.spiegazione,
                  "Un altro programma tiene bloccato questo database: chiudi Tavelo e ripeti il "
                  "controllo.");
        EXPECT_EQ(accanto(), durante);
    }
}

TEST_F(SicurezzaTest, LaChiaveNonPuoUscireDallIstruzione) {
    // Without its quotes the key stays one literal: nothing of it runs as SQL.
    const std::string chiave = "x'; DROP TABLE local_operazioni; --";
    prova::sqlcipher(db, "x; DROP TABLE local_operazioni; --", schema);
    conChiave(chiave);
    const auto prima = accanto();
    const auto coda = leggi();
    EXPECT_TRUE(coda.letto);
    EXPECT_EQ(coda.modificheCrm, 2);
    EXPECT_EQ(accanto(), prima);
}

}  // namespace
}  // namespace inspection
