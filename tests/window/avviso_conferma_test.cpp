// What the confirmation tells and what the window guards: this choice's kinds, size and
// fates, and the loss of only the queues that the chosen items hold.
#include <gtest/gtest.h>

#include "support/formati.h"
#include "window/avvisi.h"
#include "window/id_pagina.h"
#include "window/perdita.h"

namespace {
using records::Gruppo;

// The container item and the queue files share this prefix, since perditaDi ties a queue to a
// chosen item by path; if the two drifted apart, the container would no longer hold its queue.
const std::string contenitore = "/casa/Library/Containers/com.kelvart.tavelo";

// A report with one item of each kind and one plain queue with `modifiche` changes inside
// the client's container.
records::Rapporto rapporto(std::int64_t modifiche = 1) {
    records::Rapporto r;
    // App and container sum to 1500000 bytes; cache, keychain and profiles add 0. The keychain and
    // the profiles have no path, so no queue can be theirs by location.
    r.elementi = {
        {"app:/casa/Applications/Tavelo.app", Gruppo::app, "Tavelo", "",
         "/casa/Applications/Tavelo.app", 1000000, true},
        {"file:" + contenitore, Gruppo::dati, "Contenitore", "", contenitore, 500000, true},
        {"file:/casa/Library/Caches/com.kelvart.tavelo", Gruppo::resti, "Cache", "",
         "/casa/Library/Caches/com.kelvart.tavelo", 0, true},
        {"portachiavi", Gruppo::portachiavi, "Voci", "", std::nullopt, 0, true},
        {"profilo:a", Gruppo::profili, "Profilo A", "", std::nullopt, 0, true},
        {"profilo:b", Gruppo::profili, "Profilo B", "", std::nullopt, 0, true},
        {"server", Gruppo::server, "Server", "", "/casa/Library/Application Support/Tavelo Server",
         20000, true},
    };
    // This queue lies below the container's path, so the container item holds it and the app does
    // not. `modifiche` fills the first counter after the read flag.
    r.code = {
        {contenitore + "/Data/Documents/valmoreto_local.sqlite", true, modifiche, 0, 0, {}, {}}};
    // These two names make the alert say "le 2 voci", although the keychain is a single item of
    // the report.
    r.vociPortachiavi = {"accesso", "chiave"};
    return r;
}

const std::string app = "app:/casa/Applications/Tavelo.app";
const std::string dati = "file:" + contenitore;
const std::string resto = "file:/casa/Library/Caches/com.kelvart.tavelo";
// Expected whenever something goes to the Trash; the rows with the keychain or the profiles alone
// must end without it.
const std::string rimetti =
    " Quello che va nel Cestino si può rimettere al suo posto con \"Rimetti tutto com'era…\" "
    "alla fine.";

// Each row fixes the whole text, so the order of the sentences and the singular and plural forms
// count too: 7 changes end in "andranno perse", 1 in "andrà persa". The app alone tells no loss
// although the report has a queue, and no copy even with Copia::con.
TEST(AvvisoConferma, RaccontaQuestaScelta) {
    const auto mega = support::formattaByte(1000000);
    const auto emezzo = support::formattaByte(1500000);
    const struct {
        const char* nome;
        std::vector<std::string> elementi;
        window::Copia copia;
        base::Casa casa;
        std::int64_t modifiche;
        std::string atteso;
    } casi[] = {
        {"solo l'app: niente copia, niente perdita",
         {app},
         window::Copia::con,
         base::Casa::reale,
         1,
         "Verrà tolto 1 elemento, " + mega + " in tutto: 1 app. App e dati vanno nel Cestino." +
             rimetti},
        {"l'app due volte conta una",
         {app, app},
         window::Copia::senza,
         base::Casa::reale,
         1,
         "Verrà tolto 1 elemento, " + mega + " in tutto: 1 app. App e dati vanno nel Cestino." +
             rimetti},
        {"app e dati con la copia e una modifica",
         {app, dati},
         window::Copia::con,
         base::Casa::reale,
         1,
         "Verranno tolti 2 elementi, " + emezzo +
             " in tutto: 1 app e 1 cartella di dati locali. "
             "App e dati vanno nel Cestino. Prima viene fatta una copia dei dati locali in "
             "Documenti." +
             rimetti + "\n\n1 modifica mai arrivata al server andrà persa."},
        {"i dati senza copia, 7 modifiche",
         {dati},
         window::Copia::senza,
         base::Casa::reale,
         7,
         "Verrà tolto 1 elemento, " + support::formattaByte(500000) +
             " in tutto: 1 cartella di dati locali. App e dati vanno nel Cestino." + rimetti +
             "\n\n7 modifiche mai arrivate al server andranno perse."},
        {"quello che non torna",
         {"portachiavi", "profilo:a", "profilo:b"},
         window::Copia::con,
         base::Casa::reale,
         1,
         "Verranno tolti 3 elementi: le 2 voci del Portachiavi e 2 profili. Le voci del "
         "Portachiavi "
         "e i profili si cancellano subito: non si potranno rimettere."},
        {"un profilo solo",
         {"profilo:b"},
         window::Copia::senza,
         base::Casa::reale,
         1,
         "Verrà tolto 1 elemento: 1 profilo. Il profilo si cancella subito: non si potrà "
         "rimettere."},
        {"il server",
         {"server", resto},
         window::Copia::senza,
         base::Casa::reale,
         1,
         "Verranno tolti 2 elementi, " + support::formattaByte(20000) +
             " in tutto: 1 elemento del server e 1 resto. App e dati vanno nel Cestino. Il server "
             "viene tolto dopo aver copiato il suo database in Documenti, e non si potrà "
             "rimettere." +
             rimetti},
        {"il server nella prova resta",
         {"server", app},
         window::Copia::senza,
         base::Casa::prova,
         1,
         "Verrà tolto 1 elemento, " + mega +
             " in tutto: 1 app. App e dati vanno nel Cestino. "
             "Nella prova il server non viene tolto: resta com'è." +
             rimetti},
    };
    for (const auto& c : casi) {
        const auto avviso =
            window::avvisoConferma(rapporto(c.modifiche), c.elementi, c.copia, c.casa);
        EXPECT_EQ(avviso.informativo, c.atteso) << c.nome;
        EXPECT_EQ(avviso.messaggio, "Disinstallare Tavelo da questo Mac?");
        EXPECT_EQ(avviso.pulsanti, (std::vector<std::string>{"Disinstalla", "Annulla"}));
        EXPECT_EQ(avviso.primo, window::Avviso::Primo::distruttivo);
        EXPECT_EQ(avviso.stile, window::Avviso::Stile::critico);
    }
}

// With 0 changes in the readable queue, the unreadable one is the sole source of a loss text,
// which must give no number because its 0 was never counted.
TEST(AvvisoConferma, UnaCodaIllegibileSenzaContarla) {
    auto r = rapporto(0);
    r.code.push_back({"/altrove/valmoreto_local_cifrato.sqlite", false, 0, 0, 0, {}, {}});
    // Held by the keychain, whose key it would need; not by the app.
    const auto conPortachiavi =
        window::avvisoConferma(r, {"portachiavi"}, window::Copia::senza, base::Casa::reale);
    EXPECT_TRUE(conPortachiavi.informativo.ends_with(
        "\n\nUna coda di modifiche non si è potuta leggere: quello che contiene, se non è ancora "
        "arrivato al server, andrà perso."))
        << conPortachiavi.informativo;
    const auto soloApp = window::avvisoConferma(r, {app}, window::Copia::senza, base::Casa::reale);
    // The loss paragraph is set off by a blank line, so finding none shows that the app's alert
    // has no such paragraph.
    EXPECT_EQ(soloApp.informativo.find("\n\n"), std::string::npos) << soloApp.informativo;
}

// Three queues with different counts, so each sum tells which were taken: 3 in the container, 4 in
// the demo one, 5 in an encrypted file outside both. Choosing both containers gives 3 + 4 = 7.
TEST(Perdita, SoloLeCodeCheGliElementiSceltiTengono) {
    auto r = rapporto(3);
    // The id has no final slash but the path does. The first container's path is also a plain text
    // prefix of this one, so holding must be decided on whole path components.
    r.elementi.push_back({"file:" + contenitore + ".demo", Gruppo::dati, "Demo", "",
                          contenitore + ".demo/", 0, true});
    // Here the 4 sits in the second counter and the first is 0, so an expected loss of 4 shows
    // that the second one is added too.
    r.code.push_back({contenitore + ".demo/Data/q.sqlite", true, 0, 4, 0, {}, {}});
    r.code.push_back({"/altrove/cifrata.sqlite", true, 5, 0, 0, {}, std::string("ABCD")});
    const struct {
        std::vector<std::string> elementi;
        std::int64_t modifiche;
        std::size_t illeggibili;
    } casi[] = {
        {{}, 0, 0},
        {{app}, 0, 0},  // the databases stay where they are
        {{resto, "server", "profilo:a"}, 0, 0},
        {{dati}, 3, 0},                             // not the neighbour whose name starts the same
        {{"file:" + contenitore + ".demo"}, 4, 0},  // its path ends with a slash
        {{dati, "file:" + contenitore + ".demo"}, 7, 0},
        {{"portachiavi"}, 5, 0},  // the encrypted one's key lies there
        {{"nessuno"}, 0, 0},
    };
    for (const auto& c : casi) {
        const auto p = window::perditaDi(r, c.elementi);
        EXPECT_EQ(p.modifiche, c.modifiche) << ::testing::PrintToString(c.elementi);
        EXPECT_EQ(p.illeggibili, c.illeggibili);
        // Acceptance is due as soon as either number is above 0.
        EXPECT_EQ(p.daAccettare(), c.modifiche > 0 || c.illeggibili > 0);
    }
    // A queue whose file is not known is held by any choice; the sum never overflows.
    r.code.push_back({"", false, std::numeric_limits<std::int64_t>::max(), 0, 0, {}, {}});
    // The app held nothing above, so the whole result comes from the queue with the empty file
    // name. Its count is added even though the queue was not read.
    const auto ignota = window::perditaDi(r, {app});
    EXPECT_EQ(ignota.modifiche, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ignota.illeggibili, 1u);
    // The container's 3 on top of the maximum would overflow a signed 64-bit integer; the expected
    // sum stays at the maximum.
    EXPECT_EQ(window::perditaDi(r, {dati}).modifiche, std::numeric_limits<std::int64_t>::max());
}

// A report with the same id twice: the page shows two rows, and what the user ticks is what
// the alert counts and the uninstall is given, item by item.
TEST(AvvisoConferma, UnIdDoppioSiContaPerElementoSpuntato) {
    records::Rapporto r;
    const std::string id = "file:/casa/Library/Caches/x";
    // Same id, different paths and sizes: 1 kB against 5 MB shows in the alert which of the two
    // was really taken.
    r.elementi = {
        {id, Gruppo::resti, "Cache A", "", "/casa/Library/Caches/x", 1000, true},
        {id, Gruppo::resti, "Cache B", "", "/casa/Library/Caches/y", 5000000, true},
        {"profilo:a", Gruppo::profili, "Profilo A", "", std::nullopt, 0, true},
    };
    // One page id per item, in report order, so pagina[i] stands for elementi[i]. The two rows
    // that share a report id must get different ones, or a tick could not tell them apart.
    const auto pagina = window::idPerLaPagina(r);
    ASSERT_EQ(pagina.size(), 3u);
    ASSERT_NE(pagina[0], pagina[1]);
    // The third row ticks B, A and B again: it must give two items in report order, and 5000000 +
    // 1000 bytes still read as 5 MB.
    const struct {
        std::vector<std::string> spuntati;
        std::vector<std::string> titoli;
        const char* inizio;
    } casi[] = {
        {{pagina[1]}, {"Cache B"}, "Verrà tolto 1 elemento, 5 MB in tutto: 1 resto."},
        {{pagina[0]}, {"Cache A"}, "Verrà tolto 1 elemento, 1 kB in tutto: 1 resto."},
        {{pagina[1], pagina[0], pagina[1]},
         {"Cache A", "Cache B"},
         "Verranno tolti 2 elementi, 5 MB in tutto: 2 resti."},
        {{pagina[2]}, {"Profilo A"}, "Verrà tolto 1 elemento: 1 profilo."},
    };
    for (const auto& c : casi) {
        // The ticks become a reduced report first, and the alert then counts on that one. On the
        // full report the shared id would name both rows, whichever was ticked.
        const auto scelto = window::rapportoDeiScelti(c.spuntati, pagina, r);
        ASSERT_TRUE(scelto) << ::testing::PrintToString(c.spuntati);
        std::vector<std::string> titoli;
        for (const auto& e : scelto->elementi) titoli.push_back(e.titolo);
        EXPECT_EQ(titoli, c.titoli);
        // Both items of the third row pass the same id here and must still count as 2: the alert
        // counts the items that bear a chosen id, which is also why {app, app} is one app above.
        const auto a = window::avvisoConferma(*scelto, window::idDegliElementi(*scelto),
                                              window::Copia::senza, base::Casa::reale);
        EXPECT_TRUE(a.informativo.starts_with(c.inizio)) << a.informativo;
    }
    // An id the page never had chooses nothing at all.
    EXPECT_FALSE(window::rapportoDeiScelti({pagina[0], "file:/altro"}, pagina, r));
}

}  // namespace
