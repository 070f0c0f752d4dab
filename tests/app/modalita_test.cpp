// The command-line modes, run as a user would run the built program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "tests/comune/cartella.h"
#include "tests/comune/info_plist.h"
#include "tests/comune/isolato.h"
#include "tests/comune/processo.h"
#include "tests/comune/righe.h"

namespace app {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// The lines a check writes to standard error, compared whole and in order: a phase that is added,
// moved or reworded has to change here too.
const std::vector<std::string> fasiDelControllo{
    "Cerco le app di Tavelo…",
    "Cerco i dati di Tavelo nella Libreria…",
    "Controllo Tavelo Server…",
    "Cerco i profili Contatti e Calendario…",
    "Cerco le voci di Tavelo nel Portachiavi…",
    "Leggo le modifiche non ancora inviate al server…",
    "Controllo completato.",
};

// Each test gets a temporary folder of its own, but the fixture does not make the home in it: a
// test that needs "casa" to exist creates it first. The program runs as a separate process and is
// judged by its exit code, its two outputs and the files it leaves.
class Modalita : public ::testing::Test {
  protected:
    prova::Risultato controlla(const fs::path& casa,
                               std::vector<std::string> argomenti = {"--controlla"}) {
        return prova::esegui(ESEGUIBILE, argomenti, {{"TAVELO_DISINSTALLA_CASA", casa.string()}});
    }
    prova::CartellaTemporanea tmp;
};

TEST_F(Modalita, ControllaSuUnaCasaVuotaStampaUnRapportoCompleto) {
    fs::create_directory(tmp / "casa");
    // In namespaces of its own: a client app that another test runs at the same time is not
    // this home's concern.
    const auto isolato = prova::inIsolamento([&] {
        // The result must leave the isolated run as one string, so its three parts are packed as
        // JSON and unpacked below. The library's dump() throws on bytes that are not UTF-8, so
        // this works only while both outputs are valid text.
        const auto r = controlla(tmp / "casa", {"--controlla", "--senza-portachiavi"});
        return json{{"codice", r.codice}, {"errori", r.errori}, {"uscita", r.uscita}}.dump();
    });
    // Namespaces may be forbidden on the machine, for example inside a container; that says
    // nothing about the program, so the test is skipped and not failed.
    if (!isolato) GTEST_SKIP() << "namespaces not allowed here";
    const json corsa = json::parse(*isolato);
    prova::Risultato r;
    r.codice = corsa.at("codice").get<int>();
    r.errori = corsa.at("errori").get<std::string>();
    r.uscita = corsa.at("uscita").get<std::string>();
    EXPECT_EQ(r.codice, 0);
    EXPECT_EQ(prova::righe(r.errori, prova::Coda::seNonVuota), fasiDelControllo);
    // An assertion, because back() on an empty string is undefined.
    ASSERT_FALSE(r.uscita.empty());
    EXPECT_EQ(r.uscita.back(), '\n');
    // One line break and nothing else may follow the last brace: the first break found after it
    // must sit at the last index.
    EXPECT_EQ(r.uscita.find('\n', r.uscita.rfind('}')), r.uscita.size() - 1);

    const json rapporto = json::parse(r.uscita);
    // An empty list must still be written as []. A missing member makes at() throw, and null does
    // not equal an empty array.
    for (const char* membro :
         {"elementi", "code", "taveloAncoraAperta", "avvisi", "vociPortachiavi"})
        EXPECT_EQ(rapporto.at(membro), json::array()) << membro;
    EXPECT_EQ(rapporto.at("spazioCopia"), 0);
    // The free space depends on the machine, so only its type can be checked here.
    EXPECT_TRUE(rapporto.at("spazioLibero").is_number_integer());
    EXPECT_EQ(rapporto.at("server"), json({{"presente", false},
                                           {"progettiDocker", json::array()},
                                           {"dockerInstallato", false},
                                           {"dockerRisponde", false}}));
}

TEST_F(Modalita, LoSpazioLiberoEQuelloDelVolumeDiDocumenti) {
    // The folder is made first so that there is a real volume to measure; a zero would mean that
    // the measurement was not taken.
    fs::create_directories(tmp / "casa" / "Documents");
    const json rapporto = json::parse(controlla(tmp / "casa").uscita);
    EXPECT_GT(rapporto.at("spazioLibero").get<std::int64_t>(), 0);
}

TEST_F(Modalita, UnaCasaCheNonSiPuoLeggereDaComunqueUnRapporto) {
    prova::scriviFile(tmp / "un-file", "x");
    // A home that is missing, one that is a file, and one whose name holds quotes, a line break
    // and the byte 0xff. That byte is not valid UTF-8, which JSON text must be, so such a path
    // cannot go into the report as it is. In each case every phase still runs and the exit code
    // stays 0.
    for (const fs::path& casa : {tmp / "non-esiste", tmp / "un-file", tmp / "spazi \"e\"\n\xff"}) {
        const auto r = controlla(casa);
        EXPECT_EQ(r.codice, 0) << casa;
        EXPECT_EQ(prova::righe(r.errori, prova::Coda::seNonVuota), fasiDelControllo) << casa;
        EXPECT_NO_THROW(std::ignore = json::parse(r.uscita)) << casa;
    }
}

TEST_F(Modalita, ControllaVinceSuEseguiProva) {
    fs::create_directory(tmp / "casa");
    // The order of the switches does not decide: --esegui-prova comes first here and the report is
    // still made. A .Trash folder in the home would show that the uninstall had run.
    const auto r = controlla(tmp / "casa", {"--esegui-prova", "--controlla"});
    EXPECT_EQ(r.codice, 0);
    EXPECT_TRUE(json::parse(r.uscita).contains("elementi"));
    EXPECT_FALSE(fs::exists(tmp / "casa" / ".Trash"));
}

TEST_F(Modalita, EseguiProvaSenzaCasaDiProvaSiRifiuta) {
    // An unset variable and one set to the empty text both count as having no test home.
    for (const std::optional<std::string>& casa :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        const auto r =
            prova::esegui(ESEGUIBILE, {"--esegui-prova"}, {{"TAVELO_DISINSTALLA_CASA", casa}});
        EXPECT_EQ(r.codice, 64);
        EXPECT_EQ(r.uscita, "");
        EXPECT_EQ(r.errori, "--esegui-prova funziona solo con TAVELO_DISINSTALLA_CASA.\n");
    }
}

// The set holds paths only, so it shows files that appear, vanish or move, not bytes changed in
// place. Links to folders are listed but not entered, which is the iterator's default.
std::set<fs::path> alberoDi(const fs::path& cartella) {
    std::set<fs::path> percorsi;
    for (const auto& voce : fs::recursive_directory_iterator(cartella))
        percorsi.insert(voce.path());
    return percorsi;
}

// Inputs named by the environment or the command line that are not there: one Italian line on
// standard error, the documented code, and nothing done.
TEST_F(Modalita, UnIngressoCheNonCeSiRifiutaInItaliano) {
    prova::scriviFile(tmp / "un-file", "x");
    // Something the uninstall would remove, so that a refused run which went ahead all the same
    // would show in the tree.
    prova::scriviFile(tmp / "casa/Library/Caches/com.kelvart.tavelo/f", "x");
    prova::scriviFile(tmp / "non-json", "{chiave");
    // A valid JSON object, but its value is a number where a text is wanted, so it must be refused
    // like the text that does not parse.
    prova::scriviFile(tmp / "numeri.json", R"({"valmoreto_local_cifrato.sqlite": 3})");
    prova::scriviFile(tmp / "vuoto.json", "");
    prova::scriviFile(tmp / "lista.json", "[]");
    // Cut off in the middle of a string, as an interrupted write could leave it.
    prova::scriviFile(tmp / "tronco.json", R"({"versione": 2, "casa": ")");
    const std::string casa = (tmp / "casa").string();
    const auto inutile = [&](const fs::path& file) {
        return "Il record di ripristino " + file.string() +
               " non si puo' usare: non e' un record di disinstallazione leggibile.\n";
    };
    // The reason depends on the file: numeri.json and non-json can be read but hold the wrong
    // thing, while a missing file and a folder fall under "non si puo' leggere".
    const auto chiavi = [&](const fs::path& file) {
        return "Il file delle chiavi di prova " + file.string() + " " +
               (file.filename() == "numeri.json" || file.filename() == "non-json"
                    ? "non e' un oggetto JSON di testi"
                    : "non si puo' leggere (non c'e', non e' un file o e' troppo grande)") +
               ": controlla TAVELO_DISINSTALLA_CHIAVI_PROVA.\n";
    };
    // Each row is one run with exactly one bad input. Rows that are not about the key file give
    // std::nullopt for it, and those about the record or the keys use the good home, so the
    // message can only concern the input under test.
    const struct {
        std::vector<std::string> argomenti;
        std::string casa;
        std::optional<std::string> chiavi;
        std::string errore;
    } casi[] = {
        {{"--esegui-prova"},
         (tmp / "non-esiste").string(),
         std::nullopt,
         "La casa di prova " + (tmp / "non-esiste").string() +
             " non esiste: controlla TAVELO_DISINSTALLA_CASA.\n"},
        {{"--esegui-prova"},
         (tmp / "un-file").string(),
         std::nullopt,
         "La casa di prova " + (tmp / "un-file").string() +
             " non e' una cartella che si possa usare: controlla TAVELO_DISINSTALLA_CASA.\n"},
        {{"--ripristina"},
         (tmp / "non-esiste").string(),
         std::nullopt,
         "La casa di prova " + (tmp / "non-esiste").string() +
             " non esiste: controlla TAVELO_DISINSTALLA_CASA.\n"},
        {{"--ripristina", (tmp / "manca.json").string()},
         casa,
         std::nullopt,
         "Il record di ripristino " + (tmp / "manca.json").string() + " non esiste.\n"},
        {{"--ripristina", (tmp / "vuoto.json").string()},
         casa,
         std::nullopt,
         inutile(tmp / "vuoto.json")},
        {{"--ripristina", (tmp / "lista.json").string()},
         casa,
         std::nullopt,
         inutile(tmp / "lista.json")},
        {{"--ripristina", (tmp / "tronco.json").string()},
         casa,
         std::nullopt,
         inutile(tmp / "tronco.json")},
        {{"--ripristina", (tmp / "un-file").string()},
         casa,
         std::nullopt,
         inutile(tmp / "un-file")},
        {{"--ripristina", tmp.percorso().string()}, casa, std::nullopt, inutile(tmp.percorso())},
        {{"--esegui-prova"}, casa, (tmp / "manca.json").string(), chiavi(tmp / "manca.json")},
        {{"--esegui-prova"}, casa, (tmp / "non-json").string(), chiavi(tmp / "non-json")},
        {{"--esegui-prova"}, casa, (tmp / "numeri.json").string(), chiavi(tmp / "numeri.json")},
        {{"--esegui-prova"}, casa, tmp.percorso().string(), chiavi(tmp.percorso())},
    };
    // Taken after the inputs are written and before the first run; each run must leave the same
    // tree, the folder's own inputs included.
    const auto prima = alberoDi(tmp.percorso());
    for (const auto& c : casi) {
        const auto r = prova::esegui(
            ESEGUIBILE, c.argomenti,
            {{"TAVELO_DISINSTALLA_CASA", c.casa}, {"TAVELO_DISINSTALLA_CHIAVI_PROVA", c.chiavi}});
        EXPECT_EQ(r.codice, 66) << c.errore;
        EXPECT_EQ(r.uscita, "") << c.errore;
        // The whole of standard error is compared, so a second line or a phase message before the
        // refusal fails too.
        EXPECT_EQ(r.errori, c.errore);
        EXPECT_EQ(alberoDi(tmp.percorso()), prima) << c.errore;
    }

    // A home its owner may not enter: as a user of its own (root may enter any).
    fs::create_directories(tmp / "chiusa");
    // This replaces the folder's permissions and does not add to them. Others may only pass
    // through, which is enough for the user 4321 to reach "chiusa"; the refusal then comes from
    // that folder and not from its parent.
    fs::permissions(tmp.percorso(), fs::perms::owner_all | fs::perms::others_exec);
    std::vector<std::string> come;
    // Root ignores permission bits and would enter the closed folder. Under root the folder is
    // given to the uid 4321 and the program runs as that user through setpriv; otherwise the
    // current user already owns it and runs the program directly.
    if (geteuid() == 0) {
        if (chown((tmp / "chiusa").c_str(), 4321, 4321) != 0) FAIL() << "no chown";
        come = {"--reuid=4321", "--regid=4321", "--clear-groups", ESEGUIBILE};
    }
    fs::permissions(tmp / "chiusa", fs::perms::none);
    for (const char* modo : {"--esegui-prova", "--ripristina"}) {
        // With setpriv the program is the last of the arguments in come and the mode follows it;
        // without it come is empty and the mode is the only argument.
        auto argomenti = come;
        argomenti.push_back(modo);
        const auto r = prova::esegui(come.empty() ? ESEGUIBILE : "/usr/bin/setpriv", argomenti,
                                     {{"TAVELO_DISINSTALLA_CASA", (tmp / "chiusa").string()}});
        EXPECT_EQ(r.codice, 66) << modo;
        EXPECT_EQ(r.uscita, "") << modo;
        EXPECT_EQ(r.errori, "La casa di prova " + (tmp / "chiusa").string() +
                                " non si puo' usare (mancano i permessi per leggerla e "
                                "scriverci): controlla TAVELO_DISINSTALLA_CASA.\n")
            << modo;
    }
    // Gives the owner access again, so that a later recursive walk of the temporary folder, such
    // as its removal, can enter this one.
    fs::permissions(tmp / "chiusa", fs::perms::owner_all);
}

// The report is made with a key file it cannot use, and standard error says why, after which
// the phases follow as ever.
TEST_F(Modalita, ControllaConUnFileDelleChiaviInutileLoDiceEContinua) {
    fs::create_directory(tmp / "casa");
    const auto r =
        prova::esegui(ESEGUIBILE, {"--controlla"},
                      {{"TAVELO_DISINSTALLA_CASA", (tmp / "casa").string()},
                       {"TAVELO_DISINSTALLA_CHIAVI_PROVA", (tmp / "manca.json").string()}});
    EXPECT_EQ(r.codice, 0);
    // The complaint comes before the first phase, and the exit code stays 0, whereas the same
    // missing file stops --esegui-prova with 66.
    auto attese = fasiDelControllo;
    attese.insert(attese.begin(),
                  "Il file delle chiavi di prova " + (tmp / "manca.json").string() +
                      " non si puo' leggere (non c'e', non e' un file o e' troppo grande): "
                      "controlla TAVELO_DISINSTALLA_CHIAVI_PROVA.");
    EXPECT_EQ(prova::righe(r.errori, prova::Coda::seNonVuota), attese);
    EXPECT_TRUE(json::parse(r.uscita).contains("elementi"));
}

// A restore run again after a complete one puts nothing back, and says so.
TEST_F(Modalita, UnSecondoRipristinoDiceCheNonCeNienteDaRimettere) {
    const fs::path cache = tmp / "casa/Library/Caches/com.kelvart.tavelo";
    prova::scriviFile(cache / "f", "x");
    // All three runs share this environment. No record path is passed to --ripristina, so the test
    // home is the only thing that ties a restore to the uninstall before it.
    const std::map<std::string, std::optional<std::string>> ambiente{
        {"TAVELO_DISINSTALLA_CASA", (tmp / "casa").string()},
        {"TAVELO_DISINSTALLA_CHIAVI_PROVA", std::nullopt}};
    // Both are assertions: if the cache had not been removed, a restore that does nothing would
    // pass the check on its contents.
    ASSERT_EQ(prova::esegui(ESEGUIBILE, {"--esegui-prova"}, ambiente).codice, 0);
    ASSERT_FALSE(fs::exists(cache));
    const std::string niente =
        "Niente da rimettere a posto: cio' che questo record ha tolto e' gia' tutto al suo "
        "posto.\n";
    const auto prima = prova::esegui(ESEGUIBILE, {"--ripristina"}, ambiente);
    EXPECT_EQ(prima.codice, 0) << prima.uscita;
    // The first restore has work to do, so the "nothing to put back" line must be absent here and
    // appear only on the second, which still ends with 0.
    EXPECT_EQ(prima.errori, "");
    EXPECT_EQ(prova::leggiFile(cache / "f"), "x");
    const auto seconda = prova::esegui(ESEGUIBILE, {"--ripristina"}, ambiente);
    EXPECT_EQ(seconda.codice, 0) << seconda.uscita;
    EXPECT_EQ(seconda.errori, niente);
}

// The rows of every README table whose header's first cell is `intestazione`: the first
// cell of each row, in order.
std::vector<std::string> primaColonna(const std::string& readme, const std::string& intestazione) {
    // Reads line by line with one piece of state, whether the current line is inside a wanted
    // table. A matching header turns it on and the first line without a leading bar turns it off,
    // so several tables with the same header are joined.
    std::vector<std::string> celle;
    bool dentro = false;
    for (const auto& riga : prova::righe(readme)) {
        if (riga.starts_with("| " + intestazione + " |")) {
            dentro = true;
            continue;
        }
        if (!riga.starts_with("|")) dentro = false;
        // The row of dashes under the header is not data.
        if (!dentro || riga.starts_with("|---")) continue;
        const auto fine = riga.find(" |", 2);
        // The cell starts after "| ", at index 2. In "| `--help` | x" the next " |" is at 10, so 8
        // characters are taken: the switch with its backquotes. Without a second bar the rest of
        // the row is taken.
        celle.push_back(riga.substr(2, fine == std::string::npos ? fine : fine - 2));
    }
    return celle;
}

// A switch as the README's table writes it ("`--ripristina [RECORD]`"): the switch alone.
std::string soloOpzione(std::string cella) {
    // "`--ripristina [RECORD]`" loses its backquotes and is then cut at the first space, leaving
    // "--ripristina"; a cell without a space stays whole. The size check keeps a lone backquote
    // from making size() - 2 wrap round.
    if (cella.size() >= 2 && cella.front() == '`' && cella.back() == '`')
        cella = cella.substr(1, cella.size() - 2);
    return cella.substr(0, cella.find(' '));
}

// "128+signal" in the README, "128+N" in the help: both the same code.
std::string soloCodice(const std::string& cella) {
    return cella.starts_with("128+") ? "128+" : cella;
}

// What `voce` captures in the lines of the help's section `titolo`.
std::set<std::string> voci(const std::string& aiuto, const std::string& titolo,
                           const std::regex& voce) {
    // A set, because order and repeats do not matter when the help is compared with the README.
    std::set<std::string> trovate;
    bool dentro = false;
    for (const auto& riga : prova::righe(aiuto)) {
        // Any line that is not indented, an empty one included, opens or closes a section: it must
        // equal the title exactly to open it. A blank line inside a section would therefore hide
        // the entries after it.
        if (!riga.starts_with(" ")) dentro = riga == titolo;
        std::smatch m;
        if (dentro && std::regex_search(riga, m, voce)) trovate.insert(m[1].str());
    }
    return trovate;
}

// `--help` tells every switch and every exit code of the README's tables, and nothing else: the
// tables are read from the README, so that a switch added there must be added here too.
TEST_F(Modalita, LAiutoDiceOgniOpzioneEOgniCodiceDelReadme) {
    // Comparing two sets read from text would also succeed if both came out empty, for instance
    // after a table header was renamed. The names listed by hand below rule that out.
    const std::string readme = prova::leggiFile(fs::path(SORGENTI) / "README.md");
    std::set<std::string> opzioni, codici;
    for (const auto& cella : primaColonna(readme, "Switch")) opzioni.insert(soloOpzione(cella));
    for (const auto& cella : primaColonna(readme, "Exit code")) codici.insert(soloCodice(cella));
    for (const char* opzione : {"--controlla", "--senza-portachiavi", "--esegui-prova",
                                "--ripristina", "--help", "--version", "--utenti", "--disinstalla"})
        EXPECT_TRUE(opzioni.contains(opzione)) << opzione << " missing from the README";
    for (const char* codice : {"0", "1", "64", "66", "75", "77", "78", "128+"})
        EXPECT_TRUE(codici.contains(codice)) << codice << " missing from the README";

    const auto r = prova::esegui(ESEGUIBILE, {"--help"}, {});
    ASSERT_EQ(r.codice, 0);
    // Exactly two spaces must stand before the dashes, so continuation lines indented further are
    // not taken for switches. Equality works both ways: a switch missing from either text fails.
    EXPECT_EQ(voci(r.uscita, "Opzioni:", std::regex(R"(^  (--[a-z-]+))")), opzioni);
    std::set<std::string> detti;
    // The space after the code makes the match whole: in "  128+N " the digits alone are followed
    // by "+", so the second alternative matches, and soloCodice then reduces it to the README's
    // form.
    for (const auto& c : voci(r.uscita, "Codici di uscita:", std::regex(R"(^  (\d+|128\+N) )")))
        detti.insert(soloCodice(c));
    EXPECT_EQ(detti, codici);
}

/// The version the bundle's Info.plist states.
std::string versioneDelBundle() {
    // Kept in a variable because the match holds positions inside this text and is read after the
    // search. When the key is not found the result is empty, which the caller must check.
    const std::string plist = prova::leggiFile(fs::path(BUNDLE_DIR) / "Contents" / "Info.plist");
    std::smatch trovata;
    const std::regex chiave(R"(<key>CFBundleShortVersionString</key>\s*<string>([^<]+)</string>)");
    return std::regex_search(plist, trovata, chiave) ? trovata[1].str() : std::string();
}

// Help and version print their text and touch nothing, whatever else is asked: no window, no
// cache or settings folder in the user's home, no inspection or uninstall of a test home.
TEST_F(Modalita, AiutoEVersioneStampanoSoloIlLoroTesto) {
    const std::string versione = versioneDelBundle();
    ASSERT_FALSE(versione.empty());
    const std::string testoVersione = "Disinstalla Tavelo " + versione + "\n";
    const fs::path utente = tmp / "utente";
    fs::create_directory(utente);
    // A test home with something to remove: an inspection or uninstall slipping through would show
    // in the output or in the tree.
    prova::scriviFile(tmp / "casa/Library/Caches/com.kelvart.tavelo/Cache.db", "dati");
    // The home and the XDG folders all point below the temporary folder, so whatever the program
    // or its libraries create there changes the tree that is compared after each run.
    const std::map<std::string, std::optional<std::string>> ambiente{
        {"HOME", utente.string()},
        {"XDG_CONFIG_HOME", (utente / "config").string()},
        {"XDG_CACHE_HOME", (utente / "cache").string()},
        {"XDG_DATA_HOME", (utente / "dati").string()},
        // Without a runtime folder the desktop libraries would make the cache folder.
        {"XDG_RUNTIME_DIR", std::nullopt},
        {"TAVELO_DISINSTALLA_CASA", (tmp / "casa").string()},
        // Should the window be reached after all, it fails at once instead of opening.
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
    };
    const auto prima = alberoDi(tmp.percorso());
    // The help's content is checked against the README above; here, that it comes alone.
    const std::string testoAiuto = prova::esegui(ESEGUIBILE, {"--help"}, {}).uscita;
    // The cases below are compared with this text, so it must first be known to be the help and
    // not empty output from a failed run.
    ASSERT_TRUE(testoAiuto.starts_with("Disinstalla Tavelo toglie Tavelo")) << testoAiuto;
    // Help wins over version, and both win over the modes that act; "--version --help" shows that
    // the first switch given does not decide.
    const struct {
        std::vector<std::string> argomenti;
        std::string uscita;
    } casi[] = {
        {{"--help"}, testoAiuto},
        {{"--version"}, testoVersione},
        {{"--controlla", "--help"}, testoAiuto},
        {{"--esegui-prova", "--help"}, testoAiuto},
        {{"--version", "--help"}, testoAiuto},
        {{"--esegui-prova", "--version"}, testoVersione},
        {{"--controlla", "--senza-portachiavi", "--version"}, testoVersione},
    };
    for (const auto& c : casi) {
        const auto r = prova::esegui(ESEGUIBILE, c.argomenti, ambiente);
        const std::string caso = c.argomenti.front() + " … " + c.argomenti.back();
        EXPECT_EQ(r.codice, 0) << caso;
        EXPECT_EQ(r.uscita, c.uscita) << caso;
        EXPECT_EQ(r.errori, "") << caso;
        EXPECT_EQ(alberoDi(tmp.percorso()), prima) << caso;
    }
}

TEST_F(Modalita, CioCheSomigliaAUnOpzioneNonLoE) {
    fs::create_directory(tmp / "casa");
    // Switches are matched whole and with their case: a value after "=", a single dash, a capital
    // letter, no dashes or a trailing space each make a different word.
    for (const char* quasi :
         {"--controlla=1", "-controlla", "--Controlla", "controlla", "--controlla ", "--help=1",
          "-help", "--Help", "--version=1", "-version"}) {
        // Without a recognised switch the program goes to its window, never to the report.
        const auto r = prova::esegui(ESEGUIBILE, {quasi},
                                     {{"TAVELO_DISINSTALLA_CASA", (tmp / "casa").string()},
                                      {"DISPLAY", std::nullopt},
                                      {"WAYLAND_DISPLAY", std::nullopt}});
        EXPECT_EQ(r.uscita, "") << quasi;
        EXPECT_EQ(r.errori.find("Cerco le app"), std::string::npos) << quasi;
        // With no display to open a window on, the run must end with an error; a 0 would mean that
        // the text had been taken for a switch.
        EXPECT_NE(r.codice, 0) << quasi;
    }
}

// The program's own identifier comes from its bundle; a bundle without a readable one falls
// back to the fixed identifier, so the uninstaller's own files are still never reported.
TEST_F(Modalita, LIdentificativoProprioVieneDalBundleOdalValoreFisso) {
    const fs::path casa = tmp / "casa";
    // The uninstaller's own cache, whose name starts with the identifier it searches for. It stays
    // out of the report only when the program recognises that identifier as its own.
    prova::scriviFile(casa / "Library/Caches/com.kelvart.tavelo.disinstalla/x", "cache");
    // Only the readable but different identifier makes the cache count as somebody else's. With a
    // broken or absent plist the fixed identifier applies, so the cache stays out just as with the
    // right one.
    struct Caso {
        const char* nome;
        std::optional<std::string> plist;
        bool riportato;
    } casi[] = {
        {"proprio", prova::infoPlist({{"CFBundleIdentifier", "com.kelvart.tavelo.disinstalla"}}),
         false},
        {"altro", prova::infoPlist({{"CFBundleIdentifier", "com.altro.pulitore"}}), true},
        {"rotto", "<plist><dict><key>CFBundle", false},
        {"assente", std::nullopt, false},
    };
    for (const auto& c : casi) {
        const fs::path bundle = tmp / c.nome / "Pulitore.app";
        fs::create_directories(bundle / "Contents" / "MacOS");
        if (c.plist) prova::scriviFile(bundle / "Contents" / "Info.plist", *c.plist);
        const fs::path copia = bundle / "Contents" / "MacOS" / "disinstalla-tavelo";
        // The same executable is copied into every bundle, so the Info.plist above it is the only
        // thing that differs between the cases.
        fs::copy_file(ESEGUIBILE, copia);
        const auto r = prova::esegui(copia.string(), {"--controlla"},
                                     {{"TAVELO_DISINSTALLA_CASA", casa.string()}});
        ASSERT_EQ(r.codice, 0) << c.nome;
        // The list is searched as text, so the identifier counts wherever it stands in an element.
        // Its letters and dots are not escaped in JSON, so a plain search finds it.
        const bool riportato =
            json::parse(r.uscita).at("elementi").dump().find("com.kelvart.tavelo.disinstalla") !=
            std::string::npos;
        EXPECT_EQ(riportato, c.riportato) << c.nome;
    }
}

}  // namespace
}  // namespace app
