// The uninstall driver on a fake home, step by step, as the user sees it: the outcome, the
// log file, the phases, the safety copy and the Trash.
#include "uninstall/disinstallazione.h"
#include "platform/cartella.h"
#include "platform/descrittore.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <functional>
#include <regex>
#include <set>
#include <thread>
#include <tuple>

#include "platform/sistema.h"
#include "support/file.h"
#include "support/formati.h"
#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/isolato.h"
#include "tests/comune/righe.h"
#include "tests/uninstall/aiuti.h"
#include "uninstall/esclusiva.h"
#include "uninstall/passi.h"

namespace {
namespace fs = std::filesystem;
using records::Elemento;
using records::Gruppo;

struct Fase {
    std::string testo;
    double frazione;
    bool operator==(const Fase&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Fase& f) {
    return out << "(" << f.testo << ", " << f.frazione << ")";
}

Elemento elemento(Gruppo gruppo, std::string id, std::string titolo,
                  std::optional<std::string> percorso, std::string dettaglio = "") {
    const std::int64_t byte = percorso ? support::peso(*percorso) : 0;
    return {std::move(id), gruppo, std::move(titolo), std::move(dettaglio), std::move(percorso),
            byte,          true};
}

Elemento file(Gruppo gruppo, const fs::path& percorso, std::string titolo) {
    return elemento(gruppo, "file:" + percorso.string(), std::move(titolo), percorso.string());
}

std::vector<std::string> ids(const std::vector<Elemento>& elementi) {
    std::vector<std::string> tutti;
    for (const auto& e : elementi) tutti.push_back(e.id);
    return tutti;
}

class CasaDiProva : public ::testing::Test {
  protected:
    prova::CartellaTemporanea cartella;
    fs::path casa = cartella / "casa";
    fs::path libreria = casa / "Library";
    fs::path contenitore = libreria / "Containers" / "com.kelvart.tavelo";
    fs::path supporto = libreria / "Application Support" / "com.kelvart.tavelo";
    std::vector<Fase> fasi;

    void SetUp() override {
        prova::riempi(contenitore / "Data", 120, 30);
        prova::scriviFile(supporto / "tavelo.sqlite", std::string(5000, 'd'));
        prova::scriviFile(libreria / "Caches" / "com.kelvart.tavelo" / "cache.db", "cache");
        prova::scriviFile(libreria / "Preferences" / "com.kelvart.tavelo.plist", "<plist/>");
        prova::scriviFile(casa / "Applications" / "Tavelo.app" / "Contents" / "Info.plist", "i");
        prova::scriviFile(casa / "Applications" / "Tavelo Server Manager.app" / "Contents" / "x",
                          "m");
        prova::scriviFile(libreria / "Application Support" / "Tavelo Server" / "db", "server");
        prova::scriviFile(casa / "Documents" / "appunti.txt", "resta");
    }

    records::Esito esegui(const records::Rapporto& rapporto, records::Scelte scelte,
                          support::Strumenti strumenti = {}, bool prova = true) {
        const auto casaProva = prova ? base::Casa::prova : base::Casa::reale;
        uninstall::Disinstallazione d({casa, {casa / "Applications"}, casaProva}, rapporto,
                                      uninstall::Visto{}, std::move(scelte), std::move(strumenti));
        auto esito = d.esegui([&](const std::string& testo, std::optional<double> frazione) {
            fasi.push_back({testo, frazione.value_or(-1)});
            if (allaFase) allaFase(testo);
        });
        registro = d.registro();
        return esito;
    }

    std::vector<std::string> registro;
    std::function<void(const std::string&)> allaFase;  // called at each phase, as it is told

    std::vector<fs::path> nelCestino() {
        std::vector<fs::path> voci;
        for (const auto& v : support::contenuto(casa / ".Trash")) voci.push_back(v);
        std::sort(voci.begin(), voci.end());
        return voci;
    }
};

// One whole run with an item of every kind chosen, except the server itself and one data
// item; each test below looks at what one step of it did.
class DisinstallazioneIntera : public CasaDiProva {
  protected:
    fs::path app = casa / "Applications" / "Tavelo.app";
    fs::path manager = casa / "Applications" / "Tavelo Server Manager.app";
    records::Rapporto rapporto;
    std::map<std::string, std::string> datiPrima;
    std::map<std::string, std::string> supportoPrima;
    std::int64_t byteDati = 0;
    records::Esito esito;
    std::string data;  // as the log's first line gives it

