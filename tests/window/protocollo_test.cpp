// The page protocol: what is ignored, what each simple action asks of the system, and the
// form of the messages sent to the page.
#include <gtest/gtest.h>

#include <string>

#include "tests/comune/cartella.h"
#include "tests/window/registratore.h"
#include "window/avvisi.h"
#include "window/finestra.h"

namespace {

using prova::Registratore;
using window::Finestra;

// Most tests here put a Finestra between a temporary home and a Registratore, feed it page
// messages or let it send its own, then read what the recorder kept. Sending only queues a script,
// so finisci has to run before the scripts are compared. It should also run before the test ends:
// the recorder outlives the window, and its destructor would run leftover tasks after the window
// is gone. The last test needs none of this and checks the text form of fractions directly.
base::Ambiente ambienteDiProva(const prova::CartellaTemporanea& cartella) {
    return base::Ambiente::daVariabile((cartella / "casa").c_str(), {}, {});
}

// Call it after finisci, since a script still in the queue would not show yet. The checks are
// EXPECT, so one unexpected effect does not hide the others.
void nullaRegistrato(const Registratore& r) {
    EXPECT_TRUE(r.script().empty());
    EXPECT_EQ(r.inSottofondoAdesso(), 0u);
    EXPECT_TRUE(r.avvisi.empty());
    EXPECT_TRUE(r.appunti.empty());
    EXPECT_TRUE(r.applicazioni.empty());
    EXPECT_TRUE(r.indirizzi.empty());
    EXPECT_TRUE(r.mostrati.empty());
    EXPECT_EQ(r.uscite, 0);
}

TEST(Protocollo, IgnoraCorpiMalformatiEAzioniSconosciute) {
    // The rows go from bodies that are not JSON objects, through an azione of the wrong type, to
    // names that differ only in case or by a trailing space. The last ones name a known action but
    // lack a usable argument, or ask for an uninstall in a window that has made no check.
    const char* corpi[] = {
        "",
        "non json",
        "[]",
        "\"controlla\"",
        "42",
        "null",
        "{}",
        R"({"azione": 1})",
        R"({"azione": null})",
        R"({"azione": ["controlla"]})",
        R"({"Azione": "controlla"})",
        R"({"azione": "Controlla"})",
        R"({"azione": "CONTROLLA"})",
        R"({"azione": "controlla "})",
        R"({"azione": "esci"})",
        R"({"azione": "Chiudi"})",
        R"({"azione": "disinstalla"})",
        R"({"azione": "disinstalla", "scelte": []})",
        R"({"azione": "disinstalla", "scelte": "tutto"})",
        R"({"azione": "disinstalla", "scelte": {"elementi": ["app:/x"], "accettaPerdita": true}})",
        R"({"azione": "apriTavelo"})",
        R"({"azione": "copia"})",
        R"({"azione": "copia", "testo": 5})",
        R"({"azione": "copia", "testo": null})",
        R"({"azione": "mostra"})",
        R"({"azione": "mostra", "percorso": ["/tmp"]})",
    };
    for (const char* corpo : corpi) {
        // Failures are raised inside nullaRegistrato, on the same lines for each body, so the
        // trace is what tells which body caused them.
        SCOPED_TRACE(corpo);
        prova::CartellaTemporanea cartella;
        Registratore r;
        // A new window for each body keeps one message from preparing the state for the next.
        Finestra f(r, ambienteDiProva(cartella));
        f.riceviTesto(corpo);
        r.finisci();
        nullaRegistrato(r);
        EXPECT_FALSE(f.lavoro());
    }
}

TEST(Protocollo, AzioniSempliciChiedonoAlSistemaEsattamenteQuesto) {
    prova::CartellaTemporanea cartella;
    Registratore r;
    Finestra f(r, ambienteDiProva(cartella));
    f.riceviTesto(R"({"azione": "copia", "testo": "ABCD-EFGH «è»"})");
    f.riceviTesto(R"({"azione": "apriProfili"})");
    // A relative path reaches the system made absolute against the current folder, while a path
    // that does not exist is passed on unchanged.
    f.riceviTesto(R"({"azione": "mostra", "percorso": "relativo/registro.txt"})");
    f.riceviTesto(R"({"azione": "mostra", "percorso": "/non/esiste"})");
    // Unknown extra keys do not make a message invalid.
    f.riceviTesto(R"({"azione": "chiudi", "altro": 1})");
    r.finisci();
    EXPECT_EQ(r.appunti, std::vector<std::string>{"ABCD-EFGH «è»"});
    EXPECT_EQ(r.indirizzi, std::vector<std::string>{
                               "x-apple.systempreferences:com.apple.Profiles-Settings.extension"});
    ASSERT_EQ(r.mostrati.size(), 2u);
    EXPECT_EQ(r.mostrati[0], std::filesystem::current_path() / "relativo/registro.txt");
    EXPECT_EQ(r.mostrati[1], "/non/esiste");
    EXPECT_EQ(r.uscite, 1);
    EXPECT_TRUE(r.script().empty());  // none of them answers the page
}

TEST(Protocollo, InviaMandaStatoDatiEProvaInUnaChiamataDiMostra) {
    prova::CartellaTemporanea cartella;
    Registratore r;
    Finestra f(r, ambienteDiProva(cartella));
    f.invia("riepilogo", nlohmann::json{{"percorso", "/a/b"}, {"testo", "«…»"}});
    f.invia("fine");
    // invia hands the script to sulPrincipale, and the recorder holds it there until finisci runs
    // the queue.
    EXPECT_TRUE(r.script().empty());  // delivered only through the main context
    r.finisci();
    ASSERT_EQ(r.script().size(), 2u);
    EXPECT_EQ(r.script()[0].find('\n'), std::string::npos);  // compact
    const auto messaggi = r.messaggi();
    EXPECT_EQ(messaggi[0], (nlohmann::json{{"stato", "riepilogo"},
                                           {"prova", true},
                                           {"dati", {{"percorso", "/a/b"}, {"testo", "«…»"}}}}));
    // Without data the dati key is left out, not sent as null.
    EXPECT_EQ(messaggi[1], (nlohmann::json{{"stato", "fine"}, {"prova", true}}));
}

TEST(Protocollo, ProvaFalsaFuoriDallaCasaDiProva) {
    prova::CartellaTemporanea cartella;
    Registratore r;
    // With no value for the variable the window is not on a test home, so prova is false. The
    // temporary folder goes in the second argument.
    Finestra f(r, base::Ambiente::daVariabile(nullptr, cartella.percorso(), {}));
    f.invia("controllo");
    r.finisci();
    EXPECT_EQ(r.messaggi().at(0).at("prova"), false);
}

TEST(Protocollo, AvanzamentoConESenzaFrazione) {
    prova::CartellaTemporanea cartella;
    Registratore r;
    Finestra f(r, ambienteDiProva(cartella));
    // avanzamento returns a callable tied to one state name, and each call to it becomes a message
    // with that state.
    const auto passo = f.avanzamento("esecuzione");
    passo("Sposto nel Cestino: «Tavelo»…", 1.0);
    passo("Senza frazione", std::nullopt);
    r.finisci();
    const auto messaggi = r.messaggi();
    // The fraction travels as the text "1.0", not as a JSON number.
    EXPECT_EQ(messaggi.at(0).at("dati"),
              (nlohmann::json{{"fase", "Sposto nel Cestino: «Tavelo»…"}, {"frazione", "1.0"}}));
    EXPECT_EQ(messaggi.at(0).at("stato"), "esecuzione");
    EXPECT_EQ(messaggi.at(1).at("dati"), (nlohmann::json{{"fase", "Senza frazione"}}));
}

TEST(Protocollo, FrazioneComeTestoPiuBreveCheRileggeLoStessoValore) {
    // Whole values keep their ".0". The sum 0.1 + 0.2 needs all 17 digits, because "0.3" would
    // read back as a different double.
    const struct {
        double valore;
        const char* testo;
    } casi[] = {
        {1.0, "1.0"},   {0.0, "0.0"},   {0.5, "0.5"},
        {0.05, "0.05"}, {0.98, "0.98"}, {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& c : casi) {
        EXPECT_EQ(window::testoFrazione(c.valore), c.testo);
        // Exact equality is intended: the text must give back the same double, not a near one.
        EXPECT_EQ(std::stod(window::testoFrazione(c.valore)), c.valore);
    }
    // This value, about 0.78333, has no short decimal form, so only the round trip is checked and
    // not the digits.
    const double terzo = 0.7 + 0.25 * 1.0 / 3.0;
    EXPECT_EQ(std::stod(window::testoFrazione(terzo)), terzo);
}

}  // namespace
