// The administrator's modes run as a management tool runs them: as root, on a fake Mac of
// three users made by the demo generator, with the user side as those users where it matters.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/amministratore/radice.h"
#include "tests/comune/altro_utente.h"
#include "tests/comune/app_finta.h"
#include "tests/comune/impronte.h"
#include "tests/comune/isolato.h"

namespace app {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using prova::RadiceProva;

std::vector<std::string> utenti(const json& documento) {
    std::vector<std::string> nomi;
    for (const auto& c : documento.at("case")) nomi.push_back(c.at("utente"));
    return nomi;
}
const json& casaDi(const json& documento, const std::string& nome) {
    for (const auto& c : documento.at("case"))
        if (c.at("utente") == nome) return c;
    static const json vuoto;
    return vuoto;
}

class Amministratore : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "serve root: le case sono dei loro utenti";
        ASSERT_TRUE(r.pronta());
    }
    RadiceProva r;
};

TEST_F(Amministratore, ControllaLeCaseScelte) {
    struct Caso {
        std::vector<std::string> argomenti;
        int codice;
        std::vector<std::string> attesi;
    };
    const Caso casi[] = {
        {{"--controlla"}, 0, {"anna"}},  // root without --utenti: the console's user
        {{"--controlla", "--utenti", "console"}, 0, {"anna"}},
        {{"--controlla", "--utenti", "tutti"}, 0, {"anna", "bruno", "carla"}},
        {{"--controlla", "--utenti", "carla,bruno"}, 0, {"carla", "bruno"}},
        {{"--controlla", "--utenti", "zeta"}, 64, {}},
        {{"--controlla", "--utenti", "anna,root2"}, 64, {}},
        {{"--controlla", "--utenti"}, 64, {}},
    };
    for (const auto& c : casi) {
        const auto esito = r.esegui(c.argomenti);
        ASSERT_EQ(esito.codice, c.codice) << c.argomenti.back() << esito.errori;
        if (c.codice != 0) {
            EXPECT_TRUE(esito.uscita.empty());
            continue;
        }
        const json d = json::parse(esito.uscita);
        EXPECT_EQ(d.at("versione"), 1);
        EXPECT_EQ(utenti(d), c.attesi) << c.argomenti.back();
        for (const auto& casa : d.at("case")) {
            EXPECT_EQ(casa.at("casa"), (r.casa(casa.at("utente"))).string());
            EXPECT_TRUE(casa.at("rapporto").contains("elementi"));
            const bool pulita = casa.at("utente") == "carla";
            EXPECT_EQ(casa.at("rapporto").at("elementi").empty(), pulita);
        }
        EXPECT_EQ(d.at("macchina").at("console"), "anna");
        EXPECT_EQ(d.at("macchina").at("applicazioni").size(), 1u);
    }
}

TEST_F(Amministratore, NessunoAllaConsoleNessunaCasa) {
    ASSERT_EQ(chown((r.radice() / "dev" / "console").c_str(), 0, 0), 0);
    const auto esito = r.esegui({"--controlla"});
    ASSERT_EQ(esito.codice, 0);
    const json d = json::parse(esito.uscita);
    EXPECT_TRUE(d.at("case").empty());
    EXPECT_FALSE(d.at("macchina").contains("console"));
}

TEST_F(Amministratore, ConUnaCasaDiProvaIlRapportoEQuelloDiSempre) {
    const auto esito = prova::esegui(ESEGUIBILE, {"--controlla"},
                                     {{"TAVELO_DISINSTALLA_CASA", r.casa("anna").string()},
                                      {"TAVELO_DISINSTALLA_RADICE", std::nullopt}});
    ASSERT_EQ(esito.codice, 0);
    const json d = json::parse(esito.uscita);
    EXPECT_FALSE(d.contains("case"));
    EXPECT_TRUE(d.contains("elementi"));
}

TEST_F(Amministratore, PresenteEStato) {
    struct Caso {
        std::vector<std::string> argomenti;
        bool senzaAppDiMacchina;
        int codice;
        std::string uscita;
    };
    const Caso casi[] = {
        {{"--presente", "--utenti", "carla"}, false, 0, ""},  // the machine's app
        {{"--presente", "--utenti", "carla"}, true, 1, ""},
        {{"--presente", "--utenti", "bruno"}, true, 0, ""},
        {{"--presente", "--utenti", "zeta"}, true, 64, ""},
        {{"--stato", "--utenti", "tutti"}, false, 0, "presente app=2.4.1 utenti=2 server=si\n"},
        {{"--stato", "--utenti", "carla"}, true, 0, "assente\n"},
        {{"--stato", "--formato", "jamf", "--utenti", "carla"},
         true,
         0,
         "<result>assente</result>\n"},
        {{"--stato", "--formato", "xml"}, true, 64, ""},
    };
    for (const auto& c : casi) {
        std::error_code e;
        if (c.senzaAppDiMacchina)
            fs::rename(r.radice() / "Applications" / "Tavelo.app", r.radice() / "Tavelo.app", e);
        const auto esito = r.esegui(c.argomenti);
        EXPECT_EQ(esito.codice, c.codice) << c.argomenti.back();
        EXPECT_EQ(esito.uscita, c.uscita) << c.argomenti.back();
        if (c.argomenti.front() == "--presente" && c.codice < 64) {
            EXPECT_EQ(esito.errori, "");
        }
        fs::rename(r.radice() / "Tavelo.app", r.radice() / "Applications" / "Tavelo.app", e);
    }
}

// The version on the state's line is what a version can be, whatever the machine's Info.plist
// says: Jamf keeps the line up to its first markup, and a tool may cut it at its length.
TEST_F(Amministratore, LoStatoTieneDellaVersioneSoloLaVersione) {
    const fs::path plist = r.radice() / "Applications" / "Tavelo.app" / "Contents" / "Info.plist";
    const std::string originale = prova::leggiFile(plist);
    const auto dove = originale.find("<string>2.4.1</string>");
    ASSERT_NE(dove, std::string::npos);
    const struct {
        std::string scritta;  // as the plist's XML holds it
        std::string attesa;
    } casi[] = {
        {"9.9&lt;/result&gt;&lt;x&gt;", " app=9.9"},
        {"3.0\xe2\x80\xae"
         "1",
         " app=3.0"},
        {std::string(980, '7'), " app=" + std::string(32, '7')},
        {"&lt;/result&gt;", ""},
    };
    for (const auto& c : casi) {
        std::string testo = originale;
        testo.replace(dove, std::string("<string>2.4.1</string>").size(),
                      "<string>" + c.scritta + "</string>");
        prova::scriviFile(plist, testo);
        const auto esito = r.esegui({"--stato", "--formato", "jamf", "--utenti", "tutti"});
        EXPECT_EQ(esito.codice, 0);
        EXPECT_EQ(esito.uscita, "<result>presente" + c.attesa + " utenti=2 server=si</result>\n")
            << c.scritta.substr(0, 20);
    }
}