    void SetUp() override {
        CasaDiProva::SetUp();
        prova::scriviScript(cartella / "profiles", "printf '  rimosso %s \\n\\n' \"$3\"\n");
        rapporto.elementi = {
            elemento(Gruppo::app, "app:" + app.string(), "Tavelo", app.string()),
            file(Gruppo::dati, contenitore, "Dati locali di Tavelo"),
            file(Gruppo::dati, supporto, "Dati locali di Tavelo"),
            file(Gruppo::resti, libreria / "Caches" / "com.kelvart.tavelo",
                 "Resti di Tavelo (Caches)"),
            file(Gruppo::resti, libreria / "Preferences" / "com.kelvart.tavelo.plist",
                 "Resti di Tavelo (Preferences)"),
            elemento(Gruppo::profili, "profilo:com.kelvart.tavelo.p",
                     "Profilo Contatti e Calendario di Tavelo", std::nullopt,
                     "com.kelvart.tavelo.p"),
            elemento(Gruppo::server, "server", "Tavelo Server su questo Mac",
                     (libreria / "Application Support" / "Tavelo Server").string()),
            elemento(Gruppo::server, "app:" + manager.string(), "Tavelo Server Manager",
                     manager.string()),
            elemento(Gruppo::dati, "file:non scelto", "Non scelto", (casa / "Documents").string()),
        };
        rapporto.code = {
            {.file = "coda.sqlite", .letto = true, .modificheCrm = 2, .postaDaInviare = 1}};
        auto scelte = ids(rapporto.elementi);
        scelte.erase(std::find(scelte.begin(), scelte.end(), "server"));
        scelte.pop_back();
        datiPrima = prova::albero(contenitore);
        supportoPrima = prova::albero(supporto);
        byteDati = support::peso(contenitore) + support::peso(supporto);

        support::Strumenti strumenti;
        strumenti.profiles = (cartella / "profiles").string();
        esito = esegui(rapporto, {scelte, true, true}, strumenti);
        if (!registro.empty())
            data = registro[0].substr(std::string("Disinstallazione di Tavelo — ").size());
    }

