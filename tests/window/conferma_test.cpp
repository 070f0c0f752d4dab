// One consent, one uninstall, on the report the user saw: the confirmation alert runs a
// nested loop in which the page's messages arrive and the main thread's tasks run. And every
// item the page ticks is the item that goes, also when its path is not valid UTF-8.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/comune/cartella.h"
#include "tests/window/casa_finestra.h"
#include "tests/window/registratore.h"
#include "uninstall/esclusiva.h"
#include "window/avvisi.h"
#include "window/finestra.h"

namespace {
namespace fs = std::filesystem;
using prova::CasaFinestra;
using prova::Registratore;
using window::Finestra;

nlohmann::json controlla(Registratore& r, Finestra& f) {
    f.ricevi({{"azione", "controlla"}});
    r.finisci();
    return r.messaggi().back().at("dati");
}

nlohmann::json disinstalla(const std::vector<std::string>& elementi) {
    return {{"azione", "disinstalla"},
            {"scelte", {{"elementi", elementi}, {"copia", false}, {"accettaPerdita", true}}}};
}

std::size_t quanti(const std::vector<nlohmann::json>& messaggi, const std::string& stato) {
    return static_cast<std::size_t>(std::count_if(
        messaggi.begin(), messaggi.end(), [&](const auto& m) { return m.at("stato") == stato; }));
}

std::vector<fs::path> registri(const CasaFinestra& casa) {
    std::vector<fs::path> trovati;
    for (const auto& voce : fs::directory_iterator(casa.casa() / "Documents"))
        if (voce.path().filename().string().starts_with("Disinstallazione Tavelo ") &&
            voce.path().extension() == ".txt")  // its restore record lies beside it
            trovati.push_back(voce.path());
    return trovati;
}

// The page's id of the item whose report id is `id` (the page gets a stand-in for some).
std::string idNellaPagina(const nlohmann::json& rapporto, const std::string& titolo) {
    for (const auto& e : rapporto.at("elementi"))
        if (e.at("titolo") == titolo) return e.at("id");
    return {};
}

// What arrives while the alert is open. Each case opens the confirmation once, lets the alert
// deliver one message and run what it started, then answers "Disinstalla".
struct DuranteLAvviso {
    const char* nome;
    nlohmann::json messaggio;
};

void PrintTo(const DuranteLAvviso& caso, std::ostream* uscita) {
    *uscita << caso.nome;
}

class MessaggioDuranteLAvviso : public ::testing::TestWithParam<DuranteLAvviso> {};

TEST_P(MessaggioDuranteLAvviso, NonAvviaNullaELaCorsaEQuellaDescritta) {
    CasaFinestra casa;
    casa.codaSemplice("valmoreto_local.sqlite", 2);
    Registratore r;
    Finestra f(r, casa.ambiente());
    controlla(r, f);
    // A fresh check now would find 5 more unsent changes, which the user never accepted.
    casa.codaSemplice("valmoreto_local_altra.sqlite", 5);
    const std::string app = "app:" + casa.app().string();

    auto messaggio = GetParam().messaggio;
    if (messaggio.at("azione") == "disinstalla") messaggio = disinstalla({app});
    bool consegnato = false;
    r.mentreAperto = [&](const window::Avviso&) {
        if (consegnato) return;
        consegnato = true;
        EXPECT_TRUE(f.lavoro());        // reserved before the alert
        EXPECT_FALSE(f.puoChiudere());  // and the window waits for the answer, silently
        f.ricevi(messaggio);
        r.finisci();  // the nested loop runs whatever that started
    };
    f.ricevi(disinstalla({app}));
    r.finisci();

    const auto messaggi = r.messaggi();
    EXPECT_EQ(r.avvisi.size(), 1u) << "a second confirmation was opened";
    EXPECT_EQ(quanti(messaggi, "riepilogo"), 1u) << "a check ran during the alert";
    EXPECT_EQ(quanti(messaggi, "fine"), 1u);
    EXPECT_EQ(r.avvisi[0].informativo,
              window::avvisoConferma(*f.rapporto(), {app}, window::Copia::senza, base::Casa::prova)
                  .informativo);
    ASSERT_TRUE(f.rapporto());
    EXPECT_EQ(f.rapporto()->modificheNonInviate(), 2);
    const auto scritti = registri(casa);
    ASSERT_EQ(scritti.size(), 1u);
    const auto registro = prova::leggiFile(scritti[0]);
    EXPECT_NE(registro.find("Modifiche non inviate al server: 2 — perdita confermata: true"),
              std::string::npos)
        << registro;
    EXPECT_FALSE(fs::exists(casa.app()));
    EXPECT_FALSE(f.lavoro());
}

INSTANTIATE_TEST_SUITE_P(Conferma, MessaggioDuranteLAvviso,
                         ::testing::Values(DuranteLAvviso{"controlla", {{"azione", "controlla"}}},
                                           DuranteLAvviso{"disinstalla",
                                                          {{"azione", "disinstalla"}}}),
                         [](const auto& caso) { return std::string(caso.param.nome); });

TEST(Conferma, ChiudiDuranteLAvvisoNonAvviaNullaAncheSeSiConferma) {
    CasaFinestra casa;
    Registratore r;
    Finestra f(r, casa.ambiente());
    controlla(r, f);
    const auto prima = r.script().size();
    r.mentreAperto = [&](const window::Avviso&) { f.ricevi({{"azione", "chiudi"}}); };
    f.ricevi(disinstalla({"app:" + casa.app().string()}));  // and the user presses "Disinstalla"
    r.finisci();
    EXPECT_EQ(r.uscite, 1);
    EXPECT_EQ(r.script().size(), prima);
    EXPECT_TRUE(fs::exists(casa.app()));
    EXPECT_FALSE(f.lavoro());
}

// Another run holds the home (another window, the command line): the user is told before
// being asked, and nothing starts.
TEST(Conferma, UnAltraDisinstallazioneInCorsoSiDiceSenzaChiedere) {
    CasaFinestra casa;
    Registratore r;
    Finestra f(r, casa.ambiente());
    controlla(r, f);
    const auto prima = r.script().size();
    auto altra = uninstall::prendiEsclusiva(casa.casa());
    ASSERT_EQ(altra.stato, uninstall::Esclusiva::Stato::presa);
    f.ricevi(disinstalla({"app:" + casa.app().string()}));
    r.finisci();
    ASSERT_EQ(r.avvisi.size(), 1u);
    EXPECT_EQ(r.avvisi[0].messaggio, "Un'altra disinstallazione è in corso");
    EXPECT_EQ(r.script().size(), prima);
    EXPECT_TRUE(fs::exists(casa.app()));
    EXPECT_FALSE(f.lavoro());

    altra = {};  // the other run ends: now the confirmation comes, and the run goes
    r.avvisi.clear();
    f.ricevi(disinstalla({"app:" + casa.app().string()}));
    r.finisci();
    ASSERT_EQ(r.avvisi.size(), 1u);
    EXPECT_EQ(r.avvisi[0].messaggio, "Disinstallare Tavelo da questo Mac?");
    EXPECT_FALSE(fs::exists(casa.app()));
}

// Two leftovers whose names differ only in bytes that are not UTF-8: the page shows both alike,
// yet the one ticked, and only it, goes to the Trash.
TEST(IdDellaPagina, UnPercorsoNonUtf8TickatoVaNelCestinoEDaSolo) {
    CasaFinestra casa;
    const fs::path cache = casa.casa() / "Library/Caches";
    const std::string primo = "com.kelvart.tavelo.\xff", secondo = "com.kelvart.tavelo.\xfe";
    prova::scriviFile(cache / primo / "dati", "uno");
    prova::scriviFile(cache / secondo / "dati", "due");
    Registratore r;
    Finestra f(r, casa.ambiente());
    const auto rapporto = controlla(r, f);

    // The page's ids come back as the page holds them: valid UTF-8 and all different.
    std::vector<std::string> id;
    for (const auto& e : rapporto.at("elementi")) id.push_back(e.at("id"));
    std::sort(id.begin(), id.end());
    EXPECT_EQ(std::adjacent_find(id.begin(), id.end()), id.end());
    std::string scelto;
    ASSERT_TRUE(f.rapporto());
    for (std::size_t i = 0; i < f.rapporto()->elementi.size(); ++i)
        if (f.rapporto()->elementi[i].id == "file:" + (cache / primo).string())
            scelto = rapporto.at("elementi").at(i).at("id");
    ASSERT_FALSE(scelto.empty()) << rapporto.dump(2);

    f.ricevi(disinstalla({scelto}));
    r.finisci();
    const auto esito = r.messaggi().back();
    ASSERT_EQ(esito.at("stato"), "fine");
    EXPECT_EQ(esito.at("dati").at("tolti").size(), 1u) << esito.dump(2);
    EXPECT_FALSE(fs::exists(cache / primo));
    EXPECT_TRUE(fs::exists(cache / secondo / "dati"));
    bool nelCestino = false;
    for (const auto& voce : fs::recursive_directory_iterator(casa.casa() / ".Trash"))
        nelCestino = nelCestino ||
                     (voce.path().filename() == "dati" && prova::leggiFile(voce.path()) == "uno");
    EXPECT_TRUE(nelCestino);
}

TEST(IdDellaPagina, UnIdCheNonENelRapportoFermaTuttoConUnAvviso) {
    CasaFinestra casa;
    Registratore r;
    Finestra f(r, casa.ambiente());
    const auto rapporto = controlla(r, f);
    const auto prima = r.script().size();
    const std::string app = idNellaPagina(rapporto, "Tavelo");
    ASSERT_FALSE(app.empty()) << rapporto.dump(2);

    // Two forms a page could send back: a repaired path and an id of no item.
    for (const std::string estraneo : {"file:/casa/com.kelvart.tavelo.\xEF\xBF\xBD", "server"}) {
        r.avvisi.clear();
        f.ricevi(disinstalla({app, estraneo}));
        r.finisci();
        ASSERT_EQ(r.avvisi.size(), 1u) << estraneo;
        EXPECT_EQ(r.avvisi[0].messaggio, window::avvisoSceltaSconosciuta().messaggio);
        EXPECT_EQ(r.script().size(), prima);
        EXPECT_TRUE(fs::exists(casa.app()));
        EXPECT_FALSE(f.lavoro());
    }
}

}  // namespace