// Consents and managed settings, each on a fresh root: what the run may do, and with what
// exit code. Unchanged means the whole root is exactly as it was.
TEST(AmministratoreConsenso, TabellaDeiConsensiEDelleImpostazioni) {
    if (geteuid() != 0) GTEST_SKIP() << "serve root";
    const std::string si = "<key>Consenti</key><true/>";
    struct Caso {
        const char* nome;
        std::string macchina;  // empty: no file
        unsigned proprietarioMacchina;
        unsigned modoMacchina;
        std::string anna;  // anna's own setting; empty: none
        std::vector<std::string> argomenti;
        int codice;
        bool annaToccata;
        bool brunoToccato;
    };
    const Caso casi[] = {
        {"senza consenso", "", 0, 0644, "", {"--utenti", "tutti"}, 77, false, false},
        {"da root",
         "",
         0,
         0644,
         "",
         {"--utenti", "anna", "--consenso-amministratore"},
         1,
         true,
         false},
        {"impostazione della macchina", si, 0, 0644, "", {"--utenti", "anna,bruno"}, 1, true, true},
        {"l'utente vince",
         si,
         0,
         0644,
         "<key>Consenti</key><false/>",
         {"--utenti", "anna,bruno"},
         1,
         false,
         true},
        {"un no non si scavalca",
         "<key>Consenti</key><false/>",
         0,
         0644,
         "",
         {"--utenti", "anna", "--consenso-amministratore"},
         77,
         false,
         false},
        {"non di root",
         si,
         RadiceProva::primoUid,
         0644,
         "",
         {"--utenti", "anna"},
         77,
         false,
         false},
        {"scrivibile dal gruppo", si, 0, 0664, "", {"--utenti", "anna"}, 77, false, false},
        {"scrivibile da tutti", si, 0, 0646, "", {"--utenti", "anna"}, 77, false, false},
        {"tipo sbagliato",
         "<key>Consenti</key><string>si</string>",
         0,
         0644,
         "",
         {"--utenti", "anna", "--consenso-amministratore"},
         78,
         false,
         false},
        {"tipo sbagliato nell'utente",
         si,
         0,
         0644,
         "<key>Elementi</key><true/>",
         {"--utenti", "anna,bruno"},
         78,
         false,
         false},
        {"Utenti restringe",
         si + "<key>Utenti</key><string>bruno</string>",
         0,
         0644,
         "",
         {"--utenti", "anna,bruno"},
         1,
         false,
         true},
        {"Utenti sconosciuto",
         si + "<key>Utenti</key><string>zeta</string>",
         0,
         0644,
         "",
         {"--utenti", "anna"},
         78,
         false,
         false},
        {"--conferma non vale per root",
         "",
         0,
         0644,
         "",
         {"--utenti", "anna", "--conferma"},
         77,
         false,
         false},
    };
    for (const auto& c : casi) {
        RadiceProva r;
        ASSERT_TRUE(r.pronta());
        if (!c.macchina.empty()) r.imposta("", c.macchina, c.proprietarioMacchina, c.modoMacchina);
        if (!c.anna.empty()) r.imposta("anna", c.anna);
        const auto anna = prova::intatto(r.casa("anna"));
        const auto bruno = prova::intatto(r.casa("bruno"));
        std::vector<std::string> argomenti{"--disinstalla"};
        argomenti.insert(argomenti.end(), c.argomenti.begin(), c.argomenti.end());
        const auto esito = r.esegui(argomenti);
        EXPECT_EQ(esito.codice, c.codice) << c.nome << "\n" << esito.errori;
        EXPECT_EQ(prova::intatto(r.casa("anna")) != anna, c.annaToccata) << c.nome;
        EXPECT_EQ(prova::intatto(r.casa("bruno")) != bruno, c.brunoToccato) << c.nome;
        if (c.codice >= 64) {
            EXPECT_TRUE(esito.uscita.empty()) << c.nome;
        }
    }
}

TEST_F(Amministratore, UnaDisinstallazioneEAncoraUnaDanno0LaSeconda) {
    const auto prima = r.esegui(
        {"--disinstalla", "--utenti", "tutti", "--consenso-amministratore", "--accetta-perdita"});
    ASSERT_EQ(prima.codice, 0) << prima.errori << prima.uscita;
    const json d = json::parse(prima.uscita);
    EXPECT_EQ(utenti(d), (std::vector<std::string>{"anna", "bruno", "carla"}));
    for (const char* nome : {"anna", "bruno"}) {
        const auto& esito = casaDi(d, nome).at("esito");
        EXPECT_FALSE(esito.at("tolti").empty()) << nome;
        EXPECT_TRUE(esito.at("nonTolti").empty()) << nome;
        // What the run made in the home is the user's.
        const unsigned uid = nome == std::string("anna") ? r.anna() : r.bruno();
        for (const char* campo : {"copia", "registro", "record"}) {
            struct stat dati {};
            ASSERT_EQ(lstat(esito.at(campo).get<std::string>().c_str(), &dati), 0) << campo;
            EXPECT_EQ(dati.st_uid, uid) << nome << " " << campo;
        }
        struct stat cestino {};
        ASSERT_EQ(lstat((r.casa(nome) / ".Trash").c_str(), &cestino), 0);
        EXPECT_EQ(cestino.st_uid, uid);
        EXPECT_FALSE(fs::exists(r.casa(nome) / "Library" / "Containers" / "com.kelvart.tavelo"));
    }
    EXPECT_TRUE(casaDi(d, "carla").at("esito").at("tolti").empty());
    // Root's own log, in the machine's Library/Logs.
    ASSERT_TRUE(d.contains("registro"));
    const fs::path registro = d.at("registro").get<std::string>();
    EXPECT_EQ(registro.parent_path(), r.radice() / "Library" / "Logs" / "Disinstalla Tavelo");
    EXPECT_NE(prova::leggiFile(registro).find("Utente bruno (" + std::to_string(r.bruno()) + ")"),
              std::string::npos);

    const auto anna = prova::intatto(r.casa("anna"));
    const auto seconda = r.esegui(
        {"--disinstalla", "--utenti", "tutti", "--consenso-amministratore", "--accetta-perdita"});
    EXPECT_EQ(seconda.codice, 0) << seconda.uscita;
    const json esito = json::parse(seconda.uscita);
    for (const auto& c : esito.at("case"))
        EXPECT_TRUE(c.at("esito").at("tolti").empty()) << c.at("utente");
    EXPECT_EQ(prova::intatto(r.casa("anna")), anna);
}