    // The log's lines from `da`, `quante` of them or as many as there are.
    std::vector<std::string> righe(std::size_t da, std::size_t quante) const {
        da = std::min(da, registro.size());
        return {
            registro.begin() + static_cast<std::ptrdiff_t>(da),
            registro.begin() + static_cast<std::ptrdiff_t>(std::min(da + quante, registro.size()))};
    }
};

TEST_F(DisinstallazioneIntera, Intestazione) {
    ASSERT_TRUE(std::regex_match(data, std::regex(R"(\d{4}-\d\d-\d\d \d\d\.\d\d)"))) << data;
    EXPECT_EQ(righe(0, 4), (std::vector<std::string>{
                               "Disinstallazione di Tavelo — " + data,
                               "Mac: " + piattaforma::nomeComputer().value_or("") + " — utente " +
                                   piattaforma::nomeUtente(),
                               "MODALITA' DI PROVA su " + casa.string(),
                               "Modifiche non inviate al server: 3 — perdita confermata: true"}));
}

// Both data folders, byte for byte, the second apart from the first; one phase per file copied.
TEST_F(DisinstallazioneIntera, CopiaDiSicurezza) {
    ASSERT_TRUE(esito.copia);
    const fs::path copia = *esito.copia;
    EXPECT_EQ(copia.parent_path(), casa / "Documents");
    EXPECT_TRUE(
        copia.filename().string().starts_with("Tavelo - copia prima della disinstallazione "));
    EXPECT_EQ(support::contenuto(copia).size(), 2u);
    EXPECT_EQ(prova::albero(copia / "com.kelvart.tavelo"), datiPrima);
    EXPECT_EQ(prova::albero(copia / "com.kelvart.tavelo 2"), supportoPrima);
    EXPECT_EQ(righe(4, 1),
              std::vector<std::string>{"Copia di sicurezza: " + copia.string() + " — " +
                                       support::formattaByte(byteDati) + ", file non copiati: 0"});

    ASSERT_GE(fasi.size(), 1u + 122u);
    const std::vector<Fase> copie(fasi.begin() + 1, fasi.begin() + 1 + 122);
    for (const auto& f : copie)
        EXPECT_TRUE(f.testo.starts_with("Copio i dati locali in Documenti… ")) << f;
    const std::int64_t totale = rapporto.elementi[1].byte + rapporto.elementi[2].byte;
    EXPECT_EQ(copie.back(),
              (Fase{"Copio i dati locali in Documenti… " + support::formattaByte(byteDati) +
                        " di " + support::formattaByte(totale),
                    0.05 + (static_cast<double>(byteDati) * 0.35) / static_cast<double>(totale)}));
}

TEST_F(DisinstallazioneIntera, Profili) {
    EXPECT_EQ(righe(5, 1),
              std::vector<std::string>{
                  "Profilo com.kelvart.tavelo.p: codice 0 rimosso com.kelvart.tavelo.p"});
}

// Every moved item whole in the test home's Trash, under its name and 6 random characters;
// the server itself, not chosen, and what was not chosen stay.
TEST_F(DisinstallazioneIntera, Cestino) {
    const auto cestino = nelCestino();
    ASSERT_EQ(cestino.size(), 6u);
    int dati = 0;
    for (const auto& voce : cestino) {
        EXPECT_TRUE(std::regex_match(
            voce.filename().string(),
            std::regex(
                R"((Tavelo.app|com\.kelvart\.tavelo|com\.kelvart\.tavelo\.plist|Tavelo Server Manager\.app) [0-9A-F]{6})")))
            << voce;
        if (voce.filename().string().starts_with("com.kelvart.tavelo ")) {
            const auto albero = prova::albero(voce);
            EXPECT_TRUE(albero == datiPrima || albero == supportoPrima ||
                        (albero == std::map<std::string, std::string>{{"cache.db", "F:cache"}}));
            ++dati;
        }
    }
    EXPECT_EQ(dati, 3);
    EXPECT_TRUE(fs::exists(libreria / "Application Support" / "Tavelo Server" / "db"));
    EXPECT_TRUE(fs::exists(casa / "Documents" / "appunti.txt"));
    EXPECT_EQ(
        righe(6, 6),
        (std::vector<std::string>{
            "Nel Cestino: " + app.string(), "Nel Cestino: " + contenitore.string(),
            "Nel Cestino: " + supporto.string(),
            "Nel Cestino: " + (libreria / "Caches" / "com.kelvart.tavelo").string(),
            "Nel Cestino: " + (libreria / "Preferences" / "com.kelvart.tavelo.plist").string(),
            "Nel Cestino: " + manager.string()}));
}

// What was removed, in the order of the steps, and the closing advice.
TEST_F(DisinstallazioneIntera, EsitoEConsigli) {
    EXPECT_EQ(esito.tolti, (std::vector<std::string>{
                               "Profilo Contatti e Calendario di Tavelo", "Tavelo — Tavelo.app",
                               "Dati locali di Tavelo — com.kelvart.tavelo",
                               "Dati locali di Tavelo — com.kelvart.tavelo",
                               "Resti di Tavelo (Caches) — com.kelvart.tavelo",
                               "Resti di Tavelo (Preferences) — com.kelvart.tavelo.plist",
                               "Tavelo Server Manager — Tavelo Server Manager.app"}));
    EXPECT_EQ(esito.nonTolti, std::vector<std::string>{});
    EXPECT_EQ(esito.daFareAMano, std::vector<std::string>{"Quando sei sicuro, svuota il Cestino."});
}

// The file holds exactly the run's lines (the steps' own, above) and then the summary.
TEST_F(DisinstallazioneIntera, Registro) {
    ASSERT_TRUE(esito.registro);
    EXPECT_EQ(fs::path(*esito.registro).parent_path(), casa / "Documents");
    EXPECT_TRUE(
        std::regex_match(fs::path(*esito.registro).filename().string(),
                         std::regex(R"(Disinstallazione Tavelo \d{4}-\d\d-\d\d \d\d\.\d\d\.txt)")));
    EXPECT_EQ(prova::righe(prova::leggiFile(*esito.registro)), registro);
    EXPECT_EQ(registro.size(), 24u);
    EXPECT_EQ(righe(12, 12),
              (std::vector<std::string>{
                  "", "Tolti:", "  • Profilo Contatti e Calendario di Tavelo",
                  "  • Tavelo — Tavelo.app", "  • Dati locali di Tavelo — com.kelvart.tavelo",
                  "  • Dati locali di Tavelo — com.kelvart.tavelo",
                  "  • Resti di Tavelo (Caches) — com.kelvart.tavelo",
                  "  • Resti di Tavelo (Preferences) — com.kelvart.tavelo.plist",
                  "  • Tavelo Server Manager — Tavelo Server Manager.app",
                  "Non tolti:", "Da fare a mano:", "  • Quando sei sicuro, svuota il Cestino."}));
}

// The steps' phases in their order with their fractions, the copy's own phases aside.
TEST_F(DisinstallazioneIntera, Fasi) {
    ASSERT_GE(fasi.size(), 1u + 122u);
    fasi.erase(fasi.begin() + 1, fasi.begin() + 1 + 122);
    EXPECT_EQ(fasi, (std::vector<Fase>{
                        {"Chiudo Tavelo…", 0.02},
                        {"Tolgo i profili Contatti e Calendario…", 0.8},
                        {"Cancello le impostazioni di Tavelo…", 0.81},
                        {"Sposto nel Cestino: Tavelo…", 0.82},
                        {"Sposto nel Cestino: Dati locali di Tavelo…", 0.82 + 0.15 * 1 / 6},
                        {"Sposto nel Cestino: Dati locali di Tavelo…", 0.82 + 0.15 * 2 / 6},
                        {"Sposto nel Cestino: Resti di Tavelo (Caches)…", 0.82 + 0.15 * 3 / 6},
                        {"Sposto nel Cestino: Resti di Tavelo (Preferences)…", 0.82 + 0.15 * 4 / 6},
                        {"Sposto nel Cestino: Tavelo Server Manager…", 0.82 + 0.15 * 5 / 6},
                        {"Tolgo le voci di Tavelo dal Portachiavi…", 0.75},
                        {"Scrivo il registro…", 0.98},
                        {"Fatto.", 1.0}}));
}

TEST_F(CasaDiProva, SenzaSceltaScriveComunqueIlRegistro) {
    // A killed run's temporary log is removed; a file of the user's of a like name stays.
    prova::scriviFile(casa / "Documents" / ".disinstallazione-ABC123", "x");
    prova::scriviFile(casa / "Documents" / ".disinstallazione-mio", "x");
    const auto esito = esegui({}, {});
    EXPECT_FALSE(fs::exists(casa / "Documents" / ".disinstallazione-ABC123"));
    EXPECT_TRUE(fs::exists(casa / "Documents" / ".disinstallazione-mio"));
    EXPECT_EQ(esito.tolti, std::vector<std::string>{});
    EXPECT_EQ(esito.daFareAMano, std::vector<std::string>{"Quando sei sicuro, svuota il Cestino."});
    EXPECT_FALSE(esito.copia);
    ASSERT_TRUE(esito.registro);
    EXPECT_EQ(fasi, (std::vector<Fase>{{"Chiudo Tavelo…", 0.02},
                                       {"Tolgo i profili Contatti e Calendario…", 0.8},
                                       {"Cancello le impostazioni di Tavelo…", 0.81},
                                       {"Tolgo le voci di Tavelo dal Portachiavi…", 0.75},
                                       {"Scrivo il registro…", 0.98},
                                       {"Fatto.", 1.0}}));
    const std::string testo = prova::leggiFile(*esito.registro);
    EXPECT_TRUE(testo.ends_with(
        "\n\nTolti:\nNon tolti:\nDa fare a mano:\n  • Quando sei sicuro, svuota il Cestino."))
        << testo;
    EXPECT_EQ(testo.find("Modifiche non inviate"), std::string::npos);
}

TEST_F(CasaDiProva, ProfiliTreDueFalliti) {
    prova::scriviScript(cartella / "profiles",
                        "echo \"$@\" >> \"$(dirname \"$0\")/chiamate\"\n"
                        "[ \"$3\" = p.buono ] && { echo fatto; exit 0; }\n"
                        "printf ' non trovato\\n'; exit 3\n");
    records::Rapporto rapporto;
    for (const char* id : {"p.uno", "p.buono", "p.due"})
        rapporto.elementi.push_back(elemento(Gruppo::profili, std::string("profilo:") + id,
                                             std::string("Profilo ") + id, std::nullopt, id));
    support::Strumenti strumenti;
    strumenti.profiles = (cartella / "profiles").string();
    const auto esito = esegui(rapporto, {ids(rapporto.elementi), false, false}, strumenti);

    EXPECT_EQ(prova::leggiFile(cartella / "chiamate"),
              "remove -identifier p.uno\nremove -identifier p.buono\nremove -identifier p.due\n");
    EXPECT_EQ(esito.tolti, std::vector<std::string>{"Profilo p.buono"});
    EXPECT_EQ(esito.daFareAMano,
              (std::vector<std::string>{"Togli i profili di Tavelo da Impostazioni di Sistema › "
                                        "Generali › Gestione dispositivi.",
                                        "Quando sei sicuro, svuota il Cestino."}));
    const std::vector<std::string> profili(registro.begin() + 3, registro.begin() + 6);
    EXPECT_EQ(profili, (std::vector<std::string>{"Profilo p.uno: codice 3 non trovato",
                                                 "Profilo p.buono: codice 0 fatto",
                                                 "Profilo p.due: codice 3 non trovato"}));
}

TEST_F(CasaDiProva, PortachiaviSceltoSenzaVoci) {
    fs::remove_all(contenitore);
    const auto esito = esegui({}, {{"portachiavi"}, false, false});
    EXPECT_EQ(esito.tolti, std::vector<std::string>{"Portachiavi: 0 voci di Tavelo su 0"});
    EXPECT_NE(std::find(registro.begin(), registro.end(), "Portachiavi: 0 voci di Tavelo su 0"),
              registro.end());
}

TEST_F(CasaDiProva, PortachiaviLasciatoFinchéCiSonoIContenitori) {
    const auto esito = esegui({}, {{"portachiavi"}, false, false});
    EXPECT_EQ(
        esito.nonTolti,
        std::vector<std::string>{
            "Le voci di Tavelo nel Portachiavi sono state lasciate perché i dati locali di "
            "Tavelo sono ancora su questo Mac: senza quelle voci non si potrebbero più aprire."});
    EXPECT_EQ(registro.at(3), "Portachiavi lasciato: i dati locali sono ancora su questo Mac");
    for (const auto& riga : registro) EXPECT_FALSE(riga.starts_with("Restano i contenitori"));
    for (const auto& f : fasi) EXPECT_NE(f.testo, "Tolgo le voci di Tavelo dal Portachiavi…");
}

TEST_F(CasaDiProva, UnCestinoCheEUnFileLasciaTuttoAlSuoPosto) {
    prova::scriviFile(casa / ".Trash", "un file, non una cartella");
    records::Rapporto rapporto;
    rapporto.elementi = {file(Gruppo::dati, contenitore, "Dati locali di Tavelo")};
    const auto prima = prova::albero(contenitore);
    const auto esito = esegui(rapporto, {{rapporto.elementi[0].id, "portachiavi"}, false, true});
    const std::string motivo =
        " — il Cestino non e' una cartella propria (un collegamento, un file o un altro volume)";

    EXPECT_EQ(prova::albero(contenitore), prima);
    EXPECT_EQ(
        esito.nonTolti,
        (std::vector<std::string>{
            "Dati locali di Tavelo: " + contenitore.string() + motivo,
            "Le voci di Tavelo nel Portachiavi sono state lasciate perché i dati locali di "
            "Tavelo sono ancora su questo Mac: senza quelle voci non si potrebbero più aprire."}));
    EXPECT_EQ(esito.daFareAMano.at(0),
              "macOS non ha permesso di spostare i dati locali di Tavelo. Apri Impostazioni di "
              "Sistema › Privacy e sicurezza › Accesso completo al disco, attiva «Disinstalla "
              "Tavelo», poi riaprilo e ripeti la disinstallazione.");
    EXPECT_EQ(std::vector<std::string>(registro.begin() + 3, registro.begin() + 6),
              (std::vector<std::string>{
                  "NON spostato: " + contenitore.string() + motivo,
                  "Restano i contenitori com.kelvart.tavelo",
                  "Portachiavi lasciato: i dati locali sono ancora su questo Mac"}));
}

TEST_F(CasaDiProva, NienteFuoriDallaCasaDiProva) {
    const fs::path fuori = cartella / "sentinella";
    prova::scriviFile(fuori / "cache" / "com.kelvart.tavelo" / "f", "sentinella");
    prova::scriviFile(fuori / "com.kelvart.tavelo.dati" / "f", "sentinella");
    const auto sentinellaPrima = prova::albero(fuori);
    // A Library folder that is a link out of the home, and a data item that is one.
    fs::create_directory_symlink(fuori / "cache", libreria / "Logs");
    fs::create_directories(libreria / "Group Containers");
    fs::create_directory_symlink(fuori / "com.kelvart.tavelo.dati",
                                 libreria / "Group Containers" / "group.com.kelvart.tavelo");
    records::Rapporto rapporto;
    rapporto.elementi = {
        file(Gruppo::resti, fuori / "com.kelvart.tavelo.dati", "Fuori"),
        file(Gruppo::resti, libreria / "Logs" / "com.kelvart.tavelo", "Attraverso un link"),
        file(Gruppo::dati, libreria / "Group Containers" / "group.com.kelvart.tavelo", "Un link"),
        file(Gruppo::resti, casa / "svanito", "Svanito"),
        elemento(Gruppo::dati, "file:senza percorso", "Senza percorso", std::nullopt),
        elemento(Gruppo::portachiavi, "portachiavi", "Voci", casa.string()),
    };
    auto esito = esegui(rapporto, {ids(rapporto.elementi), true, true});

    EXPECT_EQ(prova::albero(fuori), sentinellaPrima);
    ASSERT_EQ(esito.nonTolti.size(), 3u);  // the last: the keychain kept for the container
    esito.nonTolti.pop_back();
    EXPECT_EQ(esito.nonTolti,
              (std::vector<std::string>{
                  "Fuori: " + (fuori / "com.kelvart.tavelo.dati").string() +
                      " — e' fuori dalla casa di prova",
                  "Attraverso un link: " + (libreria / "Logs" / "com.kelvart.tavelo").string() +
                      " — il percorso passa per un collegamento"}));
    EXPECT_EQ(esito.tolti.at(0), "Un link — group.com.kelvart.tavelo");
    const auto cestino = nelCestino();
    ASSERT_EQ(cestino.size(), 1u);
    EXPECT_TRUE(fs::is_symlink(cestino[0]));
    // The link is copied as the link, never what it points to.
    EXPECT_TRUE(fs::is_symlink(fs::path(*esito.copia) / "group.com.kelvart.tavelo"));
    EXPECT_NE(
        std::find(registro.begin(), registro.end(), "Gia' assente: " + (casa / "svanito").string()),
        registro.end());
    for (const auto& riga : registro) EXPECT_EQ(riga.find("Senza percorso"), std::string::npos);
}

TEST_F(CasaDiProva, CopieERegistriPrecedentiNonSiToccano) {
    records::Rapporto rapporto;
    rapporto.elementi = {file(Gruppo::dati, supporto, "Dati locali di Tavelo")};
    for (int tentativo = 0; tentativo < 3; ++tentativo) {
        // Retried only when the minute changes during the run.
        const std::string data = support::dataPerNomi();
        const fs::path copia =
            casa / "Documents" / ("Tavelo - copia prima della disinstallazione " + data);
        const fs::path registroPrima =
            casa / "Documents" / ("Disinstallazione Tavelo " + data + ".txt");
        prova::scriviFile(copia / "vecchio", "vecchio");
        prova::scriviFile(registroPrima, "registro di prima");
        prova::scriviFile(casa / "Documents" / ("Disinstallazione Tavelo " + data + " 2.txt"),
                          "e poi");
        const auto esito = esegui(rapporto, {{rapporto.elementi[0].id}, true, true});
        if (support::dataPerNomi() != data) continue;

        EXPECT_EQ(esito.copia, copia.string() + " 2");
        EXPECT_EQ(esito.registro,
                  (casa / "Documents" / ("Disinstallazione Tavelo " + data + " 3.txt")).string());
        EXPECT_EQ(prova::albero(copia),
                  (std::map<std::string, std::string>{{"vecchio", "F:vecchio"}}));
        EXPECT_EQ(prova::leggiFile(registroPrima), "registro di prima");
        EXPECT_EQ(esito.nonTolti, std::vector<std::string>{});
        return;
    }
    FAIL() << "the minute changed during every attempt";
}

// Documents moved while the run writes into it: the copy, the record and the log are in the
// folder held from the start, wherever it went, and the outcome names them there, never at
// the old name (where another folder, or a link out of the home, may stand now).
TEST_F(CasaDiProva, DocumentiSpostataDuranteLaCorsaSiDiceDove) {
    const fs::path fuori = cartella / "fuori";
    prova::scriviFile(fuori / "sentinella", "resta");
    struct Caso {
        const char* nome;
        fs::path dove;      // where Documents goes
        bool collegamento;  // a link to `fuori` put at the old name, else a new folder
    };
    const Caso casi[] = {
        {"renamed in the home", casa / "Documents.spostata", false},
        {"renamed, a link out in its place", casa / "Documents.spostata", true},
        {"moved out of the home", cartella / "altrove", false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        fs::remove_all(caso.dove);
        fs::remove_all(casa / "Documents");
        prova::scriviFile(casa / "Documents" / "appunti.txt", "resta");
        allaFase = [&](const std::string& fase) {
            if (fase != "Scrivo il registro…") return;
            fs::rename(casa / "Documents", caso.dove);
            if (caso.collegamento)
                fs::create_directory_symlink(fuori, casa / "Documents");
            else
                fs::create_directory(casa / "Documents");
        };
        const auto primaFuori = prova::albero(fuori);
        records::Rapporto rapporto;
        rapporto.elementi = {file(Gruppo::dati, supporto, "Dati locali di Tavelo")};
        const auto esito = esegui(rapporto, {{rapporto.elementi[0].id}, true, true});
        for (const auto& campo : {esito.copia, esito.record, esito.registro}) {
            ASSERT_TRUE(campo);
            EXPECT_EQ(fs::path(*campo).parent_path(), caso.dove);
            EXPECT_TRUE(fs::exists(*campo)) << *campo;
        }
        EXPECT_EQ(prova::albero(fuori), primaFuori);
        EXPECT_NE(std::find(esito.daFareAMano.begin(), esito.daFareAMano.end(),
                            "La cartella Documents e' stata spostata durante la "
                            "disinstallazione: la copia di sicurezza, il registro e il record "
                            "sono in " +
                                caso.dove.string() + "."),
                  esito.daFareAMano.end());
        allaFase = nullptr;
        fs::remove_all(casa / "Documents");
        fs::remove_all(casa / ".Trash");
        prova::scriviFile(supporto / "tavelo.sqlite", std::string(5000, 'd'));
    }
}

TEST_F(CasaDiProva, DocumentiCheEUnFile) {
    fs::remove_all(casa / "Documents");
    prova::scriviFile(casa / "Documents", "non una cartella");
    records::Rapporto rapporto;
    rapporto.elementi = {file(Gruppo::dati, supporto, "Dati locali di Tavelo")};
    const auto esito = esegui(rapporto, {{rapporto.elementi[0].id}, true, true});
    ASSERT_EQ(esito.nonTolti.size(), 3u);
    // Without a record the data would not come back: they stay.
    EXPECT_EQ(esito.nonTolti[1], "Il record per il ripristino non è stato scritto in " +
                                     (casa / "Documents").string() +
                                     ": Documents non è una cartella. Da qui in poi nulla è "
                                     "stato spostato nel Cestino: quello che non è tra i tolti "
                                     "è rimasto al suo posto.");
    EXPECT_EQ(esito.nonTolti[2], "Il registro della disinstallazione non è stato scritto in " +
                                     (casa / "Documents").string() +
                                     ": Documents non è una cartella.");
    EXPECT_TRUE(esito.nonTolti[0].starts_with("Copia di sicurezza non creata: "))
        << esito.nonTolti[0];
    EXPECT_GT(esito.nonTolti[0].size(), std::string("Copia di sicurezza non creata: ").size());
    EXPECT_FALSE(esito.copia);
    EXPECT_FALSE(esito.registro);
    EXPECT_EQ(esito.tolti, std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(supporto));
    for (const auto& riga : registro) EXPECT_FALSE(riga.starts_with("Copia di sicurezza"));
    for (const auto& f : fasi) EXPECT_FALSE(f.testo.starts_with("Copio")) << f;
}

TEST_F(CasaDiProva, DatiSenzaPesoDannoTotaleUno) {
    records::Rapporto rapporto;
    rapporto.elementi = {file(Gruppo::dati, supporto, "Dati locali di Tavelo")};
    rapporto.elementi[0].byte = 0;
    const auto byte = support::peso(supporto / "tavelo.sqlite");
    esegui(rapporto, {{rapporto.elementi[0].id}, true, true});
    ASSERT_EQ(fasi.at(1).testo,
              "Copio i dati locali in Documenti… " + support::formattaByte(byte) + " di 1 byte");
    EXPECT_GT(fasi[1].frazione, 0.40);
}

TEST_F(CasaDiProva, SuUnAltroVolumeSiCopiaTuttoPrimaDiTogliere) {
    const auto esito = prova::inIsolamento([&]() -> std::string {
        fs::remove_all(contenitore);
        fs::create_directories(contenitore);
        if (!prova::montaTmpfs(contenitore.string())) return "no tmpfs";
        prova::riempi(contenitore / "Data", 200, 20);
        const auto prima = prova::albero(contenitore / "Data");
        records::Rapporto rapporto;
        rapporto.elementi = {file(Gruppo::dati, contenitore / "Data", "Dati locali di Tavelo")};
        const auto fatto = esegui(rapporto, {{rapporto.elementi[0].id}, false, true});
        const auto cestino = nelCestino();
        if (fatto.tolti != std::vector<std::string>{"Dati locali di Tavelo — Data"})
            return "not moved";
        if (fs::exists(contenitore / "Data")) return "original left";
        if (cestino.size() != 1 || prova::albero(cestino[0]) != prima) return "copy differs";
        return "ok";
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "ok");
}

// Documents leading out of the test home, by a link or onto another mount: the log is
// written nowhere, and the outcome says so.
TEST_F(CasaDiProva, RegistroMaiFuoriDallaCasaDiProva) {
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path fuori = cartella / "fuori";
        prova::scriviFile(fuori / "appunti.txt", "di un altro");
        fs::remove_all(casa / "Documents");
        struct Caso {
            const char* nome;
            std::function<bool()> prepara;
            std::string motivo;
        } casi[] = {
            {"link out",
             [&] {
                 fs::create_directory_symlink(fuori, casa / "Documents");
                 return true;
             },
             "in prova Documents deve essere una cartella della casa di prova, non un "
             "collegamento"},
            {"link within",
             [&] {
                 fs::create_directory_symlink(libreria, casa / "Documents");
                 return true;
             },
             "in prova Documents deve essere una cartella della casa di prova, non un "
             "collegamento"},
            {"bind mount",
             [&] {
                 fs::create_directory(casa / "Documents");
                 return mount(fuori.c_str(), (casa / "Documents").c_str(), nullptr, MS_BIND,
                              nullptr) == 0;
             },
             "Documents porta fuori dalla casa di prova"},
        };
        const auto fuoriPrima = prova::albero(fuori);
        const auto libreriaPrima = prova::albero(libreria);
        for (const auto& caso : casi) {
            if (!caso.prepara()) return std::string("cannot prepare ") + caso.nome;
            const auto fatto = esegui({}, {{}, false, true});
            if (fatto.registro) return std::string("log written: ") + caso.nome;
            const std::vector<std::string> atteso{
                "Il registro della disinstallazione non è stato scritto in " +
                (casa / "Documents").string() + ": " + caso.motivo + "."};
            if (fatto.nonTolti != atteso) return caso.nome + (": " + fatto.nonTolti.at(0));
            if (prova::albero(fuori) != fuoriPrima || prova::albero(libreria) != libreriaPrima)
                return std::string("written outside: ") + caso.nome;
            std::ignore = umount2((casa / "Documents").c_str(), MNT_DETACH);
            fs::remove(casa / "Documents");
        }
        return "ok";
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "ok");
}

// A full disk: the log cannot be written, the outcome says so and why, and no piece of it is
// left behind.
TEST_F(CasaDiProva, RegistroSuDiscoPieno) {
    const auto esito = prova::inIsolamento([&]() -> std::string {
        if (!prova::montaTmpfs(casa.string(), "1m")) return "no tmpfs";
        prova::scriviFile(casa / "pieno", std::string(2 << 20, 'x'));  // cut short by the disk
        const auto fatto = esegui({}, {{}, false, true});
        if (fatto.registro) return "log written";
        const std::vector<std::string> atteso{
            "Il registro della disinstallazione non è stato scritto in " +
            (casa / "Documents").string() + ": non c'è più spazio sul disco."};
        if (fatto.nonTolti != atteso) return fatto.nonTolti.empty() ? "" : fatto.nonTolti[0];
        if (!fs::is_empty(casa / "Documents")) return "a piece left in Documents";
        return "ok";
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "ok");
}

// The restore record cannot take a move's intent (Documents another mount, the disk filling
// up half way): that move and every one after it are not made, so that whatever left its
// place is named in the record on disk, and the outcome says why.
TEST_F(CasaDiProva, SenzaRecordNienteSiSposta) {
    const auto esito = prova::inIsolamento([&]() -> std::string {
        struct Caso {
            const char* nome;
            bool pieno;  // filled up at the second move; else Documents is a mount
            std::string inizio, motivo;
        } casi[] = {
            {"Documents montato", false, "Il record per il ripristino non è stato scritto in ",
             "Documents porta fuori dalla casa di prova"},
            {"disco pieno", true, "Il record per il ripristino non è stato aggiornato in ",
             "non c'è più spazio sul disco"},
        };
        std::string errori;
        for (const auto& caso : casi) {
            std::ignore = umount2(casa.c_str(), MNT_DETACH);
            if (!prova::montaTmpfs(casa.string(), "4m")) return "no tmpfs";
            fs::create_directories(casa / "Documents");
            if (!caso.pieno && !prova::montaTmpfs((casa / "Documents").string(), "4m"))
                return "no tmpfs";
            records::Rapporto rapporto;
            std::vector<fs::path> voci;
            for (int i = 0; i < 12; ++i) {
                voci.push_back(libreria / "Caches" / ("voce " + std::to_string(i)));
                prova::scriviFile(voci.back() / "dentro", std::string(100, 'c'));
                rapporto.elementi.push_back(file(Gruppo::resti, voci.back(), "Voce"));
            }
            int mosse = 0;
            allaFase = [&](const std::string& fase) {
                if (caso.pieno && fase.starts_with("Sposto nel Cestino") && ++mosse == 2)
                    prova::scriviFile(casa / "pieno", std::string(8 << 20, 'x'));  // cut short
            };
            const auto fatto = esegui(rapporto, {ids(rapporto.elementi), false, true});
            allaFase = {};
            std::set<std::string> annunciati;
            if (fatto.record)
                if (const auto letto = uninstall::leggiRecord(*fatto.record))
                    for (const auto& i : letto->intenti) annunciati.insert(i.percorso);
            std::size_t spostati = 0;
            for (const auto& v : voci)
                if (!fs::exists(v)) {
                    ++spostati;
                    if (!annunciati.contains(v.string()))
                        errori +=
                            std::string(caso.nome) + ": moved unrecorded " + v.string() + "; ";
                }
            if (spostati != fatto.tolti.size() || spostati == voci.size() ||
                (caso.pieno && spostati == 0) || (!caso.pieno && spostati != 0))
                errori += std::string(caso.nome) + ": moved " + std::to_string(spostati) + "; ";
            const std::string atteso = caso.inizio + (casa / "Documents").string() + ": " +
                                       caso.motivo +
                                       ". Da qui in poi nulla è stato spostato nel Cestino: "
                                       "quello che non è tra i tolti è rimasto al suo posto.";
            if (std::find(fatto.nonTolti.begin(), fatto.nonTolti.end(), atteso) ==
                fatto.nonTolti.end())
                errori += std::string(caso.nome) +
                          ": not said: " + (fatto.nonTolti.empty() ? "" : fatto.nonTolti[0]) + "; ";
            std::ignore = umount2((casa / "Documents").c_str(), MNT_DETACH);
        }
        return errori;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "");
}

// Another run holds the home: this one does nothing, writes nothing and says why.
TEST_F(CasaDiProva, UnaDisinstallazioneAllaVolta) {
    const auto cache = libreria / "Caches" / "com.kelvart.tavelo";
    records::Rapporto rapporto;
    rapporto.elementi = {file(Gruppo::resti, cache, "Resti di Tavelo (Caches)")};
    const auto primaCasa = prova::albero(casa);
    {
        const auto altra = uninstall::prendiEsclusiva(casa);
        ASSERT_EQ(altra.stato, uninstall::Esclusiva::Stato::presa);
        const auto esito = esegui(rapporto, {{rapporto.elementi[0].id}, false, true});
        ASSERT_EQ(esito.nonTolti, std::vector<std::string>{uninstall::avvisoOccupata(casa)});
        EXPECT_EQ(esito.nonTolti[0],
                  "Un'altra disinstallazione di Tavelo è in corso su " + casa.string() +
                      ": questa non ha fatto nulla. Aspetta che l'altra finisca, poi controlla "
                      "di nuovo.");
        EXPECT_TRUE(esito.tolti.empty());
        EXPECT_TRUE(esito.daFareAMano.empty());
        EXPECT_FALSE(esito.registro);
        EXPECT_TRUE(fasi.empty());
        EXPECT_EQ(prova::albero(casa), primaCasa);
        EXPECT_EQ(uninstall::prendiEsclusiva(casa).stato, uninstall::Esclusiva::Stato::occupata);
    }
    const auto esito = esegui(rapporto, {{rapporto.elementi[0].id}, false, true});
    EXPECT_EQ(esito.tolti,
              std::vector<std::string>{"Resti di Tavelo (Caches) — com.kelvart.tavelo"});
    EXPECT_TRUE(esito.registro);
    EXPECT_EQ(uninstall::prendiEsclusiva(casa).stato, uninstall::Esclusiva::Stato::presa);
}

TEST(ScriviNuovo, DueScrittureInsiemeNonSiSostituiscono) {
    prova::CartellaTemporanea cartella;
    const auto aperta = piattaforma::apriCartellaSeguendoLink(cartella.percorso());
    ASSERT_TRUE(aperta);
    const int fd = aperta->fd();
    std::vector<std::thread> fili;
    for (int f = 0; f < 8; ++f)
        fili.emplace_back([&, f] {
            for (int i = 0; i < 20; ++i)
                std::ignore = uninstall::scriviRegistroIn(
                    fd, "Registro", ".txt", {std::string(10000, static_cast<char>('a' + f))});
        });
    for (auto& f : fili) f.join();
    const auto voci = prova::albero(cartella.percorso());
    ASSERT_EQ(voci.size(), 160u);
    for (int n = 1; n <= 160; ++n) {
        const auto voce = voci.find(uninstall::conNumero("Registro", n) + ".txt");
        ASSERT_NE(voce, voci.end()) << n;
        EXPECT_EQ(voce->second.size(), 10002u);
        EXPECT_EQ(voce->second.find_first_not_of(voce->second[2], 2), std::string::npos);
    }
}

TEST(UltimoComponente, ComeScritto) {
    const std::pair<const char*, const char*> casi[] = {
        {"/a/b/c", "c"},
        {"/a/b/", "b"},
        {"c", "c"},
        {"/", ""},
        {"", ""},
        {"/a//b//", "b"},
        {"/x/nome con spazi.app", "nome con spazi.app"}};
    for (const auto& [percorso, atteso] : casi)
        EXPECT_EQ(uninstall::ultimoComponente(percorso), atteso) << percorso;
}

}  // namespace
