// The unsent-changes reader, through the whole inspection of a test home built for each case.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "inspection/controllo.h"
#include "tests/comune/cartella.h"
#include "tests/comune/database.h"
#include "tests/comune/info_plist.h"

namespace inspection {
namespace {
namespace fs = std::filesystem;

// The tests compare spiegazione with these constants as whole text, so a reworded message in the
// inspection must be reworded here too, down to the last accent and full stop.
constexpr const char* senzaPortachiavi =
    "Database cifrato: la chiave non e' stata letta (controllo senza Portachiavi).";
// Expected when the bytes may be an encrypted database and the key file yields no key for its
// name. Once a key is found and fails, the expected text is nonAperto instead.
constexpr const char* senzaChiave =
    "Non ho potuto leggere la chiave di questo database nel Portachiavi.";
constexpr const char* nonAperto = "Non sono riuscito ad aprire questo database.";
// Differs from nonAperto in how far the reading got: here the schema can be read and the failure
// comes while the rows are counted, as in the foglia_rovinata case.
constexpr const char* nonContato = "Non sono riuscito a leggere le modifiche in questo database.";
constexpr const char* nonDatabase = "Questo file non e' un database.";
constexpr const char* senzaApp =
    "Manca Tavelo.app: senza la sua libreria non posso aprire il database cifrato.";

// The tables start empty, so a test inserts just the rows it wants counted. An empty
// local_operazioni still takes precedence over local_contacts: with this schema modificheCrm stays
// 0 however many contacts are pending.
constexpr const char* schemaClient =
    "CREATE TABLE local_operazioni(id INTEGER PRIMARY KEY, tipo TEXT);"
    "CREATE TABLE local_contacts(id INTEGER PRIMARY KEY, sync_status TEXT);"
    "CREATE TABLE local_posta_bozze(id INTEGER PRIMARY KEY, stato TEXT);"
    "CREATE TABLE local_posta_operazioni(id INTEGER PRIMARY KEY, tipo TEXT);";

// The variable of the test key file, set for one test and restored after it.
class VariabileChiavi {
  public:
    // The old value is copied into prima_ before the environment changes, because the pointer from
    // getenv may no longer be valid after setenv or unsetenv. Passing nullopt removes the
    // variable, so a value inherited from the shell that started the tests cannot supply a key.
    explicit VariabileChiavi(const std::optional<fs::path>& file) {
        if (const char* prima = getenv(nome)) prima_ = prima;
        if (file)
            setenv(nome, file->c_str(), 1);
        else
            unsetenv(nome);
    }
    ~VariabileChiavi() {
        if (prima_)
            setenv(nome, prima_->c_str(), 1);
        else
            unsetenv(nome);
    }

  private:
    static constexpr const char* nome = "TAVELO_DISINSTALLA_CHIAVI_PROVA";
    // Empty means the variable was not set at all, which the destructor restores with unsetenv; a
    // variable set to an empty text is kept as such and comes back through setenv.
    std::optional<std::string> prima_;
};

// One call of the progress callback, as leggi records it; a step may come without a fraction.
struct Fase {
    std::string testo;
    std::optional<double> frazione;
};

class LeggiCodeTest : public ::testing::Test {
  protected:
    // The order of these members matters: casa is built from cartella and app from casa, and
    // members are initialised as declared. GoogleTest makes a new fixture for each test, so no
    // home or key file name carries over from one test to the next.
    prova::CartellaTemporanea cartella;
    fs::path casa = cartella / "casa";
    fs::path app = casa / "Applications" / "Tavelo.app";
    std::vector<Fase> fasi;
    int fileChiavi = 0;

    // Just composes the path and creates nothing. The id is the name of the container folder, so a
    // test can place databases under the client's current id, an older one or a foreign one.
    fs::path documenti(std::string_view id = "com.kelvart.tavelo") const {
        return casa / "Library/Containers" / std::string(id) / "Data/Documents";
    }

    // The client app as the app search finds it, with its encrypting library.
    void installaApp() {
        prova::scriviInfoPlist(
            app, {{"CFBundleIdentifier", "com.kelvart.tavelo"}, {"CFBundleName", "Tavelo"}});
        // Without this library an encrypted database stays unread even with the right key, and the
        // explanation becomes senzaApp. Tests on plain databases leave the app out.
        prova::conSQLCipher(app);
    }

