/*
 * Tests the search for client and server apps, in the application folders and through Spotlight.
 * Each test builds bundles in a temporary home, may put a script in place of mdfind, runs the
 * check and compares the items whose id starts with "app:" with expected ones. The kind of home
 * decides the path: a test home uses the folders alone, a real one also asks mdfind. The bundles
 * must stay on disk until the comparison, because expected weights are measured from them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/file.h"
#include "tests/comune/cartella.h"
#include "tests/inspection/casa_finta.h"

namespace inspection {
namespace {
namespace fs = std::filesystem;
using prova::Formato;
using records::Elemento;
using records::Gruppo;

const char* const nelCestino = "Va nel Cestino.";
const char* const fuori = "Copia trovata fuori dalla cartella Applicazioni.";

// Sorting by id makes the comparison independent of the order in which a folder is listed. Tests
// where the order matters skip this step.
std::vector<Elemento> perId(std::vector<Elemento> elementi) {
    std::sort(elementi.begin(), elementi.end(),
              [](const Elemento& a, const Elemento& b) { return a.id < b.id; });
    return elementi;
}

Elemento atteso(const fs::path& bundle, Gruppo gruppo, std::string titolo, std::string dettaglio,
                bool selezionato) {
    // The values follow the field order of Elemento. The weight comes from support::peso, so the
    // bundle has to exist when this is called.
    return {"app:" + bundle.string(),
            gruppo,
            std::move(titolo),
            std::move(dettaglio),
            bundle.string(),
            support::peso(bundle),
            selezionato};
}

void confronta(const std::vector<Elemento>& trovati, const std::vector<Elemento>& attesi) {
    // Stops before the loop could index past the shorter list. It leaves only this function, so
    // the checks after the call still run.
    ASSERT_EQ(trovati.size(), attesi.size());
    for (std::size_t i = 0; i < attesi.size(); ++i) {
        SCOPED_TRACE(attesi[i].id);
        EXPECT_EQ(trovati[i].id, attesi[i].id);
        EXPECT_EQ(trovati[i].gruppo, attesi[i].gruppo);
        EXPECT_EQ(trovati[i].titolo, attesi[i].titolo);
        EXPECT_EQ(trovati[i].dettaglio, attesi[i].dettaglio);
        EXPECT_EQ(trovati[i].percorso, attesi[i].percorso);
        EXPECT_EQ(trovati[i].byte, attesi[i].byte);
        // The expected weight comes from the same function as the program's, so two zeros would
        // agree; this catches that. A link is exempt, as it weighs only itself.
        if (!fs::is_symlink(*attesi[i].percorso)) {
            EXPECT_GT(trovati[i].byte, 0);
        }
        EXPECT_EQ(trovati[i].selezionato, attesi[i].selezionato);
    }
}

std::vector<Elemento> appEServer(const records::Rapporto& rapporto) {
    std::vector<Elemento> trovati;
    // Client apps and server managers share the "app:" prefix. Report order is kept, which the
    // Spotlight test relies on.
    for (const auto& e : rapporto.elementi)
        if (e.id.starts_with("app:")) trovati.push_back(e);
    return trovati;
}

class CercaApp : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared: the folder must come before the
    // paths built from it, and attrezzi before strumenti.
    prova::CartellaTemporanea cartella;
    fs::path casa = cartella / "casa";
    fs::path applicazioni = casa / "Applications";
    fs::path attrezzi = cartella / "attrezzi";
    support::Strumenti strumenti = prova::strumentiAssenti(attrezzi);
};

// In a test home only the top level of its Applications folder counts; Spotlight is not asked.
TEST_F(CercaApp, InProvaSoloLaCartellaApplicazioni) {
    const auto client =
        prova::creaBundle(applicazioni / "Tavelo.app", "com.kelvart.tavelo", "2.4.1", "310");
    const auto demo = prova::creaBundle(applicazioni / "Tavelo Demo.app", "com.kelvart.tavelo.demo",
                                        "3.0", "3.0", Formato::binario);
    // The identifier makes this a server manager: it is expected in the server group under a fixed
    // title, whatever the bundle is called.
    const auto manager =
        prova::creaBundle(applicazioni / "Gestore.app", "com.kelvart.tavelo.server", "1.2");
    prova::creaBundle(applicazioni / "Altro.app", "com.altro.editor", "1.0");
    // From here on come bundles that must stay out: one in a subfolder, one whose extension is
    // spelled .App, the uninstaller itself although its identifier starts like the client's, one
    // without Info.plist, a plain file and a broken link.
    prova::creaBundle(applicazioni / "Utility" / "Tavelo.app", "com.kelvart.tavelo");
    prova::creaBundle(applicazioni / "Maiuscola.App", "com.kelvart.tavelo");
    prova::creaBundle(applicazioni / "Disinstalla Tavelo.app", "com.kelvart.tavelo.disinstalla");
    fs::create_directories(applicazioni / "SenzaInfo.app" / "Contents");
    prova::scriviFile(applicazioni / "File.app", "non un bundle");
    fs::create_symlink(cartella / "manca.app", applicazioni / "Rotto.app");
    const auto altrove =
        prova::creaBundle(cartella / "altrove" / "Vera.app", "com.example.taveloApp");
    // The real bundle lies outside the folder, and the item must carry the link's path and name,
    // not those of the target.
    fs::create_symlink(altrove, applicazioni / "Collegata.app");
    prova::creaBundle(casa / "Downloads" / "Tavelo.app", "com.kelvart.tavelo");
    // The script leaves a file beside itself when it is run, so its absence at the end shows that
    // mdfind was not started.
    prova::scriviScript(attrezzi / "mdfind", "touch \"$0.lanciato\"\n");

    Controllo controllo({casa, {applicazioni}, base::Casa::prova}, LeggiPortachiavi::no, strumenti);
    const auto rapporto = prova::controlla(controllo);

    const fs::path collegata = applicazioni / "Collegata.app";
    // In id order "Tavelo Demo.app" comes before "Tavelo.app", because a blank sorts before a dot.
    confronta(perId(appEServer(rapporto)),
              {atteso(collegata, Gruppo::app, "Collegata", nelCestino, true),
               atteso(manager, Gruppo::server, "Tavelo Server Manager",
                      "Versione 1.2. Va nel Cestino.", true),
               atteso(demo, Gruppo::app, "Tavelo Demo", "Versione 3.0. Va nel Cestino.", true),
               atteso(client, Gruppo::app, "Tavelo", "Versione 2.4.1 (build 310). Va nel Cestino.",
                      true)});
    // A bundle that is a link is the link: its own size, not the bundle it points to.
    EXPECT_LT(support::peso(collegata), support::peso(altrove));

    auto clientTrovati = controllo.appClient;
    std::sort(clientTrovati.begin(), clientTrovati.end());
    // The server manager is reported as an item but is not among the client apps.
    EXPECT_EQ(clientTrovati, (std::vector<fs::path>{collegata, demo, client}));
    EXPECT_FALSE(fs::exists(attrezzi / "mdfind.lanciato"));
}

// Outside a test home Spotlight's copies follow the folder ones, unselected; its lines are
// filtered and its exit code ignored.
TEST_F(CercaApp, FuoriProvaLeCopieDiSpotlightVengonoDopo) {
    const fs::path altre = casa / "Altre";
    // Spotlight names this one too; it must appear once, as the selected copy from the folder.
    const auto primo =
        prova::creaBundle(applicazioni / "Tavelo.app", "com.kelvart.tavelo", "2.4.1", "310");
    const auto secondo =
        prova::creaBundle(altre / "Tavelo.app", "com.kelvart.tavelo", "2.4.1", "310");
    // This one lies below an application folder but not at its top level, and is not reported even
    // though Spotlight lists it.
    prova::creaBundle(applicazioni / "Sotto" / "Tavelo.app", "com.kelvart.tavelo");
    const auto scaricata = prova::creaBundle(
        casa / "Downloads" / "Tavelo.app", "com.kelvart.tavelo", "2.4.1", "310", Formato::binario);
    const auto vecchia =
        prova::creaBundle(casa / "Desktop" / "Vecchia.app", "com.example.taveloApp");
    const auto gestore =
        prova::creaBundle(casa / "Desktop" / "Gestore.app", "com.kelvart.tavelo.server", "", "7");
    const auto contenitore =
        prova::creaBundle(casa / "Downloads" / "Contenitore.app", "com.altro.x");
    // A client app inside another app's bundle belongs to that app and must not be offered on its
    // own.
    prova::creaBundle(contenitore / "Contents" / "Library" / "Interno.app", "com.kelvart.tavelo");
    prova::creaBundle(casa / "Downloads" / "Estranea.app", "com.altro.editor");

    // Among the good paths are an empty line, paths with a carriage return or a blank at the end,
    // bytes that are not UTF-8, a line of 200,000 letters and, last and without a newline, a
    // bundle that does not exist. Vecchia.app is named three times and must give one item.
    const std::string righe = scaricata.string() + "\n\n" + "/Volumes/Chiavetta/Tavelo.app\n" +
                              (contenitore / "Contents/Library/Interno.app").string() + "\n" +
                              primo.string() + "\n" + (applicazioni / "Sotto/Tavelo.app").string() +
                              "\n" + vecchia.string() + "\r\n" + vecchia.string() + " \n" +
                              vecchia.string() + "\n" + (casa / "Downloads/Estranea.app").string() +
                              "\n" + (casa / "Downloads/\xff\xfe.app").string() + "\n" +
                              std::string(200000, 'a') + ".app\n" + gestore.string() + "\n" +
                              (casa / "Manca.app").string();
    prova::scriviFile(attrezzi / "righe", righe);
    // The script notes how many arguments it got and the first of them, prints the prepared lines
    // from a file, so that no odd byte needs shell quoting, and ends with code 3.
    prova::scriviScript(attrezzi / "mdfind",
                        "printf '%s\\n' \"$#\" \"$1\" > \"$0.argomenti\"\ncat '" +
                            (attrezzi / "righe").string() + "'\nexit 3\n");

    Controllo controllo({casa, {applicazioni, altre}, base::Casa::reale}, LeggiPortachiavi::no,
                        strumenti);
    const auto rapporto = prova::controlla(controllo);

    // The order is part of the check: the folder copies in the order of the folders, then
    // Spotlight's in the order of its lines. The last detail has two blanks after "Versione"
    // because a version with only a build starts with one.
    confronta(
        appEServer(rapporto),
        {atteso(primo, Gruppo::app, "Tavelo", "Versione 2.4.1 (build 310). Va nel Cestino.", true),
         atteso(secondo, Gruppo::app, "Tavelo", "Versione 2.4.1 (build 310). Va nel Cestino.",
                true),
         atteso(scaricata, Gruppo::app, "Tavelo",
                std::string("Versione 2.4.1 (build 310). ") + fuori, false),
         atteso(vecchia, Gruppo::app, "Vecchia", fuori, false),
         atteso(gestore, Gruppo::server, "Tavelo Server Manager",
                std::string("Versione  (build 7). ") + fuori, false)});
    EXPECT_EQ(controllo.appClient, (std::vector<fs::path>{primo, secondo, scaricata, vecchia}));
    // The count of 1 shows that the whole query, blanks included, reaches mdfind as a single
    // argument.
    EXPECT_EQ(prova::leggiFile(attrezzi / "mdfind.argomenti"),
              "1\nkMDItemCFBundleIdentifier == 'com.kelvart.tavelo*' || "
              "kMDItemCFBundleIdentifier == 'com.example.taveloApp*'\n");
}

// Whatever the application folders are, the search goes on with the others.
TEST_F(CercaApp, CartelleApplicazioniStrane) {
    const auto buona = prova::creaBundle(cartella / "buona" / "Tavelo.app", "com.kelvart.tavelo");
    const auto collegata =
        prova::creaBundle(cartella / "vera" / "Tavelo.app", "com.kelvart.tavelo");
    // A link to a folder of apps is followed, unlike a link to a single bundle, which is taken as
    // the link.
    fs::create_symlink(cartella / "vera", cartella / "collegamento");
    prova::scriviFile(cartella / "file", "non una cartella");
    fs::create_symlink(cartella / "nessuna", cartella / "rotto");
    prova::scriviScript(attrezzi / "mdfind", "exit 1\n");

    // The unusable folders come first, so giving up at one of them would lose both apps further
    // on.
    Controllo controllo({casa,
                         {cartella / "manca", cartella / "file", cartella / "rotto", "",
                          cartella / "collegamento", cartella / "buona"},
                         base::Casa::reale},
                        LeggiPortachiavi::no, strumenti);
    const auto rapporto = prova::controlla(controllo);
    // The item keeps the path through the link, while its weight is that of the real bundle behind
    // it.
    const auto dentroCollegamento = cartella / "collegamento" / "Tavelo.app";
    confronta(appEServer(rapporto),
              {atteso(dentroCollegamento, Gruppo::app, "Tavelo", nelCestino, true),
               atteso(buona, Gruppo::app, "Tavelo", nelCestino, true)});
    EXPECT_EQ(support::peso(dentroCollegamento), support::peso(collegata));
}

TEST_F(CercaApp, SenzaSpotlightRestanoLeCartelle) {
    const auto client = prova::creaBundle(applicazioni / "Tavelo.app", "com.kelvart.tavelo");
    // Three ways to have no Spotlight: no tool at all, a tool that fails, and one killed after
    // printing part of a line. The client app from the folder must be the only item each time.
    for (const char* corpo : {"", "exit 2\n", "printf 'x'\nkill -9 $$\n"}) {
        // The script of the round before has to go first; removing a file that is not there is no
        // error.
        std::filesystem::remove(attrezzi / "mdfind");
        if (*corpo) prova::scriviScript(attrezzi / "mdfind", corpo);
        Controllo controllo({casa, {applicazioni}, base::Casa::reale}, LeggiPortachiavi::no,
                            strumenti);
        const auto rapporto = prova::controlla(controllo);
        confronta(appEServer(rapporto), {atteso(client, Gruppo::app, "Tavelo", nelCestino, true)});
    }
}

}  // namespace
}  // namespace inspection
