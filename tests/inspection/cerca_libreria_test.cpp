/*
 * Plants entries in a temporary Library and checks which of them the inspection reports, in what
 * order and with which texts and sizes. The fixture derives its paths from one temporary folder,
 * and a test writes its files before it runs a check, because the check reads whatever is on disk
 * at that moment. The report's items pass through a sort that touches only neighbours in the same
 * folder, then are compared with expected values by position. The tests cover the full set of
 * folders, unusual entries such as files and links in place of folders, and the identifier the
 * program treats as its own.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/file.h"
#include "tests/comune/cartella.h"
#include "tests/inspection/casa_finta.h"

namespace inspection {
namespace {
namespace fs = std::filesystem;
using records::Elemento;
using records::Gruppo;

// What one reported item should hold. The id and the size are not stored: the loop derives them
// from `percorso`, as "file:" plus the path and as `support::peso` of the path.
struct Atteso {
    fs::path percorso;
    Gruppo gruppo;
    std::string titolo;
    std::string dettaglio;
};

// Detail text of an item in the `dati` group. Items in `resti` carry the bare entry name instead,
// so the two groups cannot be mixed up unnoticed.
std::string datiDi(const std::string& nome) {
    return "Database locale, allegati, anteprime e impostazioni di questo Mac (" + nome + ").";
}

// Entries of one folder come in the file system's order; sort within each folder only, so that
// the order of the folders is still checked.
std::vector<Elemento> ordinaNelleCartelle(std::vector<Elemento> elementi) {
    // Each pass takes the longest run of neighbours with the same parent folder, sorts it and goes
    // on from its end. A folder that came back later in the list would form a second run and so
    // still fail the comparison.
    auto inizio = elementi.begin();
    while (inizio != elementi.end()) {
        // The path is dereferenced unchecked, so each element passed in must have one; a server
        // item known only from Docker has none.
        const auto cartella = fs::path(*inizio->percorso).parent_path();
        auto fine = std::find_if(inizio, elementi.end(), [&](const Elemento& e) {
            return fs::path(*e.percorso).parent_path() != cartella;
        });
        // Within a run the ids share the same "file:" and folder prefix, so the entry name
        // decides: "com.kelvart.tavelo" comes before "com.kelvart.tavelo.demo".
        std::sort(inizio, fine, [](const Elemento& a, const Elemento& b) { return a.id < b.id; });
        inizio = fine;
    }
    return elementi;
}

class CercaLibreria : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared and each path is built from the one
    // above, so this order must stay.
    prova::CartellaTemporanea cartella;
    fs::path casa = cartella / "casa";
    fs::path libreria = casa / "Library";

    // Builds a fresh `Controllo` at each call, so a test can change the disk and check again. The
    // home is a test one, the keychain is not read and the tools are those of `strumentiAssenti`.
    records::Rapporto controlla() {
        Controllo controllo({casa, {casa / "Applications"}, base::Casa::prova},
                            LeggiPortachiavi::no, prova::strumentiAssenti(cartella / "attrezzi"));
        return prova::controlla(controllo);
    }
    void file(const fs::path& relativo) {
        prova::scriviFile(libreria / relativo, "dati di prova\n");
    }
};

TEST_F(CercaLibreria, DodiciCartelleInOrdineEIMarcatori) {
    file("Containers/com.kelvart.tavelo/Data/Documents/coda.sqlite");
    file("Containers/com.kelvart.tavelo.demo");  // a file is still local data
    // Has no Tavelo identifier in its name, so it must stay out of the report.
    file("Containers/com.altro.editor/Data/x");
    // Left out of the expected list because it carries the program's own identifier; the last test
    // shows that this depends on the environment.
    file("Containers/com.kelvart.tavelo.disinstalla/Data/x");
    // The identifier may follow a prefix: this entry and "group.com.kelvart.tavelo.shared" are
    // both expected.
    file("Group Containers/ABCDE12345.com.kelvart.tavelo/x");
    file("Application Support/com.example.taveloApp/db.sqlite");
    // A plain file in Application Support is expected under `resti`, while the folder next to it
    // is `dati`. In Containers even a plain file counts as `dati`.
    file("Application Support/com.kelvart.tavelo.plist");
    file("Application Support/Tavelo Server/tavelo.db");
    file("Caches/com.kelvart.tavelo/Cache.db");
    // The matching name lies one level too deep: only the direct entries of Caches count, and
    // "altro" does not match.
    file("Caches/altro/com.kelvart.tavelo");
    file("Preferences/com.kelvart.tavelo.plist");
    file("Preferences/com.kelvart.tavelo.disinstalla.plist");
    // Here letters follow "com.kelvart.tavelo" directly, without a dot, and the entry is not
    // expected.
    file("Preferences/com.kelvart.taveloextra.plist");
    file("HTTPStorages/com.kelvart.tavelo/httpstorages.sqlite");
    file("WebKit/com.kelvart.tavelo/WebsiteData/x");
    file("Saved Application State/com.kelvart.tavelo.savedState/data.data");
    file("Application Scripts/group.com.kelvart.tavelo.shared/x");
    file("Logs/com.kelvart.tavelo/oggi.log");
    // The word Tavelo alone, without an identifier, does not make a log folder an item.
    file("Logs/Tavelo/oggi.log");
    file("Cookies/com.kelvart.tavelo.binarycookies");
    file("LaunchAgents/com.kelvart.tavelo.aggiorna.plist");
    prova::scriviFile(casa / ".docker/tavelo-server-installato", "1\n");
    prova::scriviFile(casa / ".docker/tavelo-installazione-stato", "fatto\n");
    prova::scriviFile(casa / ".docker/config.json", "{}\n");
    // A link to nothing, with no expected item in .docker, although the next test does expect a
    // broken link found in Application Support.
    fs::create_symlink(casa / "manca", casa / ".docker/tavelo-installazione-richiesta");

    // Folders stand in the order the check must visit them, with .docker last; inside a folder the
    // entries follow the order of their ids, as the sort leaves them.
    const std::vector<Atteso> attesi = {
        {libreria / "Containers/com.kelvart.tavelo", Gruppo::dati, "Dati locali di Tavelo",
         datiDi("com.kelvart.tavelo")},
        {libreria / "Containers/com.kelvart.tavelo.demo", Gruppo::dati, "Dati locali di Tavelo",
         datiDi("com.kelvart.tavelo.demo")},
        {libreria / "Group Containers/ABCDE12345.com.kelvart.tavelo", Gruppo::dati,
         "Dati locali di Tavelo", datiDi("ABCDE12345.com.kelvart.tavelo")},
        {libreria / "Application Support/com.example.taveloApp", Gruppo::dati,
         "Dati locali di Tavelo", datiDi("com.example.taveloApp")},
        {libreria / "Application Support/com.kelvart.tavelo.plist", Gruppo::resti,
         "Resti di Tavelo (Application Support)", "com.kelvart.tavelo.plist"},
        {libreria / "Caches/com.kelvart.tavelo", Gruppo::resti, "Resti di Tavelo (Caches)",
         "com.kelvart.tavelo"},
        {libreria / "Preferences/com.kelvart.tavelo.plist", Gruppo::resti,
         "Resti di Tavelo (Preferences)", "com.kelvart.tavelo.plist"},
        {libreria / "HTTPStorages/com.kelvart.tavelo", Gruppo::resti,
         "Resti di Tavelo (HTTPStorages)", "com.kelvart.tavelo"},
        {libreria / "WebKit/com.kelvart.tavelo", Gruppo::resti, "Resti di Tavelo (WebKit)",
         "com.kelvart.tavelo"},
        {libreria / "Saved Application State/com.kelvart.tavelo.savedState", Gruppo::resti,
         "Resti di Tavelo (Saved Application State)", "com.kelvart.tavelo.savedState"},
        {libreria / "Application Scripts/group.com.kelvart.tavelo.shared", Gruppo::resti,
         "Resti di Tavelo (Application Scripts)", "group.com.kelvart.tavelo.shared"},
        {libreria / "Logs/com.kelvart.tavelo", Gruppo::resti, "Resti di Tavelo (Logs)",
         "com.kelvart.tavelo"},
        {libreria / "Cookies/com.kelvart.tavelo.binarycookies", Gruppo::resti,
         "Resti di Tavelo (Cookies)", "com.kelvart.tavelo.binarycookies"},
        {libreria / "LaunchAgents/com.kelvart.tavelo.aggiorna.plist", Gruppo::resti,
         "Resti di Tavelo (LaunchAgents)", "com.kelvart.tavelo.aggiorna.plist"},
        {casa / ".docker/tavelo-installazione-stato", Gruppo::resti,
         "Resti dell'installazione del server", "tavelo-installazione-stato"},
        {casa / ".docker/tavelo-server-installato", Gruppo::resti,
         "Resti dell'installazione del server", "tavelo-server-installato"},
    };

    const auto rapporto = controlla();
    std::vector<Elemento> trovati;
    // Drops the server item, whose id is "server". Its path also lies in Application Support, so
    // it would otherwise add one element and shift the positions.
    for (const auto& e : rapporto.elementi)
        if (e.id.starts_with("file:")) trovati.push_back(e);
    trovati = ordinaNelleCartelle(trovati);

    // Must stop the test on a mismatch, since the loop indexes `trovati` up to the size of
    // `attesi`.
    ASSERT_EQ(trovati.size(), attesi.size());
    std::int64_t dati = 0;
    for (std::size_t i = 0; i < attesi.size(); ++i) {
        SCOPED_TRACE(attesi[i].percorso);
        EXPECT_EQ(trovati[i].id, "file:" + attesi[i].percorso.string());
        EXPECT_EQ(trovati[i].gruppo, attesi[i].gruppo);
        EXPECT_EQ(trovati[i].titolo, attesi[i].titolo);
        EXPECT_EQ(trovati[i].dettaglio, attesi[i].dettaglio);
        EXPECT_EQ(trovati[i].percorso, attesi[i].percorso.string());
        EXPECT_EQ(trovati[i].byte, support::peso(attesi[i].percorso));
        // The equality above would also hold if both sizes were 0.
        EXPECT_GT(trovati[i].byte, 0);
        EXPECT_TRUE(trovati[i].selezionato);
        if (attesi[i].gruppo == Gruppo::dati) dati += trovati[i].byte;
    }
    // The space needed for the copy is the sum of the four `dati` items alone; leftovers and the
    // server folder add nothing.
    EXPECT_EQ(rapporto.spazioCopia, dati);
    // The server's data folder belongs to the server item, not to the Library items.
    ASSERT_EQ(prova::delGruppo(rapporto, Gruppo::server).size(), 1u);
    EXPECT_EQ(prova::delGruppo(rapporto, Gruppo::server)[0].id, "server");
}

// A Library whose folders are missing, files or links gives what can be listed, no more.
TEST_F(CercaLibreria, CartelleMancantiFileECollegamenti) {
    // A file where a folder is expected cannot be listed, and must yield no item rather than stop
    // the check.
    prova::scriviFile(libreria / "Caches", "non una cartella");
    // "altrove" is not a searched folder, so its file can be reported only through the Logs link
    // made below.
    file("altrove/com.kelvart.tavelo.plist");
    fs::create_directories(libreria / "Preferences");
    fs::create_directories(libreria / "Application Support");
    fs::create_directory_symlink(libreria / "altrove", libreria / "Logs");
    fs::create_directory_symlink(libreria / "altrove",
                                 libreria / "Application Support/com.kelvart.tavelo");
    fs::create_symlink(casa / "manca", libreria / "Application Support/com.kelvart.tavelo.demo");
    prova::scriviFile(casa / ".docker", "non una cartella");

    const auto elementi = ordinaNelleCartelle(controlla().elementi);
    // Two entries come from Application Support and one from Logs; the empty, missing or
    // unlistable places give none.
    ASSERT_EQ(elementi.size(), 3u);
    // A link to a folder counts as a folder, measured as the link.
    const fs::path collegata = libreria / "Application Support/com.kelvart.tavelo";
    EXPECT_EQ(elementi[0].percorso, collegata.string());
    EXPECT_EQ(elementi[0].gruppo, Gruppo::dati);
    EXPECT_EQ(elementi[0].byte, support::peso(collegata));
    // Weighing less than its target shows that the link was not followed when it was measured.
    EXPECT_LT(elementi[0].byte, support::peso(libreria / "altrove"));
    EXPECT_EQ(elementi[1].percorso,
              (libreria / "Application Support/com.kelvart.tavelo.demo").string());
    // A link to nothing does not count as a folder, so it lands in `resti`, unlike the link before
    // it.
    EXPECT_EQ(elementi[1].titolo, "Resti di Tavelo (Application Support)");
    // The path runs through the Logs link as it was searched, not through the folder the link
    // points to.
    EXPECT_EQ(elementi[2].percorso, (libreria / "Logs/com.kelvart.tavelo.plist").string());
    EXPECT_EQ(elementi[2].titolo, "Resti di Tavelo (Logs)");

    // With the whole home gone, a new check must still end normally, with an empty list.
    fs::remove_all(casa);
    EXPECT_TRUE(controlla().elementi.empty());
}

// The program's own names are those of the identifier the run was given, whatever it is.
TEST_F(CercaLibreria, IlProprioIdentificativoEQuelloDellAmbiente) {
    file("Preferences/com.kelvart.tavelo.demo.plist");
    file("Preferences/com.kelvart.tavelo.disinstalla.plist");
    // Built by hand because the fixture's `controlla` offers no way to give an identifier, which
    // is set before the `Controllo` is made.
    base::Ambiente ambiente{casa, {casa / "Applications"}, base::Casa::prova};
    ambiente.identificativoProprio = "com.kelvart.tavelo.demo";
    Controllo controllo(ambiente, LeggiPortachiavi::no,
                        prova::strumentiAssenti(cartella / "attrezzi"));
    const auto elementi = prova::controlla(controllo).elementi;
    // The reverse of the first test: the ".demo" name is now the program's own and is skipped,
    // while ".disinstalla" is reported.
    ASSERT_EQ(elementi.size(), 1u);
    EXPECT_EQ(elementi[0].percorso,
              (libreria / "Preferences/com.kelvart.tavelo.disinstalla.plist").string());
}

}  // namespace
}  // namespace inspection
