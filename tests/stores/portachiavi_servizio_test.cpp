// The keychain against a real Secret Service: every case runs inside con-portachiavi.sh, which
// gives it a private bus and a fresh keyring of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "inspection/controllo.h"
#include "stores/portachiavi.h"
#include "tests/comune/cartella.h"
#include "tests/comune/database.h"
#include "tests/comune/processo.h"
#include "uninstall/disinstallazione.h"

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
    const auto voci = Portachiavi::vociTavelo();
    EXPECT_TRUE(voci) << "the keychain of the test session answers";
    for (const auto& voce : voci.value_or(std::vector<VocePortachiavi>{})) {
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
    EXPECT_EQ(Portachiavi::cancella({"tavelo.sessione", std::nullopt}),
              Portachiavi::Cancellazione::tolta);
    EXPECT_EQ(conta({servizio, "account=tavelo.sessione"}), 0);
    EXPECT_EQ(conta({"service=altro_servizio", "account=tavelo.sessione"}), 1);
    EXPECT_EQ(Portachiavi::cancella({"tavelo.sessione", std::nullopt}),
              Portachiavi::Cancellazione::tolta);  // already gone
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

// The store skips locked items without a word: only a second look tells that they stayed.
TEST_F(PortachiaviServizioTest, UnaVoceBloccataNonRisultaTolta) {
    const auto r = prova::esegui(METTI_SEGRETO, {"blocca"});
    ASSERT_EQ(r.codice, 0) << r.errori;
    EXPECT_EQ(Portachiavi::cancella({"tavelo.sessione", std::nullopt}),
              Portachiavi::Cancellazione::bloccata);
    EXPECT_EQ(conta({servizio, "account=tavelo.sessione"}), 1);
    // Nothing locked is left of an account that was never there.
    EXPECT_EQ(Portachiavi::cancella({"tavelo.manca", std::nullopt}),
              Portachiavi::Cancellazione::tolta);
}

// The keychain step of a whole uninstallation, the keychain locked or not after the check
// found the items: its outcome lines, and the log.
enum class Serratura { aperto, bloccato };

struct PassoPortachiavi {
    std::vector<std::string> tolti, nonTolti, registro;
};

PassoPortachiavi togliVociDelClient(Serratura serratura) {
    prova::CartellaTemporanea cartella;
    const base::Ambiente ambiente{
        cartella / "casa", {cartella / "casa/Applications"}, base::Casa::prova};
    fs::create_directories(ambiente.documenti());
    uninstall::Visto visto;
    visto.vociPortachiavi = Portachiavi::vociTavelo().value_or(std::vector<VocePortachiavi>{});
    EXPECT_EQ(visto.vociPortachiavi.size(), 4u);
    if (serratura == Serratura::bloccato) {
        EXPECT_EQ(prova::esegui(METTI_SEGRETO, {"blocca"}).codice, 0);
    }
    uninstall::Disinstallazione d(ambiente, {}, visto, {{"portachiavi"}, false, false});
    const auto esito = d.esegui([](const std::string&, std::optional<double>) {});
    PassoPortachiavi passo{{}, esito.nonTolti, d.registro()};
    for (const auto& t : esito.tolti)
        if (t.starts_with("Portachiavi")) passo.tolti.push_back(t);
    // Other apps' items stay whatever happened.
    EXPECT_EQ(conta({servizio, "account=altra.app"}), 1);
    EXPECT_EQ(conta({"service=altro_servizio", "account=tavelo.sessione"}), 1);
    return passo;
}

bool haRiga(const std::vector<std::string>& righe, const std::string& riga) {
    return std::find(righe.begin(), righe.end(), riga) != righe.end();
}

TEST_F(PortachiaviServizioTest, LeVociToltePerDavveroSonoNellEsito) {
    const auto passo = togliVociDelClient(Serratura::aperto);
    EXPECT_EQ(passo.tolti, std::vector<std::string>{"Portachiavi: 4 voci di Tavelo su 4"});
    EXPECT_EQ(passo.nonTolti, std::vector<std::string>{});
    EXPECT_EQ(accountDelClient(), std::vector<std::string>{});
}

// The store skips the locked items without an error: the outcome must not call them removed.
TEST_F(PortachiaviServizioTest, UnPortachiaviBloccatoNonDaVociTolte) {
    const auto passo = togliVociDelClient(Serratura::bloccato);
    EXPECT_EQ(passo.tolti, std::vector<std::string>{});
    EXPECT_EQ(passo.nonTolti,
              std::vector<std::string>{
                  "Portachiavi: 0 voci di Tavelo su 4. Le altre sono in un Portachiavi "
                  "bloccato: sbloccalo e ripeti la disinstallazione, oppure toglile da Accesso "
                  "Portachiavi cercando «flutter_secure_storage_service»."});
    const std::vector<std::string> delClient{"fss.wrapped.sessione_x", "posta.conto",
                                             "tavelo.binaria", "tavelo.sessione"};
    EXPECT_EQ(accountDelClient(), delClient);
    EXPECT_TRUE(haRiga(passo.registro, "Portachiavi: 0 voci di Tavelo su 4"));
    for (const auto& account : delClient)
        EXPECT_TRUE(
            haRiga(passo.registro, "Portachiavi: resta " + account + " (Portachiavi bloccato)"))
            << account;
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
        inspection::Controllo controllo(
            base::Ambiente{casa, {casa / "Applications"}, base::Casa::reale},
            leggiPortachiavi ? inspection::LeggiPortachiavi::si : inspection::LeggiPortachiavi::no,
            nessuno);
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

// A session bus of its own with no service on it and no way to start one: a session where the
// Secret Service is not running.
class BusSenzaServizi {
  public:
    BusSenzaServizi() {
        prova::scriviFile(
            cartella_ / "bus.conf",
            "<busconfig><type>session</type><listen>unix:path=" + (cartella_ / "bus").string() +
                "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n");
        const auto r = prova::esegui(
            "/bin/sh", {"-c", "exec dbus-daemon --config-file=\"$0\" --fork --print-pid=3 3>\"$1\"",
                        (cartella_ / "bus.conf").string(), (cartella_ / "pid").string()});
        EXPECT_EQ(r.codice, 0) << r.errori;
        std::ifstream(cartella_ / "pid") >> pid_;
    }
    ~BusSenzaServizi() {
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    std::string indirizzo() const { return "unix:path=" + (cartella_ / "bus").string(); }

  private:
    prova::CartellaTemporanea cartella_;
    pid_t pid_ = -1;
};

enum class Modo { normale, senzaPortachiavi, prova };

// The warnings of a check of an empty home, its tools all missing, made in a child process
// on the session bus `bus`: the bus library keeps the first session bus a process reaches.
std::vector<std::string> avvisiDiUnaCasaVuota(const std::string& bus, Modo modo) {
    prova::CartellaTemporanea cartella;
    const fs::path casa = cartella / "casa";
    fs::create_directories(casa);
    const pid_t figlio = fork();
    if (figlio == 0) {
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        support::Strumenti nessuno{.mdfind = "/nessuno",
                                   .profiles = "/nessuno",
                                   .defaults = "/nessuno",
                                   .docker = {},
                                   .dockerDesktop = "/nessuno"};
        inspection::Controllo controllo(
            base::Ambiente{casa,
                           {casa / "Applications"},
                           modo == Modo::prova ? base::Casa::prova : base::Casa::reale},
            modo == Modo::normale ? inspection::LeggiPortachiavi::si
                                  : inspection::LeggiPortachiavi::no,
            nessuno);
        const auto r = controllo.esegui([](const std::string&, std::optional<double>) {});
        std::ofstream uscita(cartella / "avvisi");
        for (const auto& avviso : r.avvisi) uscita << avviso << '\n';
        uscita << (r.elementi.empty() && r.vociPortachiavi.empty() ? "" : "elementi\n");
        uscita.close();
        _exit(uscita ? 0 : 1);
    }
    int stato = -1;
    EXPECT_EQ(waitpid(figlio, &stato, 0), figlio);
    EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
    std::vector<std::string> avvisi;
    std::ifstream letti(cartella / "avvisi");
    for (std::string riga; std::getline(letti, riga);) avvisi.push_back(riga);
    return avvisi;
}

// An empty report must not read as "nothing of the client in the keychain" when the keychain
// was never heard; a keychain that answers "none" gives no warning. Test mode never asks it.
TEST(PortachiaviCheNonRisponde, IlControlloLoDiceNegliAvvisi) {
    ASSERT_EQ(conta({servizio}), 0);
    const std::vector<std::string> avviso{
        "Il Portachiavi non risponde: le voci di Tavelo che contiene non sono elencate e la "
        "disinstallazione non le toglie."};
    const std::string busDelPortachiavi = getenv("DBUS_SESSION_BUS_ADDRESS");
    const BusSenzaServizi senzaServizi;
    struct Caso {
        const char* nome;
        std::string bus;
        Modo modo;
        std::vector<std::string> avvisi;
    } casi[] = {
        {"Portachiavi vuoto", busDelPortachiavi, Modo::normale, {}},
        {"Portachiavi vuoto, senza Portachiavi", busDelPortachiavi, Modo::senzaPortachiavi, {}},
        {"nessun Secret Service", senzaServizi.indirizzo(), Modo::normale, avviso},
        // The items are listed also without reading keys from them: not heard, it is said.
        {"nessun Secret Service, senza Portachiavi", senzaServizi.indirizzo(),
         Modo::senzaPortachiavi, avviso},
        {"nessun Secret Service, modo di prova", senzaServizi.indirizzo(), Modo::prova, {}},
    };
    for (const auto& c : casi) {
        EXPECT_EQ(avvisiDiUnaCasaVuota(c.bus, c.modo), c.avvisi) << c.nome;
    }
}

}  // namespace
}  // namespace stores
