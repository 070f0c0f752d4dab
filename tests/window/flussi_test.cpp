// The check and the uninstall started from the page, on a real test home.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/window/casa_finestra.h"
#include "tests/window/registratore.h"
#include "window/avvisi.h"
#include "window/finestra.h"

namespace {
namespace fs = std::filesystem;
using prova::CasaFinestra;
using prova::Registratore;
using window::Finestra;

std::vector<std::string> stati(const std::vector<nlohmann::json>& messaggi) {
    std::vector<std::string> uscita;
    for (const auto& m : messaggi) uscita.push_back(m.at("stato"));
    return uscita;
}

// Runs a check to its end and returns its report as the page received it.
nlohmann::json controlla(Registratore& r, Finestra& f) {
    // ricevi starts the check and returns while it is still running; finisci carries it to its
    // end, and the last message is then the report.
    f.ricevi({{"azione", "controlla"}});
    r.finisci();
    const auto messaggi = r.messaggi();
    return messaggi.empty() ? nlohmann::json() : messaggi.back().at("dati");
}

// The id of the client's container, the item that holds its queue databases.
std::string contenitore(const CasaFinestra& casa) {
    return "file:" + (casa.casa() / "Library/Containers/com.kelvart.tavelo").string();
}

// A request in the shape the page sends; `accetta` is the user's acceptance of losing unsent
// changes. Malformed requests are written out by hand in the test that needs them.
nlohmann::json disinstalla(std::vector<std::string> elementi, bool copia, bool accetta) {
    return {{"azione", "disinstalla"},
            {"scelte", {{"elementi", elementi}, {"copia", copia}, {"accettaPerdita", accetta}}}};
}

TEST(Controllo, MandaInizioAvanzamentiERiepilogoInOrdine) {
    CasaFinestra casa;
    Registratore r;
    Finestra f(r, casa.ambiente());
    f.ricevi({{"azione", "controlla"}});
    EXPECT_TRUE(f.lavoro());
    // Asking is not a plain query: when a check makes the answer no, it also opens the alert
    // examined next, so a further call here would add one to r.avvisi.
    EXPECT_FALSE(f.puoChiudere());  // the close guard holds during a check
    ASSERT_EQ(r.avvisi.size(), 1u);
    EXPECT_EQ(r.avvisi[0].messaggio, "La disinstallazione è in corso");
    EXPECT_EQ(r.avvisi[0].informativo,
              "Aspetta che finisca: interromperla a metà lascerebbe Tavelo installata solo in "
              "parte.");
    EXPECT_TRUE(r.avvisi[0].pulsanti.empty());
    f.ricevi({{"azione", "controlla"}});  // ignored: a check is running
    r.finisci();

    const auto messaggi = r.messaggi();
    ASSERT_GE(messaggi.size(), 3u);
    EXPECT_EQ(messaggi.front(), (nlohmann::json{{"stato", "controllo"},
                                                {"prova", true},
                                                {"dati", {{"fase", "Comincio il controllo…"}}}}));
    // The first and the last message are checked apart, so the loop runs on those between; i + 1 <
    // size() avoids subtracting from an unsigned size. The fraction travels as text and must have
    // a point, which formatting with a decimal comma would break.
    for (std::size_t i = 1; i + 1 < messaggi.size(); ++i) {
        EXPECT_EQ(messaggi[i].at("stato"), "controllo");
        const auto frazione = messaggi[i].at("dati").at("frazione").get<std::string>();
        EXPECT_NE(frazione.find('.'), std::string::npos) << frazione;
    }
    EXPECT_EQ(messaggi[messaggi.size() - 2].at("dati"),
              (nlohmann::json{{"fase", "Controllo completato."}, {"frazione", "1.0"}}));
    EXPECT_EQ(messaggi.back().at("stato"), "riepilogo");
    const auto tutti = stati(messaggi);
    // One summary after two requests shows that the second was dropped and not queued.
    EXPECT_EQ(std::count(tutti.begin(), tutti.end(), "riepilogo"), 1);
    for (const auto& m : messaggi) EXPECT_EQ(m.at("prova"), true);

    const auto& rapporto = messaggi.back().at("dati");
    EXPECT_TRUE(rapporto.at("elementi").is_array());
    bool app = false;
    for (const auto& e : rapporto.at("elementi"))
        app = app || e.at("id") == "app:" + casa.app().string();
    EXPECT_TRUE(app) << rapporto.dump(2);
    EXPECT_FALSE(f.lavoro());
    EXPECT_TRUE(f.puoChiudere());
    // Still 1: puoChiudere just above answered yes without an alert.
    EXPECT_EQ(r.avvisi.size(), 1u);
}

TEST(Controllo, UnNuovoControlloSostituisceIlRapporto) {
    CasaFinestra casa;
    Registratore r;
    Finestra f(r, casa.ambiente());
    // This first report is taken while the home has no queue; the database is added after it, so
    // the second report must come from a fresh look at the disk.
    const auto primo = controlla(r, f);
    casa.codaSemplice("valmoreto_local.sqlite", 3);
    const auto secondo = controlla(r, f);
    EXPECT_TRUE(primo.at("code").empty());
    ASSERT_EQ(secondo.at("code").size(), 1u);
    EXPECT_EQ(f.rapporto()->modificheNonInviate(), 3);
}

TEST(Controllo, ApriTaveloApreLaPrimaAppDelControllo) {
    CasaFinestra casa;
    Registratore r;
    Finestra f(r, casa.ambiente());
    // The app to open is taken from the window's report, so before a check there is none.
    f.ricevi({{"azione", "apriTavelo"}});
    EXPECT_TRUE(r.applicazioni.empty());  // no check yet
    controlla(r, f);
    f.ricevi({{"azione", "apriTavelo"}});
    EXPECT_EQ(r.applicazioni, std::vector<fs::path>{casa.app()});
}

TEST(Controllo, ApriTaveloSenzaAppNonFaNulla) {
    CasaFinestra casa;
    fs::remove_all(casa.app());
    Registratore r;
    Finestra f(r, casa.ambiente());
    controlla(r, f);
    f.ricevi({{"azione", "apriTavelo"}});
    EXPECT_TRUE(r.applicazioni.empty());
}

TEST(Disinstalla, RifiutiSilenziosi) {
    CasaFinestra casa;
    casa.codaSemplice("valmoreto_local.sqlite", 2);
    Registratore r;
    Finestra f(r, casa.ambiente());
    const std::string app = "app:" + casa.app().string();
    // There is no report yet, so even a complete request with the loss accepted is dropped.
    f.ricevi(disinstalla({app}, true, true));  // before any check
    controlla(r, f);
    // A status sent to the page would add a script, so an unchanged size at the end means the page
    // heard nothing.
    const auto prima = r.script().size();
    // In order: no items; loss not accepted; acceptance left out; acceptance as the text "true"; a
    // number among the ids. The middle three choose the container because it holds the 2 changes:
    // with the app alone no acceptance would be due.
    const nlohmann::json rifiuti[] = {
        disinstalla({}, true, true),
        disinstalla({app, contenitore(casa)}, true, false),  // unsent changes not accepted
        {{"azione", "disinstalla"},
         {"scelte", {{"elementi", {app, contenitore(casa)}}, {"copia", true}}}},
        {{"azione", "disinstalla"},
         {"scelte", {{"elementi", {app, contenitore(casa)}}, {"accettaPerdita", "true"}}}},
        {{"azione", "disinstalla"}, {"scelte", {{"elementi", {app, 3}}, {"accettaPerdita", true}}}},
    };
    for (const auto& rifiuto : rifiuti) f.ricevi(rifiuto);
    r.finisci();
    EXPECT_TRUE(r.avvisi.empty());
    EXPECT_EQ(r.script().size(), prima);
    EXPECT_TRUE(fs::exists(casa.app()));
}

TEST(Disinstalla, AnnullaNonCambiaNullaEPoiLaConfermaDisinstalla) {
    CasaFinestra casa;
    casa.codaSemplice("valmoreto_local.sqlite", 2);
    Registratore r;
    Finestra f(r, casa.ambiente());
    controlla(r, f);
    const auto prima = r.script().size();
    const std::string app = "app:" + casa.app().string();

    // The answer is the index of the pressed button, in the order "Disinstalla", "Annulla".
    r.risposta = 1;  // "Annulla"
    f.ricevi(disinstalla({app}, false, true));
    r.finisci();
    ASSERT_EQ(r.avvisi.size(), 1u);
    EXPECT_EQ(r.avvisi[0].informativo,
              window::avvisoConferma(*f.rapporto(), {app}, window::Copia::senza, base::Casa::prova)
                  .informativo);
    EXPECT_EQ(r.script().size(), prima);
    EXPECT_FALSE(f.lavoro());

    r.risposta = 0;  // "Disinstalla"
    f.ricevi(disinstalla({app, app}, true, true));
    // The alert has been answered inside ricevi, and the uninstall is still going on after it
    // returns, until finisci.
    EXPECT_TRUE(f.lavoro());
    EXPECT_FALSE(f.puoChiudere());
    f.ricevi(disinstalla({app}, true, true));  // ignored while the uninstall runs
    f.ricevi({{"azione", "controlla"}});       // ignored too
    r.finisci();
    // Counted from the start of the test: the cancelled confirmation, the accepted one at index 1
    // and the close guard.
    EXPECT_EQ(r.avvisi.size(), 3u);  // confirmation, close guard; no second confirmation
    // The item sent twice is one item, told once.
    EXPECT_EQ(r.avvisi[1].informativo,
              window::avvisoConferma(*f.rapporto(), {app}, window::Copia::con, base::Casa::prova)
                  .informativo);

    const auto messaggi = r.messaggi();
    // `prima` was counted on scripts but is used as an index into the messages, which holds as
    // long as each message reaches the page as one script. The cut keeps the check's messages out
    // of the order examined below.
    const std::vector<nlohmann::json> dopo(messaggi.begin() + static_cast<long>(prima),
                                           messaggi.end());
    ASSERT_GE(dopo.size(), 3u);
    EXPECT_EQ(dopo.front().at("dati"), (nlohmann::json{{"fase", "Comincio…"}}));
    for (std::size_t i = 0; i + 1 < dopo.size(); ++i) EXPECT_EQ(dopo[i].at("stato"), "esecuzione");
    EXPECT_EQ(dopo.back().at("stato"), "fine");
    const auto& esito = dopo.back().at("dati");
    EXPECT_TRUE(esito.contains("tolti") && esito.contains("nonTolti") &&
                esito.contains("daFareAMano"));
    EXPECT_FALSE(f.lavoro());
    EXPECT_FALSE(fs::exists(casa.app()));
    EXPECT_FALSE(fs::is_empty(casa.casa() / ".Trash")) << esito.dump(2);
    // One entry, although the request named the app twice.
    EXPECT_EQ(esito.at("tolti").size(), 1u) << esito.dump(2);
    // The report stays: a further request works on it.
    ASSERT_TRUE(f.rapporto().has_value());
}

TEST(Disinstalla, CodaIllegibileChiedeLAccettazioneSenzaContareModifiche) {
    CasaFinestra casa;
    casa.codaIllegibile("valmoreto_local.sqlite");
    Registratore r;
    Finestra f(r, casa.ambiente());
    const auto rapporto = controlla(r, f);
    ASSERT_EQ(rapporto.at("code").size(), 1u);
    ASSERT_EQ(rapporto.at("code")[0].at("letto"), false);
    r.risposta = 1;
    const std::string app = "app:" + casa.app().string();
    // An unreadable queue gives no count of changes, yet acceptance is still due, since a loss
    // cannot be ruled out.
    f.ricevi(disinstalla({app, contenitore(casa)}, true, false));
    EXPECT_TRUE(r.avvisi.empty());
    f.ricevi(disinstalla({app, contenitore(casa)}, true, true));
    ASSERT_EQ(r.avvisi.size(), 1u);
    // The words used for a counted loss must not appear, as no number is known.
    EXPECT_EQ(r.avvisi[0].informativo.find("andranno perse"), std::string::npos);
}

TEST(Disinstalla, SenzaModificheNonServeLAccettazione) {
    CasaFinestra casa;
    casa.codaSemplice("valmoreto_local.sqlite", 0);
    Registratore r;
    Finestra f(r, casa.ambiente());
    controlla(r, f);
    // Answered "Annulla", so the test sees the alert open without going on to a removal.
    r.risposta = 1;
    f.ricevi(disinstalla({"portachiavi"}, false, false));
    EXPECT_EQ(r.avvisi.size(), 1u);
}

// WebKit brings its own SQLite; loaded as the window module loads it (local scope), it must
// not stand in for the client's SQLCipher when an encrypted queue is read.
TEST(Controllo, CodaCifrataLettaConWebKitCaricato) {
    void* webkit = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(webkit, nullptr) << dlerror();
    // RTLD_NOLOAD loads nothing and gives a handle if the library is already in the process, so
    // this proves that SQLite is present beside WebKit; without it the test could pass with no
    // rival library around.
    ASSERT_NE(dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD), nullptr);
    CasaFinestra casa;
    const auto chiavi = casa.codaCifrata("valmoreto_local_cifrato.sqlite", "chiave segreta", 4);
    casa.codaSemplice("valmoreto_local.sqlite", 1);
    // Set before the check and cleared right after it, so that later tests in this process don't
    // see the key file.
    setenv("TAVELO_DISINSTALLA_CHIAVI_PROVA", chiavi.c_str(), 1);
    Registratore r;
    Finestra f(r, casa.ambiente());
    const auto rapporto = controlla(r, f);
    unsetenv("TAVELO_DISINSTALLA_CHIAVI_PROVA");
    ASSERT_EQ(rapporto.at("code").size(), 2u) << rapporto.dump(2);
    std::int64_t totale = 0;
    bool conCodice = false;
    for (const auto& coda : rapporto.at("code")) {
        EXPECT_EQ(coda.at("letto"), true) << coda.dump();
        totale += coda.at("modificheCrm").get<std::int64_t>();
        conCodice = conCodice || coda.contains("codiceRecupero");
    }
    // 4 from the encrypted queue and 1 from the plain one: had the encrypted file been opened by a
    // library that can't decrypt it, its 4 would not be in the total.
    EXPECT_EQ(totale, 5);
    EXPECT_TRUE(conCodice);
}

