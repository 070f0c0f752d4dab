// The command-line modes, run as a user would run the built program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "tests/comune/cartella.h"
#include "tests/comune/info_plist.h"
#include "tests/comune/processo.h"
#include "tests/comune/righe.h"

namespace app {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

const std::vector<std::string> fasiDelControllo{
    "Cerco le app di Tavelo…",
    "Cerco i dati di Tavelo nella Libreria…",
    "Controllo Tavelo Server…",
    "Cerco i profili Contatti e Calendario…",
    "Cerco le voci di Tavelo nel Portachiavi…",
    "Leggo le modifiche non ancora inviate al server…",
    "Controllo completato.",
};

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
    const auto r = controlla(tmp / "casa", {"--controlla", "--senza-portachiavi"});
    EXPECT_EQ(r.codice, 0);
    EXPECT_EQ(prova::righe(r.errori, prova::Coda::seNonVuota), fasiDelControllo);
    ASSERT_FALSE(r.uscita.empty());
    EXPECT_EQ(r.uscita.back(), '\n');
    EXPECT_EQ(r.uscita.find('\n', r.uscita.rfind('}')), r.uscita.size() - 1);

    const json rapporto = json::parse(r.uscita);
    for (const char* membro :
         {"elementi", "code", "taveloAncoraAperta", "avvisi", "vociPortachiavi"})
        EXPECT_EQ(rapporto.at(membro), json::array()) << membro;
    EXPECT_EQ(rapporto.at("spazioCopia"), 0);
    EXPECT_TRUE(rapporto.at("spazioLibero").is_number_integer());
    EXPECT_EQ(rapporto.at("server"), json({{"presente", false},
                                           {"progettiDocker", json::array()},
                                           {"dockerInstallato", false},
                                           {"dockerRisponde", false}}));
}

TEST_F(Modalita, LoSpazioLiberoEQuelloDelVolumeDiDocumenti) {
    fs::create_directories(tmp / "casa" / "Documents");
    const json rapporto = json::parse(controlla(tmp / "casa").uscita);
    EXPECT_GT(rapporto.at("spazioLibero").get<std::int64_t>(), 0);
}

TEST_F(Modalita, UnaCasaCheNonSiPuoLeggereDaComunqueUnRapporto) {
    prova::scriviFile(tmp / "un-file", "x");
    for (const fs::path& casa : {tmp / "non-esiste", tmp / "un-file", tmp / "spazi \"e\"\n\xff"}) {
        const auto r = controlla(casa);
        EXPECT_EQ(r.codice, 0) << casa;
        EXPECT_EQ(prova::righe(r.errori, prova::Coda::seNonVuota), fasiDelControllo) << casa;
        EXPECT_NO_THROW(std::ignore = json::parse(r.uscita)) << casa;
    }
}

TEST_F(Modalita, ControllaVinceSuEseguiProva) {
    fs::create_directory(tmp / "casa");
    const auto r = controlla(tmp / "casa", {"--esegui-prova", "--controlla"});
    EXPECT_EQ(r.codice, 0);
    EXPECT_TRUE(json::parse(r.uscita).contains("elementi"));
    EXPECT_FALSE(fs::exists(tmp / "casa" / ".Trash"));
}

TEST_F(Modalita, EseguiProvaSenzaCasaDiProvaSiRifiuta) {
    for (const std::optional<std::string>& casa :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        const auto r =
            prova::esegui(ESEGUIBILE, {"--esegui-prova"}, {{"TAVELO_DISINSTALLA_CASA", casa}});
        EXPECT_EQ(r.codice, 64);
        EXPECT_EQ(r.uscita, "");
        EXPECT_EQ(r.errori, "--esegui-prova funziona solo con TAVELO_DISINSTALLA_CASA.\n");
    }
}

const char* const testoAiuto =
    R"(Disinstalla Tavelo toglie Tavelo da questo Mac, con il consenso dell'utente.

Uso: disinstalla-tavelo [OPZIONE...]

Senza opzioni apre la finestra.

