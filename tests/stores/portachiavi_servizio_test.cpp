// The keychain against a real Secret Service: every case runs inside con-portachiavi.sh, which
// gives it a private bus and a fresh keyring of its own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "inspection/controllo.h"
#include "stores/portachiavi.h"
#include "tests/comune/cartella.h"
#include "tests/comune/processo.h"
#include "tests/stores/database_prova.h"

namespace stores {
namespace {
namespace fs = std::filesystem;

constexpr const char* servizio = "service=flutter_secure_storage_service";

// Stores an item beside the program's code; `schema` "-" stores it without a schema name.
void metti(const std::string& schema, const std::vector<std::string>& attributi,
           const std::string& segreto) {
    prova::CartellaTemporanea cartella;
    prova::scriviFile(cartella / "segreto", segreto);
    std::string argomenti;
    for (const auto& a : attributi) argomenti += " '" + a + "'";
    const auto r =
        prova::esegui("/bin/sh", {"-c", "exec \"$0\" metti \"$1\" voce" + argomenti + " < \"$2\"",
                                  METTI_SEGRETO, schema, (cartella / "segreto").string()});
    ASSERT_EQ(r.codice, 0) << r.errori;
}

int conta(const std::vector<std::string>& attributi) {
    std::vector<std::string> argomenti{"conta"};
    argomenti.insert(argomenti.end(), attributi.begin(), attributi.end());
    const auto r = prova::esegui(METTI_SEGRETO, argomenti);
    EXPECT_EQ(r.codice, 0) << r.errori;
    return std::atoi(r.uscita.c_str());
}

std::vector<std::string> accountDelClient() {
    std::vector<std::string> account;
    for (const auto& voce : Portachiavi::vociTavelo()) {
        EXPECT_EQ(voce.riferimento, std::nullopt);
        account.push_back(voce.account);
    }
    std::sort(account.begin(), account.end());
    return account;
}

class PortachiaviServizioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run through con-portachiavi.sh";
        ASSERT_EQ(conta({servizio}), 0) << "every case starts from an empty keyring";
        metti("-", {servizio}, "senza account");
        metti("-", {servizio, "account=tavelo.sessione"}, "valore della sessione");
        metti("org.example.Altro", {servizio, "account=posta.conto"}, "parola è ✓");
        metti("flutter_secure_storage_service", {servizio, "account=fss.wrapped.sessione_x"}, "x");
        metti("-", {servizio, "account=tavelo.binaria"}, "\xff\xfe\x80");
        metti("-", {servizio, "account=Tavelo.maiuscola"}, "non del client");
        metti("-", {servizio, "account=altra.app"}, "non del client");
        metti("-", {"service=altro_servizio", "account=tavelo.sessione"}, "di un'altra app");
    }
};

TEST_F(PortachiaviServizioTest, ElencaLeVociDelClientDiOgniSchema) {
    EXPECT_EQ(accountDelClient(), (std::vector<std::string>{"fss.wrapped.sessione_x", "posta.conto",
                                                            "tavelo.binaria", "tavelo.sessione"}));
}

TEST_F(PortachiaviServizioTest, LeggeSoloTestiUTF8) {
    EXPECT_EQ(Portachiavi::leggi("tavelo.sessione"), "valore della sessione");
    EXPECT_EQ(Portachiavi::leggi("posta.conto"), "parola è ✓");
    EXPECT_EQ(Portachiavi::leggi("tavelo.binaria"), std::nullopt);
    EXPECT_EQ(Portachiavi::leggi("tavelo.manca"), std::nullopt);
}

TEST_F(PortachiaviServizioTest, CancellaPerAttributiSoloLaVoceDelServizio) {
    EXPECT_TRUE(Portachiavi::cancella({"tavelo.sessione", std::nullopt}));
    EXPECT_EQ(conta({servizio, "account=tavelo.sessione"}), 0);
    EXPECT_EQ(conta({"service=altro_servizio", "account=tavelo.sessione"}), 1);
    EXPECT_TRUE(Portachiavi::cancella({"tavelo.sessione", std::nullopt}));  // already gone
    EXPECT_EQ(accountDelClient(), (std::vector<std::string>{"fss.wrapped.sessione_x", "posta.conto",
                                                            "tavelo.binaria"}));
    EXPECT_EQ(conta({servizio}), 6);
}

TEST_F(PortachiaviServizioTest, UnPortachiaviBloccatoSiElencaMaNonSiLegge) {
    const auto r = prova::esegui(METTI_SEGRETO, {"blocca"});
    ASSERT_EQ(r.codice, 0) << r.errori;
    EXPECT_EQ(accountDelClient().size(), 4u);
    // Unlocking needs the user's answer; without a display there is nobody to ask.
    EXPECT_EQ(Portachiavi::leggi("tavelo.sessione"), std::nullopt);
}

// Outside test mode the reader takes the database key from the keychain.
TEST_F(PortachiaviServizioTest, LaChiaveDelDatabaseVieneDalPortachiavi) {
    prova::CartellaTemporanea cartella;
    const fs::path casa = cartella / "casa";
    const fs::path app = casa / "Applications/Tavelo.app";
    const fs::path db =
        casa / "Library/Containers/com.kelvart.tavelo/Data/Documents/valmoreto_local.sqlite";
    prova::conSQLCipher(app);
    prova::sqlcipher(
        db, "0123456789abcdef",
        "CREATE TABLE local_operazioni(x); INSERT INTO local_operazioni VALUES (1), (2);");
    metti("-", {servizio, "account=tavelo.mirror.sqlcipher.v1.valmoreto_local"},
          "0123456789abcdef");

    support::Strumenti nessuno{.mdfind = "/nessuno",
                               .profiles = "/nessuno",
                               .defaults = "/nessuno",
                               .docker = {},
                               .dockerDesktop = "/nessuno"};
    for (const bool leggiPortachiavi : {true, false}) {
        SCOPED_TRACE(leggiPortachiavi);
        inspection::Controllo controllo(app::Ambiente{casa, {casa / "Applications"}, false},
                                        leggiPortachiavi, nessuno);
        controllo.appClient = {app};
        const auto rapporto = controllo.esegui([](const std::string&, std::optional<double>) {});
        ASSERT_EQ(rapporto.code.size(), 1u);
        const auto& coda = rapporto.code[0];
        if (leggiPortachiavi) {
            EXPECT_TRUE(coda.letto);
            EXPECT_EQ(coda.modificheCrm, 2);
            EXPECT_EQ(coda.codiceRecupero, "0123-4567-89AB-CDEF");
        } else {
            EXPECT_FALSE(coda.letto);
            EXPECT_EQ(
                coda.spiegazione,
                "Database cifrato: la chiave non e' stata letta (controllo senza Portachiavi).");
            EXPECT_EQ(coda.codiceRecupero, std::nullopt);
        }
        // The keychain step lists the client's items either way, sorted in the report.
        EXPECT_EQ(rapporto.vociPortachiavi,
                  (std::vector<std::string>{
                      "fss.wrapped.sessione_x", "posta.conto", "tavelo.binaria",
                      "tavelo.mirror.sqlcipher.v1.valmoreto_local", "tavelo.sessione"}));
    }
}

}  // namespace
}  // namespace stores