TEST(Disinstalla, LAccettazioneSoloSeSiTolgonoLeCode) {
    // The queue lies in the client's container: removing the app alone loses none of it, and
    // the window asks for no acceptance, as the page does not.
    CasaFinestra casa;
    casa.codaSemplice("valmoreto_local.sqlite", 2);
    Registratore r;
    Finestra f(r, casa.ambiente());
    controlla(r, f);
    r.risposta = 1;  // "Annulla"
    const std::string app = "app:" + casa.app().string();
    // No acceptance is given, yet the confirmation opens, because the 2 changes stay with the
    // container.
    f.ricevi(disinstalla({app}, false, false));
    ASSERT_EQ(r.avvisi.size(), 1u);
    EXPECT_EQ(r.avvisi[0].informativo.find("andranno perse"), std::string::npos)
        << r.avvisi[0].informativo;
    f.ricevi(disinstalla({app, contenitore(casa)}, false, false));
    EXPECT_EQ(r.avvisi.size(), 1u);  // refused silently
    f.ricevi(disinstalla({contenitore(casa)}, false, true));
    ASSERT_EQ(r.avvisi.size(), 2u);
    EXPECT_TRUE(
        r.avvisi[1].informativo.ends_with("\n\n2 modifiche mai arrivate al server andranno perse."))
        << r.avvisi[1].informativo;
    // Both alerts were answered "Annulla" and the request between them was refused, so the app
    // must still be in its place.
    EXPECT_TRUE(fs::exists(casa.app()));
}

}  // namespace