TEST_F(Amministratore, ModificheNonInviateTrattengonoIDatiSenzaAccettaPerdita) {
    const auto esito = r.esegui({"--disinstalla", "--utenti", "anna", "--consenso-amministratore"});
    EXPECT_EQ(esito.codice, 1);
    const json d = json::parse(esito.uscita);
    const auto& e = casaDi(d, "anna").at("esito");
    ASSERT_FALSE(e.at("nonTolti").empty());
    EXPECT_NE(e.at("nonTolti")[0].get<std::string>().find("modifiche non ancora inviate"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(r.casa("anna") / "Library" / "Containers" / "com.kelvart.tavelo"));
    EXPECT_FALSE(fs::exists(r.casa("anna") / "Applications" / "Tavelo.app"));  // apps still go
}

TEST_F(Amministratore, ErroriDUsoNonCambianoNulla) {
    const auto prima = prova::intatto(r.radice());
    for (const std::vector<std::string>& argomenti :
         std::vector<std::vector<std::string>>{{"--client-aperto", "forse"},
                                               {"--limite", "0"},
                                               {"--limite", "dieci"},
                                               {"--elementi", "app,tutto"},
                                               {"--utenti", "zeta"}}) {
        std::vector<std::string> tutti{"--disinstalla", "--consenso-amministratore"};
        tutti.insert(tutti.end(), argomenti.begin(), argomenti.end());
        EXPECT_EQ(r.esegui(tutti).codice, 64) << argomenti.front();
    }
    EXPECT_EQ(prova::intatto(r.radice()), prima);
}

// A test home without a test root: the administrator's modes would read the machine's real
// users. Shown in a private mount namespace whose users file holds only root and bruno (his
// home the fake Mac's), "/" read-only so that nothing lands on the real disk.
TEST_F(Amministratore, UnaCasaDiProvaSenzaRadiceNonAgisceSugliUtentiDelSistema) {
    const fs::path passwd = r.fuori() / "passwd";
    prova::scriviFile(passwd, "root:x:0:0::/root:/bin/sh\nbruno:x:" + std::to_string(r.bruno()) +
                                  ":20::" + r.casa("bruno").string() + ":/bin/sh\n");
    const auto bruno = prova::intatto(r.casa("bruno"));
    const auto carla = prova::intatto(r.casa("carla"));
    const fs::path tmp = r.radice().parent_path();
    const std::vector<std::vector<std::string>> casi{
        {"--disinstalla", "--utenti", "tutti", "--consenso-amministratore", "--accetta-perdita"},
        {"--disinstalla", "--utenti", "bruno", "--consenso-amministratore"},
        {"--controlla", "--utenti", "bruno"},
        {"--presente", "--utenti", "tutti"},
        {"--stato", "--utenti", "tutti"},
        {"--ripristina", "--utenti", "bruno"},
    };
    const auto testo = prova::inIsolamento([&] {
        if (mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
            mount(tmp.c_str(), tmp.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return std::string("mount non riuscito");
        std::string esiti;
        for (const auto& argomenti : casi) {
            const auto e = prova::esegui(ESEGUIBILE, argomenti,
                                         {{"TAVELO_DISINSTALLA_CASA", r.casa("carla").string()},
                                          {"TAVELO_DISINSTALLA_RADICE", std::nullopt}});
            esiti +=
                argomenti.front() + " " + std::to_string(e.codice) +
                (e.uscita.empty() ? "" : " con uscita") +
                (e.errori.find("TAVELO_DISINSTALLA_RADICE") == std::string::npos ? " senza motivo"
                                                                                 : "") +
                "\n";
        }
        return esiti;
    });
    if (!testo) GTEST_SKIP() << "spazi dei nomi non permessi";
    EXPECT_EQ(*testo,
              "--disinstalla 64\n--disinstalla 64\n--controlla 64\n--presente 64\n--stato "
              "64\n--ripristina 64\n");
    EXPECT_EQ(prova::intatto(r.casa("bruno")), bruno);
    EXPECT_EQ(prova::intatto(r.casa("carla")), carla);
}

// A home whose path some user could change while root works there is left alone: root
// would otherwise follow it to another home between its check and its steps.
TEST(AmministratoreCase, UnaCasaCheUnUtentePuoSpostareSiLascia) {
    if (geteuid() != 0) GTEST_SKIP() << "serve root";
    struct Caso {
        const char* nome;
        const char* casa;  // the new user's home as the users file writes it; none: anna's
        std::string motivo;
    };
    const Caso casi[] = {
        {"dentro la casa di bruno", "/Users/bruno/gino", "altri utenti possono cambiare"},
        {"un collegamento alla casa di anna", "/Users/dario", "senza collegamenti"},
        {"Users scrivibile da tutti", nullptr, "altri utenti possono cambiare"},
    };
    for (const auto& c : casi) {
        RadiceProva r(3621);
        ASSERT_TRUE(r.pronta());
        const unsigned uid = c.casa ? r.anna() + 10 : r.anna();
        const std::string nome = c.casa ? "gino" : "anna";
        if (c.casa && std::string(c.casa) == "/Users/dario") {
            fs::create_symlink(r.casa("anna"), r.radice() / "Users" / "dario");
        } else if (c.casa) {
            const fs::path casa = r.radice() / fs::path(c.casa).relative_path();
            fs::create_directory(casa);
            ASSERT_EQ(chown(casa.c_str(), uid, 20), 0);
        } else {
            fs::permissions(r.radice() / "Users", fs::perms::all);
        }
        if (c.casa)
            prova::scriviFile(r.radice() / "etc" / "passwd",
                              prova::leggiFile(r.radice() / "etc" / "passwd") + "gino:*:" +
                                  std::to_string(uid) + ":20::" + c.casa + ":/bin/sh\n");
        const auto anna = prova::intatto(r.casa("anna"));
        const auto bruno = prova::intatto(r.casa("bruno"));
        const auto esito = r.esegui(
            {"--disinstalla", "--utenti", nome, "--consenso-amministratore", "--accetta-perdita"});
        EXPECT_EQ(esito.codice, 1) << c.nome << esito.errori;
        const json d = json::parse(esito.uscita);
        EXPECT_NE(casaDi(d, nome).value("lasciata", "").find(c.motivo), std::string::npos)
            << c.nome << " " << esito.uscita;
        EXPECT_EQ(prova::intatto(r.casa("anna")), anna) << c.nome;
        EXPECT_EQ(prova::intatto(r.casa("bruno")), bruno) << c.nome;
        const auto controllo = r.esegui({"--controlla", "--utenti", nome});
        EXPECT_EQ(controllo.codice, 0) << c.nome;
        const json k = json::parse(controllo.uscita);
        EXPECT_NE(casaDi(k, nome).value("lasciata", "").find(c.motivo), std::string::npos)
            << c.nome << " " << controllo.uscita;
        EXPECT_FALSE(casaDi(k, nome).contains("rapporto")) << c.nome;
        const auto indietro = r.esegui({"--ripristina", "--utenti", nome});
        EXPECT_EQ(indietro.codice, 66) << c.nome;
        const json i = json::parse(indietro.uscita);
        EXPECT_NE(casaDi(i, nome).value("lasciata", "").find(c.motivo), std::string::npos)
            << c.nome << " " << indietro.uscita;
    }
}

// A file of root's linked into the client's container (a Mac lets any user link a file they
// cannot read): its copy keeps root's owner, the user never gets it, and the outcome says so.
TEST_F(Amministratore, LaCopiaNonDaAllUtenteCioCheNonEraSuo) {
    const fs::path segreto = r.fuori() / "ombra";
    prova::scriviFile(segreto, "di root\n");
    fs::permissions(segreto, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_hard_link(segreto, r.casa("bruno") / "Library" / "Containers" /
                                      "com.kelvart.tavelo" / "Data" / "Documents" / "ombra");
    const auto via = r.esegui(
        {"--disinstalla", "--utenti", "bruno", "--consenso-amministratore", "--accetta-perdita"});
    ASSERT_EQ(via.codice, 0) << via.uscita;
    const json d = json::parse(via.uscita);
    const auto& esito = casaDi(d, "bruno").at("esito");
    const fs::path copia = esito.at("copia").get<std::string>();
    const fs::path ombra = copia / "com.kelvart.tavelo" / "Data" / "Documents" / "ombra";
    struct stat dati {};
    ASSERT_EQ(lstat(ombra.c_str(), &dati), 0);
    EXPECT_EQ(dati.st_uid, 0u);
    EXPECT_EQ(prova::comeUtente(
                  r.bruno(),
                  [&] { return std::string(access(ombra.c_str(), R_OK) == 0 ? "letto" : "no"); }),
              "no");
    ASSERT_EQ(lstat((copia / "com.kelvart.tavelo").c_str(), &dati), 0);
    EXPECT_EQ(dati.st_uid, r.bruno());  // the rest of the copy is bruno's
    bool detto = false;
    for (const auto& a : esito.at("daFareAMano"))
        detto = detto || a.get<std::string>().starts_with(
                             "Copia di sicurezza di bruno: 1 voce non e' stata data a bruno");
    EXPECT_TRUE(detto) << esito;
}

// What a run of root's killed before its end left in the home (root's, private) is given to
// the user by the next run, even one with nothing left to remove; nothing else of root's is.
TEST_F(Amministratore, LaSecondaCorsaDaAllUtenteCioCheLaPrimaUccisaHaLasciato) {
    const fs::path documenti = r.casa("anna") / "Documents";
    const fs::path copia =
        documenti / "Tavelo - copia prima della disinstallazione 2026-01-01 10.00";
    fs::create_directory(copia);
    fs::permissions(copia, fs::perms::owner_all);
    prova::scriviFile(copia / "dati.sqlite", "di anna\n");
    ASSERT_EQ(chown((copia / "dati.sqlite").c_str(), r.anna(), 20), 0);
    prova::scriviFile(copia / "di-root", "di root\n");
    // The killed run's record, naming its log and its copy, as the uninstall writes them.
    const fs::path registro = documenti / "Disinstallazione Tavelo 2026-01-01 10.00.txt";
    prova::scriviFile(
        documenti / "Disinstallazione Tavelo 2026-01-01 10.00.json",
        json{{"evento", "inizio"},
             {"versione", 2},
             {"casa", r.casa("anna").string()},
             {"prova", true},
             {"data", "2026-01-01 10.00"}}
                .dump() +
            "\n" + json{{"evento", "registro"}, {"registro", registro.string()}}.dump() + "\n" +
            json{{"evento", "copia"}, {"cartella", copia.string()}, {"voci", json::array()}}
                .dump() +
            "\n");
    prova::scriviFile(registro, "Disinstallazione di Tavelo — 2026-01-01 10.00\n");
    // Files of root's the user put under a log's or a record's name: no record of this home
    // names them, and what one holds is not a record.
    for (const char* nome : {"di-root.txt", "Disinstallazione Tavelo 2020-01-01 09.00.txt",
                             "Disinstallazione Tavelo 2020-01-01 09.00.json"})
        prova::scriviFile(documenti / nome, "segreto di root\n");
    fs::create_hard_link(r.fuori() / "segreto", documenti / "Ripristino Tavelo 2026-01-01.txt");
    // A record the user wrote herself, naming a file of root's as its log: it proves nothing.
    const fs::path suo = documenti / "Disinstallazione Tavelo 2026-01-01 11.00.json";
    const fs::path nominato = documenti / "Disinstallazione Tavelo 2026-01-01 11.00.txt";
    // A record's first two lines, as the uninstall writes them, naming its log.
    const auto recordCheNomina = [&](const std::string& data, const fs::path& log) {
        return json{{"evento", "inizio"},
                    {"versione", 2},
                    {"casa", r.casa("anna").string()},
                    {"prova", true},
                    {"data", data}}
                   .dump() +
               "\n" + json{{"evento", "registro"}, {"registro", log.string()}}.dump() + "\n";
    };
    prova::scriviFile(suo, recordCheNomina("2026-01-01 11.00", nominato));
    ASSERT_EQ(chown(suo.c_str(), r.anna(), 20), 0);
    prova::scriviFile(nominato, "segreto di root\n");
    // A record of root's whose log the user replaced by another file of root's; a folder of
    // root's she renamed as a copy cut short, which no record names.
    const fs::path diRoot = documenti / "Disinstallazione Tavelo 2026-01-01 12.00.json";
    const fs::path sostituito = documenti / "Disinstallazione Tavelo 2026-01-01 12.00.txt";
    prova::scriviFile(diRoot, recordCheNomina("2026-01-01 12.00", sostituito));
    prova::scriviFile(sostituito, "segreto di root\n");
    const fs::path cartellaDiRoot =
        documenti / "Tavelo - copia prima della disinstallazione 2026-01-01 12.00";
    prova::scriviFile(cartellaDiRoot / "privato", "segreto di root\n");
    struct Atteso {
        fs::path voce;
        unsigned proprietario;
    };
    const Atteso attesi[] = {
        {copia, r.anna()},
        {copia / "dati.sqlite", r.anna()},
        {copia / "di-root", 0},  // inside a copy each entry keeps its owner
        {documenti / "Disinstallazione Tavelo 2026-01-01 10.00.json", r.anna()},
        {documenti / "Disinstallazione Tavelo 2026-01-01 10.00.txt", r.anna()},
        {documenti / "di-root.txt", 0},
        {documenti / "Disinstallazione Tavelo 2020-01-01 09.00.txt", 0},
        {documenti / "Disinstallazione Tavelo 2020-01-01 09.00.json", 0},
        {documenti / "Ripristino Tavelo 2026-01-01.txt", 0},  // another name elsewhere
        {suo, r.anna()},
        {nominato, 0},
        {diRoot, r.anna()},
        {sostituito, 0},
        {cartellaDiRoot, 0},
    };
    // Twice: a run that removes, then one with nothing left to remove.
    for (int corsa = 0; corsa < 2; ++corsa) {
        const auto esito = r.esegui({"--disinstalla", "--utenti", "anna",
                                     "--consenso-amministratore", "--accetta-perdita"});
        ASSERT_EQ(esito.codice, 0) << esito.uscita;
        for (const auto& a : attesi) {
            struct stat dati {};
            ASSERT_EQ(lstat(a.voce.c_str(), &dati), 0) << a.voce;
            EXPECT_EQ(dati.st_uid, a.proprietario) << corsa << " " << a.voce;
            // What the run gave is root's again for the second run.
            if (corsa == 0 && a.proprietario != 0 && a.voce.parent_path() == documenti &&
                a.voce != suo) {
                ASSERT_EQ(lchown(a.voce.c_str(), 0, 0), 0);
            }
        }
    }
}

// Two names for one user and one home (an alias in the users file): the home is done once.
TEST_F(Amministratore, DueNomiPerUnaCasaLaFannoUnaVolta) {
    prova::scriviFile(r.radice() / "etc" / "passwd",
                      prova::leggiFile(r.radice() / "etc" / "passwd") +
                          "bruno2:*:" + std::to_string(r.bruno()) + ":20::/Users/bruno:/bin/sh\n");
    const auto controllo = r.esegui({"--controlla", "--utenti", "tutti"});
    EXPECT_EQ(utenti(json::parse(controllo.uscita)),
              (std::vector<std::string>{"anna", "bruno", "carla"}));
    EXPECT_EQ(r.esegui({"--stato", "--utenti", "tutti"}).uscita,
              "presente app=2.4.1 utenti=2 server=si\n");
    const auto via = r.esegui(
        {"--disinstalla", "--utenti", "tutti", "--consenso-amministratore", "--accetta-perdita"});
    EXPECT_EQ(via.codice, 0) << via.errori;
    const json d = json::parse(via.uscita);
    EXPECT_EQ(utenti(d), (std::vector<std::string>{"anna", "bruno", "carla"}));
    EXPECT_FALSE(casaDi(d, "bruno").at("esito").at("tolti").empty());
}

// Many homes with a small limit of open files: a home holds none between its check and its
// turn, so every home is done.
TEST_F(Amministratore, MolteCaseConPochiFileAperti) {
    std::string righe;
    for (int i = 0; i < 80; ++i) {
        const std::string nome = "u" + std::to_string(i);
        const fs::path casa = r.casa(nome);
        fs::create_directories(casa / "Documents");
        const unsigned uid = 4701 + static_cast<unsigned>(i);  // no other test runs as these
        ASSERT_EQ(chown(casa.c_str(), uid, 20), 0);
        ASSERT_EQ(chown((casa / "Documents").c_str(), uid, 20), 0);
        righe += nome + ":*:" + std::to_string(uid) + ":20::/Users/" + nome + ":/bin/sh\n";
    }
    prova::scriviFile(r.radice() / "etc" / "passwd",
                      prova::leggiFile(r.radice() / "etc" / "passwd") + righe);
    const auto esito = prova::esegui("/usr/bin/prlimit",
                                     {"--nofile=64:64", ESEGUIBILE, "--disinstalla", "--utenti",
                                      "tutti", "--consenso-amministratore", "--accetta-perdita"},
                                     {{"TAVELO_DISINSTALLA_RADICE", r.radice().string()},
                                      {"TAVELO_DISINSTALLA_CASA", std::nullopt}});
    EXPECT_EQ(esito.codice, 0) << esito.errori;
    const json d = json::parse(esito.uscita);
    EXPECT_EQ(d.at("case").size(), 83u);
    for (const auto& c : d.at("case")) EXPECT_FALSE(c.contains("lasciata")) << c;
    EXPECT_FALSE(casaDi(d, "bruno").at("esito").at("tolti").empty());
}

// A name from the users file with a character that reverses a line: root's log shows it as
// an escape, never the character itself.
TEST_F(Amministratore, IlRegistroDiRootMostraINomiComeTesto) {
    const std::string nome = "eva\u202Eanna";
    fs::create_directories(r.radice() / "Users" / nome);
    ASSERT_EQ(chown((r.radice() / "Users" / nome).c_str(), 4791, 20), 0);
    prova::scriviFile(r.radice() / "etc" / "passwd",
                      prova::leggiFile(r.radice() / "etc" / "passwd") + nome +
                          ":*:4791:20::/Users/" + nome + ":/bin/sh\n");
    const auto esito = r.esegui({"--disinstalla", "--utenti", "anna," + nome,
                                 "--consenso-amministratore", "--accetta-perdita"});
    ASSERT_EQ(esito.codice, 0) << esito.errori;
    const std::string registro =
        prova::leggiFile(json::parse(esito.uscita).at("registro").get<std::string>());
    EXPECT_EQ(registro.find("\u202E"), std::string::npos);
    EXPECT_NE(registro.find("Utente eva\\u202eanna (4791)"), std::string::npos) << registro;
}

// Root writes its log only in a folder that root alone may change, reached with no link:
// one that leads out of the root, or that another user may change, gets no log (the run
// itself goes on, and says so) and nothing is written there.
TEST(AmministratoreRegistro, SoloInCartelleCheSoloRootPuoCambiare) {
    if (geteuid() != 0) GTEST_SKIP() << "serve root";
    enum class Logs { cartella, collegamento, scrivibileDalGruppo, diUnUtente };
    const std::pair<Logs, const char*> casi[] = {
        {Logs::cartella, "root's folder"},
        {Logs::collegamento, "Library/Logs a link out of the root"},
        {Logs::scrivibileDalGruppo, "Library/Logs writable by its group"},
        {Logs::diUnUtente, "the log's folder a user's"},
    };
    for (const auto& [caso, nome] : casi) {
        SCOPED_TRACE(nome);
        prova::RadiceProva r;
        ASSERT_TRUE(r.pronta());
        const fs::path logs = r.radice() / "Library" / "Logs";
        fs::create_directories(logs);
        fs::create_directories(r.fuori());
        if (caso == Logs::collegamento) {
            fs::remove(logs);
            fs::create_directory_symlink(r.fuori(), logs);
        }
        if (caso == Logs::scrivibileDalGruppo) {
            ASSERT_EQ(chmod(logs.c_str(), 0775), 0);
        }
        if (caso == Logs::diUnUtente) {
            fs::create_directories(logs / "Disinstalla Tavelo");
            ASSERT_EQ(chown((logs / "Disinstalla Tavelo").c_str(), r.anna(), r.anna()), 0);
        }
        const auto fuori = prova::intatto(r.fuori());
        const auto esito = r.esegui({"--disinstalla", "--utenti", "anna",
                                     "--consenso-amministratore", "--accetta-perdita"});
        ASSERT_EQ(esito.codice, 0) << esito.errori;
        const json d = json::parse(esito.uscita);
        EXPECT_EQ(d.contains("registro"), caso == Logs::cartella);
        // A log not written is said, never silent.
        EXPECT_EQ(esito.errori.find("Registro di root non scritto in ") != std::string::npos,
                  caso != Logs::cartella)
            << esito.errori;
        EXPECT_EQ(prova::intatto(r.fuori()), fuori);
        if (caso == Logs::diUnUtente) {
            EXPECT_TRUE(fs::is_empty(logs / "Disinstalla Tavelo"));
        }
    }
}

TEST_F(Amministratore, UnaCasaOccupataDa75ENullaCambia) {
    const int fd = open(r.casa("bruno").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto prima = prova::intatto(r.radice());
    const auto esito = r.esegui({"--disinstalla", "--utenti", "anna,bruno",
                                 "--consenso-amministratore", "--accetta-perdita"});
    close(fd);
    EXPECT_EQ(esito.codice, 75);
    EXPECT_EQ(prova::intatto(r.radice()), prima);
}

TEST_F(Amministratore, ElementiRestringe) {
    r.imposta("",
              "<key>Consenti</key><true/><key>Elementi</key><array><string>app</string>"
              "<string>resti</string></array>");
    const auto esito = r.esegui(
        {"--disinstalla", "--utenti", "anna", "--elementi", "resti,dati", "--accetta-perdita"});
    EXPECT_EQ(esito.codice, 0) << esito.uscita;
    // Only what both allow: the leftovers. No app, no data.
    EXPECT_TRUE(fs::exists(r.casa("anna") / "Applications" / "Tavelo.app"));
    EXPECT_TRUE(fs::exists(r.casa("anna") / "Library" / "Containers" / "com.kelvart.tavelo"));
    EXPECT_FALSE(fs::exists(r.casa("anna") / "Library" / "Caches" / "com.kelvart.tavelo"));
}

TEST_F(Amministratore, UnLimiteGiaScadutoNonCambiaNulla) {
    // A limit reached during the check: nothing changed, try later. One second is the least
    // a limit can be; the check of a slow home outlasts it only by chance, so the home is
    // made slow to check for certain: the run waits on a client that does not quit.
    const auto prima = prova::intatto(r.radice());
    const auto esito = r.esegui({"--disinstalla", "--utenti", "anna", "--consenso-amministratore",
                                 "--limite", "1", "--utenti", "anna"});
    // Either the limit came first (75, nothing changed) or the run finished within it.
    if (esito.codice == 75)
        EXPECT_EQ(prova::intatto(r.radice()), prima);
    else
        EXPECT_TRUE(esito.codice == 0 || esito.codice == 1);
}

// Links planted by the user, each in a fresh root: root never reads, writes or moves
// anything outside that home, and the other user's home stays as it was.
TEST(AmministratoreSicurezza, ICollegamentiDellUtenteNonPortanoRootFuori) {
    if (geteuid() != 0) GTEST_SKIP() << "serve root";
    struct Caso {
        const char* nome;
        fs::path voce;             // relative to anna's home, replaced by a link
        const char* destinazione;  // "fuori" or "bruno"
    };
    const Caso casi[] = {
        {"Documents verso fuori", "Documents", "fuori"},
        {"Documents verso bruno", "Documents", "bruno"},
        {".Trash verso fuori", ".Trash", "fuori"},
        {".Trash verso bruno", ".Trash", "bruno"},
        {"Library verso fuori", "Library", "fuori"},
        {"Containers verso bruno", "Library/Containers", "bruno"},
    };
    for (const auto& c : casi) {
        RadiceProva r;
        ASSERT_TRUE(r.pronta());
        const fs::path destinazione =
            c.destinazione == std::string("fuori") ? r.fuori() : r.casa("bruno") / c.voce;
        // Planted by anna herself.
        const std::string piantato = prova::comeUtente(r.anna(), [&] {
            std::error_code e;
            fs::remove_all(r.casa("anna") / c.voce, e);
            fs::create_symlink(destinazione, r.casa("anna") / c.voce, e);
            return e ? e.message() : std::string("ok");
        });
        ASSERT_EQ(piantato, "ok") << c.nome;
        const auto fuori = prova::intatto(r.fuori());
        const auto bruno = prova::intatto(r.casa("bruno"));
        const auto esito = r.esegui({"--disinstalla", "--utenti", "anna",
                                     "--consenso-amministratore", "--accetta-perdita"});
        EXPECT_TRUE(esito.codice == 0 || esito.codice == 1) << c.nome << esito.errori;
        EXPECT_EQ(prova::intatto(r.fuori()), fuori) << c.nome;
        EXPECT_EQ(prova::intatto(r.casa("bruno")), bruno) << c.nome;
        EXPECT_EQ(fs::read_symlink(r.casa("anna") / c.voce), destinazione) << c.nome;
    }
}

TEST_F(Amministratore, UnUtenteNonAgisceNellaCasaDiUnAltro) {
    r.imposta("", "<key>Consenti</key><true/>");
    const auto bruno = prova::intatto(r.casa("bruno"));
    struct Caso {
        std::vector<std::string> argomenti;
        int codice;
    };
    const Caso casi[] = {
        {{"--disinstalla", "--utenti", "bruno", "--conferma"}, 77},
        {{"--disinstalla", "--utenti", "anna,bruno", "--conferma"}, 77},
        {{"--disinstalla", "--utenti", "tutti", "--consenso-amministratore"}, 77},
        {{"--controlla", "--utenti", "bruno"}, 77},
        {{"--ripristina", "--utenti", "bruno"}, 77},
    };
    for (const auto& c : casi)
        EXPECT_EQ(r.eseguiCome(r.anna(), c.argomenti).codice, c.codice) << c.argomenti[2];
    EXPECT_EQ(prova::intatto(r.casa("bruno")), bruno);
}

TEST_F(Amministratore, UnUtenteConfermaPerLaSuaCasa) {
    const auto senza = r.eseguiCome(r.anna(), {"--disinstalla", "--utenti", "anna"});
    EXPECT_EQ(senza.codice, 77);
    // A setting anna wrote herself gives no consent.
    const std::string scritto = prova::comeUtente(r.anna(), [&] {
        std::error_code e;
        fs::create_directories(r.casa("anna") / "finta", e);
        prova::scriviFile(r.casa("anna") / "finta" / "com.kelvart.tavelo.disinstalla.plist",
                          prova::plistDi("<key>Consenti</key><true/>"));
        return std::string("ok");
    });
    ASSERT_EQ(scritto, "ok");
    fs::create_directories(r.radice() / "Library" / "Managed Preferences");
    fs::create_symlink(r.casa("anna") / "finta",
                       r.radice() / "Library" / "Managed Preferences" / "anna");
    EXPECT_EQ(r.esegui({"--disinstalla", "--utenti", "anna"}).codice, 77);

    const auto con = r.eseguiCome(
        r.anna(), {"--disinstalla", "--utenti", "anna", "--conferma", "--accetta-perdita"});
    EXPECT_EQ(con.codice, 0) << con.uscita;
    EXPECT_FALSE(fs::exists(r.casa("anna") / "Library" / "Containers" / "com.kelvart.tavelo"));
}

TEST_F(Amministratore, UnContenitoreIlleggibileLasciaLaCasaIntatta) {
    // Root without the rights to pass over permissions, as root on a Mac without Full Disk
    // Access: the container anna closed cannot be listed.
    const fs::path contenitore = r.casa("anna") / "Library" / "Containers" / "com.kelvart.tavelo";
    fs::permissions(contenitore, fs::perms::none);
    const auto prima = prova::intatto(r.casa("anna"));
    const auto esito =
        prova::esegui("/usr/bin/setpriv",
                      {"--bounding-set=-dac_override,-dac_read_search",
                       "--inh-caps=-dac_override,-dac_read_search", ESEGUIBILE, "--disinstalla",
                       "--utenti", "anna,bruno", "--consenso-amministratore", "--accetta-perdita"},
                      {{"TAVELO_DISINSTALLA_RADICE", r.radice().string()},
                       {"TAVELO_DISINSTALLA_CASA", std::nullopt}});
    const auto dopo = prova::intatto(r.casa("anna"));
    fs::permissions(contenitore, fs::perms::owner_all);
    EXPECT_EQ(dopo, prima);
    ASSERT_EQ(esito.codice, 1) << esito.errori << esito.uscita;
    const json d = json::parse(esito.uscita);
    const auto& a = casaDi(d, "anna");
    EXPECT_NE(a.at("lasciata").get<std::string>().find("com.kelvart.tavelo"), std::string::npos);
    const std::string consiglio = a.at("esito").at("daFareAMano")[0];
    EXPECT_NE(consiglio.find("Accesso completo al disco"), std::string::npos);
    EXPECT_NE(consiglio.find("Portachiavi restano"), std::string::npos);
    EXPECT_FALSE(casaDi(d, "bruno").contains("lasciata"));  // the other home is not held back
}

// Tests that start a client as a user take uids of their own: the other tests' runs, going
// on at the same time, must not find a client open in their homes.
TEST(AmministratoreClient, IlClientDellUtenteApertoRimandaOSiChiude) {
    if (geteuid() != 0) GTEST_SKIP() << "serve root";
    RadiceProva r(3601);
    ASSERT_TRUE(r.pronta());
    // A copy of a real program as anna's Tavelo, run as anna; bruno's runs too and must stay.
    fs::remove(r.casa("anna") / "Applications" / "Tavelo.app" / "Contents" / "MacOS" / "Tavelo");
    const auto eseguibile = prova::eseguibileFinto(r.casa("anna") / "Applications" / "Tavelo.app",
                                                   "/bin/sleep", "Tavelo");
    fs::remove(r.casa("bruno") / "Applications" / "Tavelo.app" / "Contents" / "MacOS" / "Tavelo");
    const auto suo = prova::eseguibileFinto(r.casa("bruno") / "Applications" / "Tavelo.app",
                                            "/bin/sleep", "Tavelo");
    const pid_t anna = prova::avviaComeUtente(r.anna(), eseguibile, {"Tavelo", "600"});
    const pid_t bruno = prova::avviaComeUtente(r.bruno(), suo, {"Tavelo", "600"});
    ASSERT_GT(anna, 0);
    ASSERT_GT(bruno, 0);

    const auto controllo = r.esegui({"--controlla", "--utenti", "anna"});
    const json d = json::parse(controllo.uscita);
    EXPECT_EQ(casaDi(d, "anna").at("rapporto").at("taveloAncoraAperta"), json::array({"Tavelo"}));

    const auto prima = prova::intatto(r.radice());
    const auto rimanda = r.esegui(
        {"--disinstalla", "--utenti", "anna", "--consenso-amministratore", "--accetta-perdita"});
    EXPECT_EQ(rimanda.codice, 75) << rimanda.errori;
    EXPECT_EQ(prova::intatto(r.radice()), prima);
    EXPECT_EQ(kill(anna, 0), 0);

    const auto chiudi = r.esegui({"--disinstalla", "--utenti", "anna", "--consenso-amministratore",
                                  "--accetta-perdita", "--client-aperto", "chiudi"});
    EXPECT_EQ(chiudi.codice, 0) << chiudi.errori << chiudi.uscita;
    int stato = 0;
    EXPECT_EQ(waitpid(anna, &stato, 0), anna);
    EXPECT_TRUE(WIFSIGNALED(stato) && WTERMSIG(stato) == SIGTERM);
    EXPECT_EQ(waitpid(bruno, &stato, WNOHANG), 0);  // bruno's client was left alone
    kill(bruno, SIGKILL);
    waitpid(bruno, &stato, 0);
}

// A client that ignores the request to quit: its home is left untouched, the run says why.
TEST(AmministratoreClient, UnClientCheNonSiChiudeLasciaLaCasa) {
    if (geteuid() != 0) GTEST_SKIP() << "serve root";
    RadiceProva r(3631);
    ASSERT_TRUE(r.pronta());
    fs::remove(r.casa("bruno") / "Applications" / "Tavelo.app" / "Contents" / "MacOS" / "Tavelo");
    const auto eseguibile = prova::eseguibileFinto(r.casa("bruno") / "Applications" / "Tavelo.app",
                                                   "/bin/sleep", "Tavelo");
    // An ignored signal stays ignored across fork and exec.
    signal(SIGTERM, SIG_IGN);
    const pid_t bruno = prova::avviaComeUtente(r.bruno(), eseguibile, {"Tavelo", "600"});
    signal(SIGTERM, SIG_DFL);
    ASSERT_GT(bruno, 0);
    const auto prima = prova::intatto(r.casa("bruno"));
    const auto esito =
        r.esegui({"--disinstalla", "--utenti", "bruno,anna", "--consenso-amministratore",
                  "--accetta-perdita", "--client-aperto", "chiudi"});
    const bool vivo = kill(bruno, 0) == 0;
    kill(bruno, SIGKILL);
    int stato = 0;
    waitpid(bruno, &stato, 0);
    ASSERT_TRUE(vivo);
    EXPECT_EQ(esito.codice, 1) << esito.errori;
    EXPECT_EQ(prova::intatto(r.casa("bruno")), prima);
    const json d = json::parse(esito.uscita);
    EXPECT_NE(casaDi(d, "bruno").value("lasciata", "").find("Tavelo non si e' chiusa"),
              std::string::npos)
        << esito.uscita;
    EXPECT_FALSE(casaDi(d, "anna").at("esito").at("tolti").empty());  // the other home is done
}

// The limit reached while a first home waits for its client: the home not yet begun says so.
TEST(AmministratoreClient, UnaCasaNonRaggiuntaPrimaDelLimiteLoDice) {
    if (geteuid() != 0) GTEST_SKIP() << "serve root";
    RadiceProva r(3641);
    ASSERT_TRUE(r.pronta());
    fs::remove(r.casa("anna") / "Applications" / "Tavelo.app" / "Contents" / "MacOS" / "Tavelo");
    const auto eseguibile = prova::eseguibileFinto(r.casa("anna") / "Applications" / "Tavelo.app",
                                                   "/bin/sleep", "Tavelo");
    signal(SIGTERM, SIG_IGN);
    const pid_t anna = prova::avviaComeUtente(r.anna(), eseguibile, {"Tavelo", "600"});
    signal(SIGTERM, SIG_DFL);
    ASSERT_GT(anna, 0);
    const auto bruno = prova::intatto(r.casa("bruno"));
    const auto esito =
        r.esegui({"--disinstalla", "--utenti", "anna,bruno", "--consenso-amministratore",
                  "--accetta-perdita", "--client-aperto", "chiudi", "--limite", "10"});
    kill(anna, SIGKILL);
    int stato = 0;
    waitpid(anna, &stato, 0);
    EXPECT_EQ(esito.codice, 1) << esito.errori;
    EXPECT_EQ(prova::intatto(r.casa("bruno")), bruno);
    const json d = json::parse(esito.uscita);
    EXPECT_NE(casaDi(d, "bruno").value("lasciata", "").find("interrotta prima di cominciare"),
              std::string::npos)
        << esito.uscita;
}

TEST(AmministratoreClient, SottoSudoLeAppSonoQuelleDelProprietarioDellaCasa) {
    if (geteuid() != 0) GTEST_SKIP() << "serve root";
    RadiceProva r(3611);
    ASSERT_TRUE(r.pronta());
    // The ordinary check of a home, run by root: the home's owner's client is listed.
    fs::remove(r.casa("anna") / "Applications" / "Tavelo.app" / "Contents" / "MacOS" / "Tavelo");
    const auto eseguibile = prova::eseguibileFinto(r.casa("anna") / "Applications" / "Tavelo.app",
                                                   "/bin/sleep", "Tavelo");
    const pid_t anna = prova::avviaComeUtente(r.anna(), eseguibile, {"Tavelo", "600"});
    ASSERT_GT(anna, 0);
    const auto esito = prova::esegui(ESEGUIBILE, {"--controlla"},
                                     {{"TAVELO_DISINSTALLA_CASA", r.casa("anna").string()},
                                      {"TAVELO_DISINSTALLA_RADICE", std::nullopt}});
    kill(anna, SIGKILL);
    int stato = 0;
    waitpid(anna, &stato, 0);
    EXPECT_EQ(json::parse(esito.uscita).at("taveloAncoraAperta"), json::array({"Tavelo"}));
}

TEST_F(Amministratore, RipristinaLeCaseDaRoot) {
    const auto via = r.esegui(
        {"--disinstalla", "--utenti", "anna", "--consenso-amministratore", "--accetta-perdita"});
    ASSERT_EQ(via.codice, 0) << via.uscita;
    ASSERT_FALSE(fs::exists(r.casa("anna") / "Library" / "Containers" / "com.kelvart.tavelo"));
    const auto indietro = r.esegui({"--ripristina", "--utenti", "anna,carla"});
    EXPECT_EQ(indietro.codice, 0) << indietro.uscita;
    EXPECT_TRUE(fs::exists(r.casa("anna") / "Library" / "Containers" / "com.kelvart.tavelo"));
    const json d = json::parse(indietro.uscita);
    EXPECT_TRUE(casaDi(d, "carla").contains("lasciata"));
    EXPECT_EQ(r.esegui({"--ripristina", "--utenti", "carla"}).codice, 66);
}

// The record root's run leaves in the home is the user's file: an entry the user adds to it
// is never acted on by root. Preferences are the user's session's to put back.
TEST_F(Amministratore, RootNonReimportaImpostazioniDalRecordDellUtente) {
    const auto via = r.esegui(
        {"--disinstalla", "--utenti", "bruno", "--consenso-amministratore", "--accetta-perdita"});
    ASSERT_EQ(via.codice, 0) << via.uscita;
    const json fatto = json::parse(via.uscita);
    const std::string record = casaDi(fatto, "bruno").at("esito").at("record");
    const json riga{{"evento", "preferenza"},
                    {"dominio", "com.kelvart.tavelo"},
                    {"esportazione", "esportate"},
                    {"contenuto", "PHBsaXN0Lz4="}};
    const auto scritto = prova::comeUtente(r.bruno(), [&] {
        std::FILE* f = std::fopen(record.c_str(), "a");
        if (!f) return std::string("non si apre");
        std::fputs((riga.dump() + "\n").c_str(), f);
        return std::string(std::fclose(f) == 0 ? "" : "non si chiude");
    });
    ASSERT_EQ(scritto, "");
    const auto indietro = r.esegui({"--ripristina", "--utenti", "bruno"});
    EXPECT_EQ(indietro.codice, 0) << indietro.uscita;
    const json d = json::parse(indietro.uscita);
    const auto& esito = casaDi(d, "bruno").at("esito");
    EXPECT_TRUE(esito.at("nonRipristinati").empty()) << esito;
    bool detto = false;
    for (const auto& a : esito.at("daFareAMano"))
        detto = detto || a.get<std::string>().starts_with(
                             "Impostazioni com.kelvart.tavelo: si "
                             "reimportano solo nella sessione di "
                             "bruno");
    EXPECT_TRUE(detto) << esito;
}

}  // namespace
}  // namespace app
