// Putting an uninstall back from its outcome page: offered only there, one consent on the
// record the alert described, and the restore's outcome shown in the uninstall's form. The
// uninstall really runs on a test home and leaves its record.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/comune/cartella.h"
#include "tests/window/casa_finestra.h"
#include "tests/window/registratore.h"
#include "uninstall/esclusiva.h"
#include "uninstall/ripristino.h"
#include "window/avvisi.h"
#include "window/finestra.h"
#include "window/ripristinabile.h"

namespace {
namespace fs = std::filesystem;
using prova::CasaFinestra;
using prova::Registratore;
using window::Finestra;

// A real uninstall on a test home sets the scene, then this message asks the window to undo it.
// The window reads the run's record, takes the exclusive right on the home, asks for consent and
// restores in the background, reporting through page messages. Disinstallata does the uninstall
// and leaves the recorder with no alerts but with its old scripts, so tests note the script count
// first and look only at what comes after. The tests then vary what happens before, during and
// after the consent, and the last one checks the alert's wording alone.
const nlohmann::json ripristina = {{"azione", "ripristina"}};

// at throws on the null that messaggi gives for a script not in the mostra(...) form, so an
// unexpected script fails the test instead of being skipped.
std::size_t quanti(const std::vector<nlohmann::json>& messaggi, const std::string& stato) {
    return static_cast<std::size_t>(std::count_if(
        messaggi.begin(), messaggi.end(), [&](const auto& m) { return m.at("stato") == stato; }));
}

// A test home after the window uninstalled its app and its data, on the outcome page.
struct Disinstallata {
    // Member order matters: the window is built from the recorder and the home, and destruction
    // runs backwards, so the recorder joins its threads while the home still exists.
    CasaFinestra casa;
    Registratore r;
    Finestra f{r, casa.ambiente()};
    fs::path record;
    // Equal to the record on disk after construction. Tests compare the alert and the outcome
    // against it.
    records::RecordRipristino scritto;
    nlohmann::json esito;

    Disinstallata() {
        // The check has to come first, because the identifiers to uninstall are taken from its
        // report.
        f.ricevi({{"azione", "controlla"}});
        r.finisci();
        std::vector<std::string> scelti;
        // A copy, not a reference: messaggi returns a temporary vector that is gone after this
        // statement.
        const auto rapporto = r.messaggi().back().at("dati");
        // Only the app and data groups are chosen; items of other groups are left out of the
        // request.
        for (const auto& e : rapporto.at("elementi"))
            if (e.at("gruppo") == "app" || e.at("gruppo") == "dati") scelti.push_back(e.at("id"));
        f.ricevi({{"azione", "disinstalla"},
                  {"scelte", {{"elementi", scelti}, {"copia", false}, {"accettaPerdita", true}}}});
        r.finisci();
        // Alerts raised by the uninstall are dropped, so each test counts its own from zero. The
        // recorder's answer stays 0, the first button, which for the restore alert means consent.
        r.avvisi.clear();
        esito = r.messaggi().back();
        // Fatal ASSERT checks need a function returning void and cannot stand in a constructor. A
        // failure there leaves only that method, so the test body still runs.
        aggiungiNonRipristinabili();
    }