Opzioni:
  --controlla           scrive su standard output il rapporto di cio' che c'e' di Tavelo,
                        in JSON, e su standard error una riga per ogni fase del controllo
  --senza-portachiavi   con --controlla: non legge dal Portachiavi le chiavi dei database
                        cifrati, che restano non letti (le voci sono comunque elencate)
  --esegui-prova        disinstalla senza chiedere nulla, solo in una casa di prova, e scrive
                        l'esito in JSON su standard output; con --controlla e' ignorata
  --utenti QUALI        per l'amministratore: le case su cui agire, console (chi e' alla
                        console, predefinito), tutti (gli utenti con uid da 501 e una casa)
                        o i nomi separati da virgole; con --controlla, --presente, --stato,
                        --disinstalla e --ripristina
  --presente            nessuna uscita: 0 se c'e' qualcosa di Tavelo nelle case scelte o
                        nel Mac, 1 se non c'e' nulla
  --stato               una riga: assente, oppure presente app=VERSIONE utenti=N server=si|no
  --formato jamf        con --stato: la riga dentro <result>...</result>
  --disinstalla         disinstalla senza chiedere nulla nelle case scelte, con un consenso:
                        l'impostazione gestita Consenti, --consenso-amministratore o --conferma;
                        l'esito in JSON su standard output
  --consenso-amministratore
                        con --disinstalla, da root: il consenso di un amministratore
  --conferma            con --disinstalla, senza root: il consenso dell'utente per la sua casa
  --accetta-perdita     con --disinstalla: toglie i dati anche con modifiche non inviate
  --client-aperto rimanda|chiudi
                        con --disinstalla e Tavelo aperta: non fa nulla ed esce con 75
                        (rimanda, predefinito) o chiude Tavelo e continua (chiudi)
  --limite SECONDI      con --disinstalla: si ferma al primo punto sicuro dopo SECONDI
  --elementi GRUPPI     con --disinstalla: solo questi gruppi (app, dati, resti, server,
                        profili, portachiavi), separati da virgole
  --ripristina          rimette a posto dall'ultimo record in Documenti (o dal file dato)
  --help                mostra questo aiuto
  --version             mostra la versione

Variabili d'ambiente:
  TAVELO_DISINSTALLA_CASA          la cartella di una casa di prova, controllata e pulita
                                   al posto della casa dell'utente
  TAVELO_DISINSTALLA_CHIAVI_PROVA  un file JSON con le chiavi dei database cifrati della
                                   casa di prova, al posto del Portachiavi
  TAVELO_DISINSTALLA_RADICE        una cartella che fa le veci di / per le prove: utenti
                                   da etc/passwd, console da dev/console

Codici di uscita:
  0   fatto
  1   la finestra non si e' potuta aprire; --disinstalla o --ripristina finiti con
      qualcosa rimasto; --presente: nulla di Tavelo
  64  uso sbagliato: --esegui-prova senza TAVELO_DISINSTALLA_CASA, un utente sconosciuto,
      un valore sbagliato
  75  nulla e' stato fatto, riprova piu' tardi: un'altra disinstallazione in corso, Tavelo
      aperta, --limite raggiunto prima di cominciare
  77  --disinstalla senza consenso, o una casa di un altro utente senza root: nulla cambiato
  78  impostazione gestita errata (una chiave del tipo sbagliato): nulla cambiato
)";

/// The version the bundle's Info.plist states.
std::string versioneDelBundle() {
    const std::string plist = prova::leggiFile(fs::path(BUNDLE_DIR) / "Contents" / "Info.plist");
    std::smatch trovata;
    const std::regex chiave(R"(<key>CFBundleShortVersionString</key>\s*<string>([^<]+)</string>)");
    return std::regex_search(plist, trovata, chiave) ? trovata[1].str() : std::string();
}

std::set<fs::path> alberoDi(const fs::path& cartella) {
    std::set<fs::path> percorsi;
    for (const auto& voce : fs::recursive_directory_iterator(cartella))
        percorsi.insert(voce.path());
    return percorsi;
}

// Help and version print their text and touch nothing, whatever else is asked: no window, no
// cache or settings folder in the user's home, no inspection or uninstall of a test home.
TEST_F(Modalita, AiutoEVersioneStampanoSoloIlLoroTesto) {
    const std::string versione = versioneDelBundle();
    ASSERT_FALSE(versione.empty());
    const std::string testoVersione = "Disinstalla Tavelo " + versione + "\n";
    const fs::path utente = tmp / "utente";
    fs::create_directory(utente);
    prova::scriviFile(tmp / "casa/Library/Caches/com.kelvart.tavelo/Cache.db", "dati");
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
        EXPECT_NE(r.codice, 0) << quasi;
    }
}

// The program's own identifier comes from its bundle; a bundle without a readable one falls
// back to the fixed identifier, so the uninstaller's own files are still never reported.
TEST_F(Modalita, LIdentificativoProprioVieneDalBundleOdalValoreFisso) {
    const fs::path casa = tmp / "casa";
    prova::scriviFile(casa / "Library/Caches/com.kelvart.tavelo.disinstalla/x", "cache");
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
        fs::copy_file(ESEGUIBILE, copia);
        const auto r = prova::esegui(copia.string(), {"--controlla"},
                                     {{"TAVELO_DISINSTALLA_CASA", casa.string()}});
        ASSERT_EQ(r.codice, 0) << c.nome;
        const bool riportato =
            json::parse(r.uscita).at("elementi").dump().find("com.kelvart.tavelo.disinstalla") !=
            std::string::npos;
        EXPECT_EQ(riportato, c.riportato) << c.nome;
    }
}

}  // namespace
}  // namespace app