    // The counter gives each call a file of its own (chiavi-1.json, chiavi-2.json), so a table of
    // cases can prepare its key files before the first one is used. They lie beside casa, outside
    // the inspected home.
    fs::path chiavi(const std::string& json) {
        const fs::path file = cartella / ("chiavi-" + std::to_string(++fileChiavi) + ".json");
        prova::scriviFile(file, json);
        return file;
    }

    // Runs a full inspection and hands back the queues alone. The key file variable must be in
    // place before the call. The two switches are independent: one says whether the keychain may
    // be read, the other whether the home is treated as a test home or as the user's own.
    std::vector<records::StatoCoda> leggi(bool leggiPortachiavi = true, bool inProva = true) {
        base::Ambiente ambiente{
            casa, {casa / "Applications"}, inProva ? base::Casa::prova : base::Casa::reale};
        Controllo controllo(ambiente,
                            leggiPortachiavi ? LeggiPortachiavi::si : LeggiPortachiavi::no);
        // A test may run several inspections; clearing here leaves in fasi the steps of the latest
        // one, in the order they were reported.
        fasi.clear();
        const auto rapporto =
            controllo.esegui([&](const std::string& fase, std::optional<double> f) {
                fasi.push_back({fase, f});
            });
        return rapporto.code;
    }
};

TEST_F(LeggiCodeTest, UnDatabaseSempliceSiLeggeSenzaChiave) {
    const fs::path db = documenti() / "valmoreto_local.sqlite";
    fs::create_directories(db.parent_path());
    prova::sqlite(db, std::string(schemaClient) +
                          "INSERT INTO local_operazioni(tipo) VALUES ('crea'), ('modifica');"
                          "INSERT INTO local_contacts(sync_status) VALUES ('pending'), ('synced');"
                          "INSERT INTO local_posta_bozze(stato) VALUES ('in_uscita'), ('errore'),"
                          " ('bozza'), ('inviata'), ('in_uscita');"
                          "INSERT INTO local_posta_operazioni(tipo) VALUES ('sposta');");
    // With no key file the recovery code must be absent too, which the last check of this test
    // relies on.
    VariabileChiavi variabile(std::nullopt);
    const auto code = leggi();
    ASSERT_EQ(code.size(), 1u);
    EXPECT_EQ(code[0].file, db.string());
    EXPECT_TRUE(code[0].letto);
    EXPECT_EQ(code[0].modificheCrm, 2);  // local_operazioni wins over local_contacts
    // Of the five drafts the two in_uscita and the one errore count, 2 + 1 = 3; bozza and inviata
    // do not.
    EXPECT_EQ(code[0].postaDaInviare, 3);
    EXPECT_EQ(code[0].operazioniPosta, 1);
    EXPECT_EQ(code[0].spiegazione, std::nullopt);
    EXPECT_EQ(code[0].codiceRecupero, std::nullopt);
}

// A link counts by the database it names, however short it is (a short link takes no block of
// its own); a link to nothing, or to an empty file, is no database.
TEST_F(LeggiCodeTest, UnCollegamentoContaPerIlDatabaseCheNomina) {
    prova::sqlite(documenti() / "vero.db",
                  std::string(schemaClient) + "INSERT INTO local_operazioni(tipo) VALUES ('x');");
    prova::scriviFile(documenti() / "vuoto.db", "");
    // The targets are relative, so they resolve from the folder that holds the links. Their own
    // names lack the valmoreto_local prefix, so vero.db is counted once, through its link, and the
    // result carries the link's path rather than the target's.
    fs::create_symlink("vero.db", documenti() / "valmoreto_local.sqlite");
    fs::create_symlink("vuoto.db", documenti() / "valmoreto_local_vuoto.sqlite");
    fs::create_symlink("manca.db", documenti() / "valmoreto_local_manca.sqlite");
    VariabileChiavi variabile(std::nullopt);
    const auto code = leggi();
    ASSERT_EQ(code.size(), 1u);
    EXPECT_EQ(code[0].file, (documenti() / "valmoreto_local.sqlite").string());
    EXPECT_TRUE(code[0].letto);
    EXPECT_EQ(code[0].modificheCrm, 1);
}

// A link out of a test home, the database's own or its folder's, is not followed: that file is
// someone else's. The user's own home follows its links, as for every other item.
TEST_F(LeggiCodeTest, UnCollegamentoFuoriDallaCasaDiProvaNonSiLegge) {
    const fs::path fuori = cartella / "fuori";
    prova::sqlite(fuori / "vero.db",
                  std::string(schemaClient) + "INSERT INTO local_operazioni(tipo) VALUES ('x');");
    fs::create_directories(documenti());
    fs::create_symlink(fuori / "vero.db", documenti() / "valmoreto_local.sqlite");
    // Only the parent is created, because Documents itself has to be the link. The two entries
    // thus leave the home in different ways: the first by the file's own link, the second by its
    // folder's.
    fs::create_directories(documenti("com.kelvart.tavelo.demo").parent_path());
    fs::create_symlink(fuori, documenti("com.kelvart.tavelo.demo"));
    fs::create_symlink("vero.db", fuori / "valmoreto_local_posta.sqlite");
    VariabileChiavi variabile(std::nullopt);
    for (const bool inProva : {true, false}) {
        SCOPED_TRACE(inProva ? "test home" : "own home");
        // The first argument stays false because the second round treats the home as the user's
        // own: the databases are plain, so no key is needed and the keychain is left alone.
        const auto code = leggi(false, inProva);
        // Both databases are listed in either round. In the test home they appear unread with a
        // count of 0 and a reason, rather than vanishing from the report.
        ASSERT_EQ(code.size(), 2u);
        for (const auto& coda : code) {
            SCOPED_TRACE(coda.file);
            EXPECT_EQ(coda.letto, !inProva);
            EXPECT_EQ(coda.modificheCrm, inProva ? 0 : 1);
            if (inProva) {
                EXPECT_EQ(coda.spiegazione,
                          "Questo database e' fuori dalla casa di prova: non l'ho letto.");
            }
        }
    }
}

TEST_F(LeggiCodeTest, LeTabelleDecidonoCosaSiConta) {
    fs::create_directories(documenti());
    // Each row gives the name, the SQL and the expected modificheCrm, postaDaInviare and
    // operazioniPosta. In contatti, pending and nuovo count while synced and NULL do not, hence 2.
    // In colonne-inattese the contacts and drafts lack the column that decides, so they give 0,
    // but mail operations are counted by row, so even a row holding NULL gives 1.
    const std::vector<
        std::tuple<std::string, std::string, std::int64_t, std::int64_t, std::int64_t>>
        casi{
            {"nessuna", "CREATE TABLE altro(x); INSERT INTO altro VALUES (1);", 0, 0, 0},
            {"contatti",
             "CREATE TABLE local_contacts(sync_status);"
             "INSERT INTO local_contacts VALUES ('pending'), ('synced'), ('nuovo'), (NULL);",
             2, 0, 0},
            {"colonne-inattese",
             "CREATE TABLE local_contacts(altro); INSERT INTO local_contacts VALUES (1);"
             "CREATE TABLE local_posta_bozze(x); INSERT INTO local_posta_bozze VALUES (1);"
             "CREATE TABLE local_posta_operazioni(x); INSERT INTO local_posta_operazioni VALUES "
             "(NULL);",
             0, 0, 1},
            {"vista",  // a view is not a table
             "CREATE TABLE t(x); INSERT INTO t VALUES (1);"
             "CREATE VIEW local_operazioni AS SELECT * FROM t;",
             0, 0, 0},
        };
    for (const auto& [nome, sql, crm, posta, operazioni] : casi)
        prova::sqlite(documenti() / ("valmoreto_local_" + nome + ".sqlite"), sql);
    VariabileChiavi variabile(std::nullopt);
    const auto code = leggi();
    ASSERT_EQ(code.size(), casi.size());
    for (const auto& [nome, sql, crm, posta, operazioni] : casi) {
        SCOPED_TRACE(nome);
        // Looked up by file stem, so the test does not depend on the order in which the folder is
        // listed.
        const auto coda = std::find_if(code.begin(), code.end(), [&](const auto& c) {
            return fs::path(c.file).stem() == "valmoreto_local_" + nome;
        });
        ASSERT_NE(coda, code.end());
        EXPECT_TRUE(coda->letto);
        EXPECT_EQ(coda->modificheCrm, crm);
        EXPECT_EQ(coda->postaDaInviare, posta);
        EXPECT_EQ(coda->operazioniPosta, operazioni);
    }
}

TEST_F(LeggiCodeTest, SoloIFileDelClientNelleSueCartelle) {
    // One table is enough to give the file content; an empty file would be skipped, as the last
    // entry below shows.
    const std::string sql = "CREATE TABLE t(x);";
    fs::create_directories(documenti());
    fs::create_directories(documenti("com.example.taveloApp"));
    prova::sqlite(documenti() / "valmoreto_local.sqlite", sql);
    prova::sqlite(documenti("com.example.taveloApp") / "valmoreto_local_vecchio.sqlite", sql);
    // From here on each file breaks one condition: a foreign container, a wrong prefix, a suffix
    // after .sqlite, another extension, a subfolder, no content. None of them may appear in the
    // result.
    prova::sqlite(documenti("com.altro.app") / "valmoreto_local.sqlite", sql);
    prova::sqlite(documenti() / "altro_local.sqlite", sql);
    prova::sqlite(documenti() / "valmoreto_local.sqlite.bak", sql);
    prova::sqlite(documenti() / "valmoreto_local.db", sql);
    prova::sqlite(documenti() / "sotto" / "valmoreto_local.sqlite", sql);
    prova::scriviFile(documenti() / "valmoreto_local_vuoto.sqlite", "");
    VariabileChiavi variabile(std::nullopt);
    const auto code = leggi();
    ASSERT_EQ(code.size(), 2u);
    // The order is part of the check: the current id comes before the older one, although
    // com.example would sort first by name.
    EXPECT_EQ(code[0].file, (documenti() / "valmoreto_local.sqlite").string());
    EXPECT_EQ(code[1].file,
              (documenti("com.example.taveloApp") / "valmoreto_local_vecchio.sqlite").string());
}

TEST_F(LeggiCodeTest, AvanzamentoPerOgniDatabase) {
    fs::create_directories(documenti());
    for (const char* nome :
         {"valmoreto_local_a.sqlite", "valmoreto_local_b.sqlite", "valmoreto_local_c.sqlite"})
        prova::sqlite(documenti() / nome, "CREATE TABLE t(x);");
    VariabileChiavi variabile(std::nullopt);
    ASSERT_EQ(leggi().size(), 3u);
    std::vector<Fase> lettura;
    // The callback also receives the other steps of the inspection, so the database ones are
    // picked out by the start of their text.
    for (const auto& f : fasi)
        if (f.testo.starts_with("Leggo il database locale")) lettura.push_back(f);
    ASSERT_EQ(lettura.size(), 3u);
    EXPECT_EQ(lettura[0].testo, "Leggo il database locale 1 di 3…");
    EXPECT_EQ(lettura[1].testo, "Leggo il database locale 2 di 3…");
    EXPECT_EQ(lettura[2].testo, "Leggo il database locale 3 di 3…");
    // The expected fractions follow 0.7 + 0.25 * i / n with i from 0: for three databases 0.7,
    // then 0.7 + 0.0833 = 0.7833, then 0.7 + 0.1667 = 0.8667. Each is reported before its database
    // counts as done, so the first is the bare 0.7.
    EXPECT_DOUBLE_EQ(*lettura[0].frazione, 0.7);
    EXPECT_NEAR(*lettura[1].frazione, 0.78333, 1e-4);
    EXPECT_NEAR(*lettura[2].frazione, 0.86667, 1e-4);
}

TEST_F(LeggiCodeTest, UnDatabaseCifratoSiLeggeConLaChiaveDelFileDiProva) {
    installaApp();
    const fs::path db = documenti() / "valmoreto_local.sqlite";
    fs::create_directories(db.parent_path());
    // A key with single quotes: they are removed before it reaches SQL, as the client does.
    prova::sqlcipher(db, "abcdefghij",
                     std::string(schemaClient) +
                         "INSERT INTO local_contacts(sync_status) VALUES ('x');"
                         "INSERT INTO local_posta_bozze(stato) VALUES ('errore');");
    // Keys are looked up by the file name without its extension. Removing the quotes from
    // ab'cdefg'hij gives abcdefghij, the key the database was made with; the entry for another
    // name does no harm.
    VariabileChiavi variabile(chiavi(R"({"valmoreto_local": "ab'cdefg'hij", "altro": "x"})"));
    const auto code = leggi();
    ASSERT_EQ(code.size(), 1u);
    EXPECT_TRUE(code[0].letto);
    EXPECT_EQ(code[0].modificheCrm, 0);  // local_operazioni exists and is empty
    EXPECT_EQ(code[0].postaDaInviare, 1);
    EXPECT_EQ(code[0].spiegazione, std::nullopt);
    // The recovery code is built from the key as stored, quotes included: ab'c, defg, 'hij, joined
    // by dashes and put in capitals. Building it from the stripped key would give ABCD-EFGH-IJ.
    EXPECT_EQ(code[0].codiceRecupero, "AB'C-DEFG-'HIJ");
}

TEST_F(LeggiCodeTest, IlCodiceDiRecuperoAGruppiDiQuattro) {
    fs::create_directories(documenti());
    // The lengths cover the edges of the grouping: ten characters leave a short last group, eight
    // must not end with a dash, and an empty key gives an empty code, not a missing one. The
    // accented letters take two bytes each in UTF-8, so grouping by bytes would split after two
    // letters instead of four; they also keep their lower case.
    const std::vector<std::pair<std::string, std::string>> casi{
        {"dieci", "0123456789"}, {"otto", "abcdEFGH"},  {"corta", "x"},
        {"vuota", ""},           {"accenti", "àèìòùé"},
    };
    std::string json = "{";
    for (const auto& [nome, chiave] : casi) {
        prova::sqlite(documenti() / ("valmoreto_local_" + nome + ".sqlite"), "CREATE TABLE t(x);");
        json +=
            (json.size() > 1 ? "," : "") + ("\"valmoreto_local_" + nome + "\":\"" + chiave + "\"");
    }
    VariabileChiavi variabile(chiavi(json + "}"));
    const std::map<std::string, std::string> attesi{
        {"dieci", "0123-4567-89"}, {"otto", "ABCD-EFGH"}, {"corta", "X"}, {"vuota", ""},
        {"accenti", "àèìò-ùé"},
    };
    for (const auto& coda : leggi()) {
        // The prefix valmoreto_local_ is 16 characters long, so what remains is the case name used
        // as the key of attesi.
        const std::string nome = fs::path(coda.file).stem().string().substr(16);
        SCOPED_TRACE(nome);
        EXPECT_TRUE(coda.letto);  // plain databases: the key does not stop the plain attempt
        EXPECT_EQ(coda.codiceRecupero, attesi.at(nome));
    }
}

TEST_F(LeggiCodeTest, LeQuattroSpiegazioniNelLoroOrdine) {
    const fs::path db = documenti() / "valmoreto_local.sqlite";
    fs::create_directories(db.parent_path());
    // The four blocks share this one encrypted database and change only what surrounds it: the key
    // file, the keychain switch or the app. The app installed in the first block stays until the
    // last one removes it.
    prova::sqlcipher(db, "chiave", "CREATE TABLE local_operazioni(x);");
    const fs::path giusta = chiavi(R"({"valmoreto_local": "chiave"})");

    {  // the check without keychain says so, even with a key at hand
        installaApp();
        VariabileChiavi variabile(giusta);
        const auto code = leggi(false);
        ASSERT_EQ(code.size(), 1u);
        EXPECT_TRUE(code[0].letto);  // in test mode the key file counts whatever the switch
    }
    {
        VariabileChiavi variabile(std::nullopt);
        const auto code = leggi(false);
        ASSERT_EQ(code.size(), 1u);
        EXPECT_FALSE(code[0].letto);
        EXPECT_EQ(code[0].spiegazione, senzaPortachiavi);
    }
    {
        // The key file is readable but has no entry for this database, so there is a reason to
        // give and no recovery code to show.
        VariabileChiavi variabile(chiavi(R"({"un_altro_database": "chiave"})"));
        const auto code = leggi();
        ASSERT_EQ(code.size(), 1u);
        EXPECT_EQ(code[0].spiegazione, senzaChiave);
        EXPECT_EQ(code[0].codiceRecupero, std::nullopt);
    }
    {
        VariabileChiavi variabile(chiavi(R"({"valmoreto_local": "sbagliata"})"));
        const auto code = leggi();
        ASSERT_EQ(code.size(), 1u);
        EXPECT_FALSE(code[0].letto);
        EXPECT_EQ(code[0].spiegazione, nonAperto);
        // A recovery code reports the key that was found, whether or not it opens the database:
        // sbagliata has nine letters, so groups of 4, 4 and 1.
        EXPECT_EQ(code[0].codiceRecupero, "SBAG-LIAT-A");
    }
    {
        // The key is now the right one, so the missing app alone decides the explanation, and the
        // recovery code is still given.
        fs::remove_all(app);
        VariabileChiavi variabile(giusta);
        const auto code = leggi();
        ASSERT_EQ(code.size(), 1u);
        EXPECT_FALSE(code[0].letto);
        EXPECT_EQ(code[0].modificheCrm, 0);
        EXPECT_EQ(code[0].spiegazione, senzaApp);
        EXPECT_EQ(code[0].codiceRecupero, "CHIA-VE");
    }
}

TEST_F(LeggiCodeTest, UnFileDiChiaviRovinatoNonDaChiavi) {
    installaApp();
    const fs::path db = documenti() / "valmoreto_local.sqlite";
    fs::create_directories(db.parent_path());
    prova::sqlcipher(db, "chiave", "CREATE TABLE t(x);");
    // A key file counts as a whole or not at all: one value that is not text, as b here, discards
    // the good key next to it. A missing path, a folder and an endless device must end the same
    // way as broken JSON, with no key and no failure of the inspection.
    const std::vector<std::pair<std::string, std::optional<fs::path>>> casi{
        {"assente", cartella / "manca.json"},
        {"cartella", cartella.percorso()},
        {"vuoto", chiavi("")},
        {"non JSON", chiavi("valmoreto_local = chiave")},
        {"troncato", chiavi(R"({"valmoreto_local": "chiave")")},
        {"array", chiavi(R"(["valmoreto_local", "chiave"])")},
        {"testo", chiavi(R"("chiave")")},
        {"numero", chiavi(R"({"valmoreto_local": 12345})")},
        {"un altro valore non testo", chiavi(R"({"valmoreto_local": "chiave", "b": null})")},
        {"oggetto annidato", chiavi(R"({"valmoreto_local": {"chiave": "chiave"}})")},
        {"UTF-8 non valido", chiavi("{\"valmoreto_local\": \"chi\xff\xfe\"}")},
        {"dispositivo", fs::path("/dev/zero")},
    };
    for (const auto& [nome, file] : casi) {
        SCOPED_TRACE(nome);
        VariabileChiavi variabile(file);
        const auto code = leggi();
        ASSERT_EQ(code.size(), 1u);
        EXPECT_FALSE(code[0].letto);
        // The app is installed and the keychain switch is on, so the lack of a key is the one
        // reason left to report.
        EXPECT_EQ(code[0].spiegazione, senzaChiave);
        EXPECT_EQ(code[0].codiceRecupero, std::nullopt);
    }
}

// Each file gets the reason that is true of it: a plain database needs no key, a folder or a
// file of a size no database has is none, and only bytes that may be an encrypted database are
// explained by their key.
TEST_F(LeggiCodeTest, DatabaseRovinatiONonLeggibiliDiventanoSpiegazioni) {
    installaApp();
    fs::create_directories(documenti());
    // This file and coda.sqlite supply bytes for the cases below. Their names lack the client's
    // prefix, so the inspection does not list them and the count of results still equals the count
    // of cases.
    prova::sqlite(documenti() / "buono.sqlite",
                  "CREATE TABLE t(x); INSERT INTO t VALUES (zeroblob(9000));");
    const std::string buono = prova::leggiFile(documenti() / "buono.sqlite");
    // Its schema reads, but one page of its queue's rows is noise, as a bad sector leaves it.
    prova::sqlite(documenti() / "coda.sqlite",
                  "CREATE TABLE local_operazioni(id INTEGER PRIMARY KEY, dati BLOB);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)"
                  " INSERT INTO local_operazioni(dati) SELECT randomblob(3000) FROM n;");
    const std::string conCoda = prova::leggiFile(documenti() / "coda.sqlite");
    std::string rumore(4096, '\0');
    // A fixed formula rather than random bytes, so every run sees the same content: 0, 138, 25 and
    // so on. It does not begin with the SQLite header, so it can pass for an encrypted database.
    for (std::size_t i = 0; i < rumore.size(); ++i) rumore[i] = static_cast<char>(i * 7919 % 251);
    struct Caso {
        std::string nome;
        std::optional<std::string> contenuto;  // none: a folder
        bool chiave;
        const char* spiegazione;
    };
    // SQLite pages are at least 512 bytes and a power of two, so 3000 and 1000 bytes fit no
    // database, key or not. The first 100 bytes are the SQLite header: where they survive the file
    // is known as plain, and its damage is reported without asking for a key. The 4096 bytes of
    // noise have a possible size, so there the key decides between senzaChiave and nonAperto. The
    // last case swaps the sixth page, bytes 20480 to 24575, and keeps the length.
    const std::vector<Caso> casi{
        {"casuale", std::string(3000, '\x5a'), true, nonDatabase},
        {"corto", std::string(1000, 'x'), false, nonDatabase},
        {"troncato", buono.substr(0, 700), true, nonAperto},
        {"semplice_rovinato", buono.substr(0, 100) + std::string(4096 - 100, 'x'), false,
         nonAperto},
        {"rumore", rumore, false, senzaChiave},
        {"rumore_con_chiave", rumore, true, nonAperto},
        {"cartella", std::nullopt, false, nonDatabase},
        {"foglia_rovinata", conCoda.substr(0, 5 * 4096) + rumore + conCoda.substr(6 * 4096), false,
         nonContato},
    };
    std::string json = "{";
    for (const auto& caso : casi) {
        const fs::path file = documenti() / ("valmoreto_local_" + caso.nome + ".sqlite");
        if (caso.contenuto)
            prova::scriviFile(file, *caso.contenuto);
        else
            prova::scriviFile(file / "dentro" / "f", "x");
        // The comma goes in front of each entry but the first, told by json still being just the
        // opening brace. Any key will do, since no case is meant to open.
        if (caso.chiave)
            json += (json.size() > 1 ? "," : "") + ("\"valmoreto_local_" + caso.nome + "\":\"k\"");
    }
    VariabileChiavi variabile(chiavi(json + "}"));
    // Telling what each file is leaves its access time as it was, as the reads do.
    const struct timespec vecchio[2] = {{978307200, 0}, {0, UTIME_OMIT}};  // 2001
    // This has to follow the writing of the files and precede the inspection. An access time older
    // than the modification time is what even a relatime mount updates on an ordinary read, so a
    // read that leaves a trace would show; UTIME_OMIT keeps the modification time as it is.
    for (const auto& caso : casi) {
        if (!caso.contenuto) continue;
        const fs::path file = documenti() / ("valmoreto_local_" + caso.nome + ".sqlite");
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), vecchio, 0), 0);
    }
    const auto code = leggi();
    ASSERT_EQ(code.size(), casi.size());
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        struct stat dati {};
        const fs::path file = documenti() / ("valmoreto_local_" + caso.nome + ".sqlite");
        ASSERT_EQ(stat(file.c_str(), &dati), 0);
        // The folder was given no old time above, so there is nothing to compare for it.
        if (caso.contenuto) {
            EXPECT_EQ(dati.st_atim.tv_sec, 978307200);
        }
        const auto coda = std::find_if(code.begin(), code.end(), [&](const auto& c) {
            return fs::path(c.file).stem() == "valmoreto_local_" + caso.nome;
        });
        ASSERT_NE(coda, code.end());
        EXPECT_FALSE(coda->letto);
        EXPECT_EQ(coda->spiegazione, caso.spiegazione);
    }
}

}  // namespace
}  // namespace inspection