    // The record the run left, with what cannot come back added as the run would for a
    // keychain item and a server, so that the alert has them to say.
    void aggiungiNonRipristinabili() {
        ASSERT_EQ(esito.at("stato"), "fine") << esito.dump(2);
        ASSERT_TRUE(esito.at("dati").contains("record")) << esito.dump(2);
        record = esito.at("dati").at("record").get<std::string>();
        auto letto = uninstall::leggiRecord(record);
        ASSERT_TRUE(letto) << record;
        // The dash and the markup characters are there because the title must appear in the alert
        // exactly as recorded.
        letto->nonRipristinabili.push_back({"portachiavi", "Tavelo — accesso <b>", std::nullopt});
        letto->nonRipristinabili.push_back({"server", "Server Tavelo", "/copia/del/database"});
        ASSERT_TRUE(uninstall::scriviRecord(*letto, record, uninstall::Scrittura::aggiorna));
        // Copied only after the write succeeded, so it never describes a record that is not on
        // disk.
        scritto = *letto;
    }
};

TEST(Ripristino, DallEsitoRimetteTuttoComEraDopoUnaSolaConferma) {
    Disinstallata d;
    // Repeated here because a failed ASSERT during construction does not stop this test.
    ASSERT_EQ(d.esito.at("stato"), "fine");
    EXPECT_EQ(d.esito.at("dati").at("ripristinabile"), true) << d.esito.dump(2);
    // An empty list would let the loops over the bin's entries below pass without checking
    // anything.
    ASSERT_FALSE(d.scritto.cestino.empty());
    ASSERT_FALSE(fs::exists(d.casa.app()));
    const auto prima = d.r.script().size();

    d.f.ricevi(ripristina);
    // While it runs the window stays open, and says why.
    EXPECT_TRUE(d.f.lavoro());
    // puoChiudere does more than answer: when it refuses during a restore it also raises an alert,
    // which is the second one expected below.
    EXPECT_FALSE(d.f.puoChiudere());
    d.r.finisci();

    ASSERT_EQ(d.r.avvisi.size(), 2u);
    EXPECT_EQ(d.r.avvisi[1].messaggio, "Il ripristino è in corso");
    const auto atteso = window::avvisoRipristino(d.scritto);
    EXPECT_EQ(d.r.avvisi[0].messaggio, "Rimettere Tavelo com'era?");
    EXPECT_EQ(d.r.avvisi[0].informativo, atteso.informativo);
    for (const auto& v : d.scritto.nonRipristinabili)
        EXPECT_NE(d.r.avvisi[0].informativo.find(v.titolo), std::string::npos) << v.titolo;
    const auto tutti = d.r.messaggi();
    // Drops the messages of the check and the uninstall, leaving those of the restore.
    const std::vector<nlohmann::json> messaggi(tutti.begin() + static_cast<std::ptrdiff_t>(prima),
                                               tutti.end());
    ASSERT_FALSE(messaggi.empty());
    EXPECT_EQ(messaggi.front().at("stato"), "ripristino");
    // The first message only announces the start, so progress from the restore itself needs at
    // least a second one.
    EXPECT_GT(quanti(messaggi, "ripristino"), 1u) << "no progress from the restore itself";
    ASSERT_EQ(messaggi.back().at("stato"), "ripristinato");
    const auto& esito = messaggi.back().at("dati");
    EXPECT_EQ(esito.at("ripristinati").size(), d.scritto.cestino.size()) << esito.dump(2);
    EXPECT_EQ(esito.at("nonRipristinati").size(), 0u) << esito.dump(2);
    // The two entries added by the fixture are counted here: what cannot come back is listed as
    // work for the user, not as a failure.
    EXPECT_EQ(esito.at("daFareAMano").size(), d.scritto.nonRipristinabili.size()) << esito.dump(2);
    EXPECT_EQ(esito.at("record"), d.record.string());
    ASSERT_TRUE(esito.contains("registro"));
    EXPECT_TRUE(fs::is_regular_file(esito.at("registro").get<std::string>()));
    for (const auto& v : d.scritto.cestino) {
        // symlink_status looks at the entry itself, so a restored link counts as present even if
        // its target is missing.
        EXPECT_TRUE(fs::exists(fs::symlink_status(v.percorso))) << v.percorso;
        EXPECT_FALSE(fs::exists(fs::symlink_status(v.nelCestino))) << v.nelCestino;
    }
    EXPECT_TRUE(fs::exists(d.casa.app() / "Contents/Info.plist"));
    EXPECT_FALSE(d.f.lavoro());

    EXPECT_TRUE(d.f.puoChiudere());

    // One restore per outcome: the page is no longer on it.
    const auto dopo = d.r.script().size();
    // With the outcome already used, the request is dropped before the alert. The count of two
    // also shows that the successful puoChiudere above raised none.
    d.f.ricevi(ripristina);
    d.r.finisci();
    EXPECT_EQ(d.r.avvisi.size(), 2u);
    EXPECT_EQ(d.r.script().size(), dopo);
}

// The home's right taken for the alert is the one the restore runs under: between the consent
// and the restore's start no other run can take the home.
TEST(Ripristino, IlDirittoSullaCasaPassaAlRipristino) {
    Disinstallata d;
    // Keeps the background task from starting, which freezes the moment between consent and
    // restore.
    d.r.trattieni = true;
    d.f.ricevi(ripristina);
    ASSERT_TRUE(d.r.trattenuto);
    // The right is refused even to a second request from the same process, so the test can probe
    // it directly.
    EXPECT_EQ(uninstall::prendiEsclusiva(d.casa.ambiente().casa).stato,
              uninstall::Esclusiva::Stato::occupata);
    // Runs the kept task on the test's own thread; what it queued for the main thread waits for
    // finisci.
    d.r.trattenuto();
    // Destroys whatever the task captured, so nothing held there can keep the home occupied when
    // it is asked for again below.
    d.r.trattenuto = {};
    d.r.finisci();
    const auto esito = d.r.messaggi().back();
    ASSERT_EQ(esito.at("stato"), "ripristinato") << esito.dump(2);
    EXPECT_EQ(esito.at("dati").at("nonRipristinati").size(), 0u) << esito.dump(2);
    EXPECT_EQ(uninstall::prendiEsclusiva(d.casa.ambiente().casa).stato,
              uninstall::Esclusiva::Stato::presa);
}

// The restore belongs to the outcome page: before any uninstall, and once a new check left
// that page, it starts nothing and asks nothing.
TEST(Ripristino, FuoriDallEsitoNonFaNiente) {
    {
        CasaFinestra casa;
        Registratore r;
        Finestra f(r, casa.ambiente());
        // Sent before any check; the second request further down comes after a check but still
        // before any uninstall.
        f.ricevi(ripristina);
        f.ricevi({{"azione", "controlla"}});
        r.finisci();
        const auto prima = r.script().size();
        f.ricevi(ripristina);
        r.finisci();
        EXPECT_TRUE(r.avvisi.empty());
        EXPECT_EQ(r.script().size(), prima);
        // Counts over all messages, so it covers the first request too, which was sent before
        // prima was taken.
        EXPECT_EQ(quanti(r.messaggi(), "ripristino"), 0u);
    }
    Disinstallata d;
    // A new check leaves the outcome page, and the record still on disk is not enough to allow a
    // restore.
    d.f.ricevi({{"azione", "controlla"}});
    d.r.finisci();
    const auto prima = d.r.script().size();
    d.f.ricevi(ripristina);
    d.r.finisci();
    EXPECT_TRUE(d.r.avvisi.empty());
    EXPECT_EQ(d.r.script().size(), prima);
    EXPECT_FALSE(fs::exists(d.casa.app()));
}

// What arrives while the alert is open starts nothing; the restore that runs afterwards is the
// one confirmed, once.
struct DuranteLAvviso {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* nome;
    nlohmann::json messaggio;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of the struct. Failures
// then show the case name instead of raw bytes.
void PrintTo(const DuranteLAvviso& caso, std::ostream* uscita) {
    *uscita << caso.nome;
}

class RipristinoDuranteLAvviso : public ::testing::TestWithParam<DuranteLAvviso> {};

TEST_P(RipristinoDuranteLAvviso, NonAvviaNulla) {
    Disinstallata d;
    const auto prima = d.r.script().size();
    // Delivers the message once. If a second alert did open, its callback would otherwise send the
    // message again and recurse.
    bool consegnato = false;
    d.r.mentreAperto = [&](const window::Avviso&) {
        if (consegnato) return;
        consegnato = true;
        EXPECT_TRUE(d.f.lavoro());
        // Unlike during the restore, this refusal adds no alert, since one is already open: the
        // total is still 1 at the end.
        EXPECT_FALSE(d.f.puoChiudere());
        d.f.ricevi(GetParam().messaggio);
        // Stands for the nested loop of a real alert, which keeps running main thread tasks while
        // it is open.
        d.r.finisci();
        EXPECT_EQ(d.r.script().size(), prima) << "something started during the alert";
    };
    d.f.ricevi(ripristina);
    d.r.finisci();
    const auto tutti = d.r.messaggi();
    const std::vector<nlohmann::json> messaggi(tutti.begin() + static_cast<std::ptrdiff_t>(prima),
                                               tutti.end());
    EXPECT_EQ(d.r.avvisi.size(), 1u) << "a second confirmation was opened";
    EXPECT_EQ(quanti(messaggi, "ripristinato"), 1u);
    // The fixture's own messages were cut off by prima, so a summary or an outcome here could only
    // come from the message sent during the alert.
    EXPECT_EQ(quanti(messaggi, "riepilogo"), 0u);
    EXPECT_EQ(quanti(messaggi, "fine"), 0u);
    EXPECT_TRUE(fs::exists(d.casa.app()));
}

INSTANTIATE_TEST_SUITE_P(
    Ripristino, RipristinoDuranteLAvviso,
    ::testing::Values(DuranteLAvviso{"ripristina", {{"azione", "ripristina"}}},
                      DuranteLAvviso{"controlla", {{"azione", "controlla"}}},
                      DuranteLAvviso{
                          "disinstalla",
                          {{"azione", "disinstalla"},
                           {"scelte", {{"elementi", {"app"}}, {"accettaPerdita", true}}}}}),
    [](const auto& caso) { return std::string(caso.param.nome); });

// Every way the consent can fail leaves the home as the uninstall left it.
struct Rifiuto {
    const char* nome;
    // Index into the alert's buttons: 0 consents, 1 is "Annulla".
    int risposta;
    /// What happens while the confirmation is open.
    std::function<void(Disinstallata&)> durante;
    /// The alert's title shown after the confirmation, if any.
    const char* poi;
};

void PrintTo(const Rifiuto& caso, std::ostream* uscita) {
    *uscita << caso.nome;
}

class RipristinoRifiutato : public ::testing::TestWithParam<Rifiuto> {};

TEST_P(RipristinoRifiutato, NonRimetteNiente) {
    Disinstallata d;
    const auto prima = d.r.script().size();
    d.r.risposta = GetParam().risposta;
    // The callback runs for each alert, including the error that may follow, so the title check
    // keeps the interference to the confirmation alone.
    d.r.mentreAperto = [&](const window::Avviso& avviso) {
        // An empty std::function throws when called, hence the test before the call.
        if (avviso.messaggio == "Rimettere Tavelo com'era?" && GetParam().durante)
            GetParam().durante(d);
    };
    d.f.ricevi(ripristina);
    d.r.finisci();
    ASSERT_GE(d.r.avvisi.size(), 1u);
    EXPECT_EQ(d.r.avvisi[0].messaggio, "Rimettere Tavelo com'era?");
    if (GetParam().poi) {
        ASSERT_EQ(d.r.avvisi.size(), 2u);
        EXPECT_EQ(d.r.avvisi[1].messaggio, GetParam().poi);
    } else {
        EXPECT_EQ(d.r.avvisi.size(), 1u);
    }
    // Not even the first progress message may go out: the page stays on the outcome.
    EXPECT_EQ(d.r.script().size(), prima);
    EXPECT_FALSE(fs::exists(d.casa.app()));
    EXPECT_FALSE(d.f.lavoro());
}

const char* const illeggibile = "Non riesco a leggere il record della disinstallazione";

// Only the first case answers no. The others answer yes, but the page has asked to close, or the
// record was altered or removed while the alert was open, and the consent no longer counts.
INSTANTIATE_TEST_SUITE_P(
    Ripristino, RipristinoRifiutato,
    ::testing::Values(Rifiuto{"annullato", 1, {}, nullptr},
                      Rifiuto{"chiusoDuranteLAvviso", 0,
                              [](Disinstallata& d) {
                                  d.f.ricevi({{"azione", "chiudi"}});
                              },
                              nullptr},
                      // The record the user agreed to is no longer the one under its name.
                      Rifiuto{"recordCambiato", 0,
                              [](Disinstallata& d) {
                                  auto altro = d.scritto;
                                  // The altered record is still valid and readable, with one bin
                                  // entry fewer, so what stops the restore is the difference from
                                  // the record the alert described.
                                  altro.cestino.pop_back();
                                  ASSERT_TRUE(uninstall::scriviRecord(
                                      altro, d.record, uninstall::Scrittura::aggiorna));
                              },
                              illeggibile},
                      Rifiuto{"recordTolto", 0, [](Disinstallata& d) { fs::remove(d.record); },
                              illeggibile}),
    [](const auto& caso) { return std::string(caso.param.nome); });

TEST(Ripristino, RecordMancanteOCasaOccupataSiDiconoSenzaChiedere) {
    Disinstallata d;
    const auto prima = d.r.script().size();
    {
        // Holds the home until the end of this block, as another run would.
        auto altra = uninstall::prendiEsclusiva(d.casa.casa());
        ASSERT_EQ(altra.stato, uninstall::Esclusiva::Stato::presa);
        d.f.ricevi(ripristina);
        d.r.finisci();
        ASSERT_EQ(d.r.avvisi.size(), 1u);
        EXPECT_EQ(d.r.avvisi[0].messaggio, "Un'altra disinstallazione è in corso");
    }
    const fs::path spostato = d.record.string() + ".via";
    // Renamed rather than deleted, so that the same record can return for the last part.
    fs::rename(d.record, spostato);
    d.f.ricevi(ripristina);
    d.r.finisci();
    ASSERT_EQ(d.r.avvisi.size(), 2u);
    EXPECT_EQ(d.r.avvisi[1].messaggio, illeggibile);
    EXPECT_EQ(d.r.script().size(), prima);
    EXPECT_FALSE(fs::exists(d.casa.app()));

    // Both gone: now the confirmation comes, and the restore runs.
    fs::rename(spostato, d.record);
    // The two failed attempts did not use up the outcome page, so the same request now reaches the
    // confirmation.
    d.f.ricevi(ripristina);
    d.r.finisci();
    ASSERT_EQ(d.r.avvisi.size(), 3u);
    EXPECT_EQ(d.r.avvisi[2].messaggio, "Rimettere Tavelo com'era?");
    EXPECT_TRUE(fs::exists(d.casa.app()));
}

TEST(Ripristino, LAvvisoDiceQuantoTornaEChePersoResta) {
    records::RecordRipristino record;
    // Blank entries are enough, since the alert uses only their number.
    record.cestino.resize(3);
    record.copia = records::CopiaSicurezza{};
    // Two preferences but one counted: only the exported one can be imported again, so the text
    // says "1 impostazione".
    record.preferenze = {{"a", records::Esportazione::esportate, "x"},
                         {"b", records::Esportazione::strumentoAssente, std::nullopt}};
    // Each kind gets its own label, and the path stored with the server does not appear in the
    // text.
    record.nonRipristinabili = {{"portachiavi", "Accesso a Tavelo", std::nullopt},
                                {"profilo", "Tavelo VPN", std::nullopt},
                                {"server", "Server Tavelo", "/d"}};
    const auto avviso = window::avvisoRipristino(record);
    EXPECT_EQ(avviso.informativo,
              "Tornano al loro posto 3 elementi dal Cestino (i dati che il Cestino non ha più, "
              "dalla copia) e si reimporta 1 impostazione. Niente viene sovrascritto: se il "
              "posto di un elemento è occupato, l'elemento resta nel Cestino.\n\nNon possono "
              "tornare, vanno rifatti a mano:\n  • Portachiavi: Accesso a Tavelo\n  • Profilo: "
              "Tavelo VPN\n  • Server: Server Tavelo");
    // The order is a contract with the code that reads the answer: consent is 0 and cancel is 1.
    EXPECT_EQ(avviso.pulsanti, (std::vector<std::string>{"Rimetti com'era", "Annulla"}));

    // One entry switches the sentence to the singular, and each part emptied below removes its
    // clause from the text.
    record.cestino.resize(1);
    record.copia.reset();
    record.preferenze.clear();
    record.nonRipristinabili.clear();
    EXPECT_EQ(window::avvisoRipristino(record).informativo,
              "Torna al suo posto 1 elemento dal Cestino. Niente viene sovrascritto: se il posto "
              "di un elemento è occupato, l'elemento resta nel Cestino.");
    // A single bin entry is enough to make a restore worth offering; with that gone too, nothing
    // remains to put back.
    EXPECT_TRUE(window::daRipristinare(record));
    record.cestino.clear();
    EXPECT_FALSE(window::daRipristinare(record));
}

}  // namespace
