// `--esegui-prova` run as a user would: the built program on the demo home, with a sentinel
// home and a sentinel tree that must stay as they are, and runs killed half-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "platform/sistema.h"
#include "support/file.h"
#include "support/formati.h"
#include "support/utf8.h"
#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/processo.h"
#include "tests/comune/righe.h"
#include "tests/comune/visibile.h"
#include "uninstall/esclusiva.h"
#include "uninstall/passi.h"
#include "uninstall/ripristino.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Runs the demo script and requires code 0. ASSERT_* returns from the function it stands in, which
// is why this helper returns void.
void creaCasaDemo(const fs::path& casa) {
    ASSERT_EQ(
        prova::esegui("/bin/bash", {SORGENTI "/demo/crea-casa-prova.sh", casa.string()}).codice, 0);
}

// The two homes of a run: `casa` is the one to uninstall from, `vuota` is what HOME and the XDG
// folders point to. A program that used the user's real folders by mistake would leave something
// in `vuota`. A variable without a value is one that must not be set at all.
struct Ambiente {
    fs::path casa, vuota;
    std::map<std::string, std::optional<std::string>> variabili() const {
        return {{"TAVELO_DISINSTALLA_CASA", casa.string()},
                {"HOME", vuota.string()},
                {"XDG_DATA_HOME", (vuota / "dati").string()},
                {"XDG_CONFIG_HOME", (vuota / "config").string()},
                {"TAVELO_DISINSTALLA_CHIAVI_PROVA", std::nullopt}};
    }
};

// The items the uninstallation moves: apps, data and leftovers with a path, then server apps.
std::vector<json> daSpostare(const json& rapporto) {
    // Two passes, because the order counts: the expected "tolti" list and the "Nel Cestino" lines
    // of the log are built from this list and compared in sequence.
    std::vector<json> voci;
    for (const auto& e : rapporto["elementi"])
        if (e["selezionato"] == true && e.contains("percorso") &&
            (e["gruppo"] == "app" || e["gruppo"] == "dati" || e["gruppo"] == "resti"))
            voci.push_back(e);
    // The entry whose id is plain "server" stays out: it is no file to move, and a test home skips
    // it.
    for (const auto& e : rapporto["elementi"])
        if (e["selezionato"] == true && e["gruppo"] == "server" &&
            e["id"].get<std::string>().starts_with("app:"))
            voci.push_back(e);
    return voci;
}

// Fingerprints of the Trash entries that carry this name, a space and six uppercase hex digits,
// such as "com.kelvart.tavelo 0A1B2C". The name's special characters are escaped first, so its
// dots match only dots. It gives a multiset because items from different folders can share a name
// and still have to be told apart by content.
std::multiset<std::string> cestinoPerNome(const fs::path& casa, const std::string& nome) {
    std::multiset<std::string> impronte;
    const std::regex forma(
        std::regex_replace(nome, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + " [0-9A-F]{6}");
    for (const auto& voce : fs::directory_iterator(casa / ".Trash"))
        if (std::regex_match(voce.path().filename().string(), forma))
            impronte.insert(prova::impronta(voce.path()));
    return impronte;
}

// Asks the report what is ticked, takes the fingerprint of each item, runs the uninstallation and
// then compares the Trash, the outcome, the safety copy and the log with what the report promised.
// Expected values come from the report, so the demo home can change without changes here.
TEST(EseguiProva, SullaCasaDemo) {
    prova::CartellaTemporanea c;
    const Ambiente ambiente{c / "casa", c / "casa vuota"};
    creaCasaDemo(ambiente.casa);
    fs::create_directories(ambiente.vuota);
    // A tree beside the home that links from inside the home point to.
    const fs::path sentinella = c / "sentinella";
    prova::riempi(sentinella, 30, 10);
    // One link is a leftover in its own right, the other lies deep inside a data item. In both
    // cases the link itself has to travel, and neither the move nor the copy may reach into what
    // it points to.
    fs::create_directory_symlink(sentinella,
                                 ambiente.casa / "Library" / "Caches" / "com.kelvart.tavelo.fuori");
    fs::create_directory_symlink(sentinella, ambiente.casa / "Library" / "Containers" /
                                                 "com.kelvart.tavelo" / "Data" / "verso fuori");
    const auto sentinellaPrima = prova::albero(sentinella);

    const auto controllo = prova::esegui(ESEGUIBILE, {"--controlla"}, ambiente.variabili());
    ASSERT_EQ(controllo.codice, 0);
    const json rapporto = json::parse(controllo.uscita);
    const auto voci = daSpostare(rapporto);
    // With no items the loops below would pass without checking anything.
    ASSERT_FALSE(voci.empty());
    // Taken now, because after the run these paths are empty.
    std::map<std::string, std::string> prima;
    for (const auto& e : voci)
        prima[e["percorso"]] = prova::impronta(e["percorso"].get<std::string>());

    const auto r = prova::esegui(ESEGUIBILE, {"--esegui-prova"}, ambiente.variabili());
    EXPECT_EQ(r.codice, 0);
    EXPECT_EQ(r.errori, "");
    // Checked on the raw text, as parsing would hide it: standard output ends with the closing
    // brace and one line feed, and slashes are written as "\/".
    ASSERT_TRUE(r.uscita.ends_with("}\n"));
    EXPECT_NE(r.uscita.find("\\/Documents\\/"), std::string::npos);
    const json esito = json::parse(r.uscita);
    // Compared as a whole set, so a member too many fails just as a missing one does.
    std::set<std::string> membri;
    for (const auto& [chiave, valore] : esito.items()) membri.insert(chiave);
    EXPECT_EQ(membri, (std::set<std::string>{"copia", "daFareAMano", "nonTolti", "record",
                                             "registro", "tolti"}));
    EXPECT_EQ(uninstall::fileRecordPer(esito["registro"].get<std::string>()),
              fs::path(esito["record"].get<std::string>()));

    // Every item whole in the test home's Trash, nothing left at its place.
    std::vector<std::string> tolti, nelCestino;
    for (const auto& e : voci) {
        const std::string percorso = e["percorso"];
        const std::string nome = uninstall::ultimoComponente(percorso);
        // symlink_status looks at the link itself: with a plain `exists`, a link left behind with
        // its target gone would count as removed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(percorso))) << percorso;
        // Name and content together must occur exactly once: a lost item gives 0, an item with
        // changed content as well.
        EXPECT_EQ(cestinoPerNome(ambiente.casa, nome).count(prima[percorso]), 1u) << percorso;
        tolti.push_back(e["titolo"].get<std::string>() + " — " + nome);
        nelCestino.push_back("Nel Cestino: " + percorso);
    }
    EXPECT_EQ(esito["tolti"], json(tolti));
    // The ticked server is skipped in a test home, and the outcome says it with its reason.
    bool server = false;
    for (const auto& e : rapporto["elementi"])
        server |= e["id"] == "server" && e["selezionato"] == true;
    // Without a ticked server the expected "non tolto" line would have no ground.
    ASSERT_TRUE(server) << "the demo home has a server";
    const std::string saltato =
        "Tavelo Server: non tolto, perche' in una casa di prova il server non si disinstalla.";
    EXPECT_EQ(esito["nonTolti"], json::array({saltato}));
    EXPECT_EQ(esito["daFareAMano"], json::array({"Quando sei sicuro, svuota il Cestino."}));

    // The safety copy: the data items byte for byte, a repeated name apart with " 2".
    const fs::path copia = esito["copia"].get<std::string>();
    std::set<std::string> nomi;
    std::int64_t byte = 0;
    for (const auto& e : voci) {
        if (e["gruppo"] != "dati") continue;
        const std::string percorso = e["percorso"];
        std::string nome = uninstall::ultimoComponente(percorso);
        // Repeats the copy's naming rule: the first item keeps its name, a later one with the same
        // name takes the first free number from 2 on. The number is put on the original name each
        // time, so a third "com.kelvart.tavelo" becomes "com.kelvart.tavelo 3" and not
        // "com.kelvart.tavelo 2 3".
        for (int n = 2; !nomi.insert(nome).second; ++n)
            nome = uninstall::conNumero(uninstall::ultimoComponente(percorso), n);
        EXPECT_EQ(prova::impronta(copia / nome), prima[percorso]) << nome;
        // Summed over the copy itself, for the size that the log line states further down.
        byte += support::peso(copia / nome);
    }
    // Makes sure that the demo home really has two data items of one name; otherwise the numbering
    // above would go untested.
    EXPECT_TRUE(nomi.contains("com.kelvart.tavelo 2"));
    // One entry per data item and nothing else in the copy.
    EXPECT_EQ(support::contenuto(copia).size(), nomi.size());

    // The log, line by line.
    const auto registro = prova::righe(prova::leggiFile(esito["registro"].get<std::string>()));
    ASSERT_GT(registro.size(), 4u);
    // The first line holds the time of the run, which cannot be known beforehand: it is taken from
    // the log as it is and checked by its form just below.
    std::vector<std::string> atteso = {registro[0],
                                       "Mac: " + piattaforma::nomeComputer().value_or("") +
                                           " — utente " + piattaforma::nomeUtente(),
                                       "MODALITA' DI PROVA su " + ambiente.casa.string()};
    EXPECT_TRUE(std::regex_match(
        registro[0], std::regex(R"(Disinstallazione di Tavelo — \d{4}-\d\d-\d\d \d\d\.\d\d)")));
    // Adds up the three kinds of unsent work over all queues: a queue with 2, 1 and 0 adds 3. The
    // log has the line only when the sum is above zero.
    std::int64_t perse = 0;
    for (const auto& coda : rapporto["code"])
        perse += coda["modificheCrm"].get<std::int64_t>() +
                 coda["postaDaInviare"].get<std::int64_t>() +
                 coda["operazioniPosta"].get<std::int64_t>();
    if (perse > 0)
        atteso.push_back("Modifiche non inviate al server: " + std::to_string(perse) +
                         " — perdita confermata: true");
    // Links inside the copy add no bytes.
    atteso.push_back("Copia di sicurezza: " + copia.string() + " — " + support::formattaByte(byte) +
                     ", file non copiati: 0");
    // The server's line comes before the moves, so the expected log follows the order of the
    // steps: copy, server, Trash, then the summary.
    atteso.push_back("Tavelo Server: saltato nella prova");
    atteso.insert(atteso.end(), nelCestino.begin(), nelCestino.end());
    atteso.insert(atteso.end(), {"", "Tolti:"});
    for (const auto& t : tolti) atteso.push_back("  • " + t);
    atteso.insert(atteso.end(), {"Non tolti:", "  • " + saltato,
                                 "Da fare a mano:", "  • Quando sei sicuro, svuota il Cestino."});
    // Whole log against whole list: an extra line, a missing one or two swapped ones all fail.
    EXPECT_EQ(registro, atteso);

    EXPECT_EQ(prova::albero(sentinella), sentinellaPrima);
    EXPECT_TRUE(fs::is_empty(ambiente.vuota));
}

// Kills the run as soon as `pronto` holds (or lets it end), then checks every chosen file.
class Interrotta : public ::testing::Test {
  protected:
    prova::CartellaTemporanea c;
    // Built from `c`, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    Ambiente ambiente{c / "casa", c / "vuota"};
    std::map<std::string, std::string> prima;  // every chosen file or link by path

    void SetUp() override {
        creaCasaDemo(ambiente.casa);
        fs::create_directories(ambiente.vuota);
        const fs::path libreria = ambiente.casa / "Library";
        // The many files make the copy and the moves last long enough for the polling below to
        // catch the run at work.
        prova::riempi(libreria / "Containers" / "com.kelvart.tavelo" / "Data" / "molti", 2500);
        prova::riempi(libreria / "Application Support" / "com.kelvart.tavelo" / "molti", 1000);
        const auto controllo = prova::esegui(ESEGUIBILE, {"--controlla"}, ambiente.variabili());
        ASSERT_EQ(controllo.codice, 0);
        for (const auto& e : daSpostare(json::parse(controllo.uscita))) {
            const fs::path voce = e["percorso"].get<std::string>();
            // A link, even one to a folder, is a single entry with its own fingerprint; only real
            // folders are walked.
            if (!fs::is_directory(fs::symlink_status(voce))) {
                prima[voce.string()] = prova::impronta(voce);
                continue;
            }
            // Folders, marked "D", are left out: what must never get lost is files and links, each
            // kept under its full path.
            for (const auto& [nome, valore] : prova::albero(voce))
                if (valore != "D") prima[(voce / nome).string()] = valore;
        }
        // The two fillings ask for 2500 + 1000 = 3500 files; more than that means that both were
        // counted, and some of the demo's own as well.
        ASSERT_GT(prima.size(), 3500u);
    }

    void interrompi(const std::function<bool()>& pronto) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Set in the child, between fork and exec, so the test's own environment stays as it
            // is. An entry without a value is passed over here, hence the explicit unsetenv after
            // the loop.
            for (const auto& [nome, valore] : ambiente.variabili())
                if (valore) setenv(nome.c_str(), valore->c_str(), 1);
            unsetenv("TAVELO_DISINSTALLA_CHIAVI_PROVA");
            execl(ESEGUIBILE, ESEGUIBILE, "--esegui-prova", nullptr);
            // Reached only when exec fails. _exit leaves at once, without running the test
            // program's own exit handlers in the child.
            _exit(127);
        }
        int stato = 0;
        // waitpid gives 0 while the run lives. The loop polls without a pause, to strike as close
        // as it can to the moment awaited. If the run ends first, this same call collects it and
        // the checks that follow hold just the same.
        while (waitpid(pid, &stato, WNOHANG) == 0)
            if (pronto()) {
                // SIGKILL cannot be caught, so the run gets no chance to tidy up. The waitpid
                // after it makes sure that the process is gone before anyone looks at the files.
                kill(pid, SIGKILL);
                waitpid(pid, &stato, 0);
                break;
            }
    }

    // Starts a run with its standard output going to `uscita`.
    pid_t avvia(const fs::path& uscita) {
        // Returns at once with the run under way; the caller has to collect the process with
        // waitpid. Output goes to a file, so that a run stopped for a while can still be read once
        // it has ended.
        const pid_t pid = fork();
        if (pid == 0) {
            for (const auto& [nome, valore] : ambiente.variabili())
                if (valore) setenv(nome.c_str(), valore->c_str(), 1);
            unsetenv("TAVELO_DISINSTALLA_CHIAVI_PROVA");
            const int fd = open(uscita.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // A code other than the 127 of a failed exec, so the two failures can be told apart.
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
            execl(ESEGUIBILE, ESEGUIBILE, "--esegui-prova", nullptr);
            _exit(127);
        }
        return pid;
    }

    // Stops the run once it has begun to change the home (Documents or the Trash); false
    // when it ended before.
    bool fermaAlLavoro(pid_t pid) {
        const auto documentiPrima = support::contenuto(ambiente.casa / "Documents");
        int stato = 0;
        while (waitpid(pid, &stato, WNOHANG) == 0)
            if (support::contenuto(ambiente.casa / "Documents") != documentiPrima ||
                !support::contenuto(ambiente.casa / ".Trash").empty()) {
                kill(pid, SIGSTOP);
                // The signal does not take effect at once. WUNTRACED makes waitpid report the stop
                // as well, so true means that the process stands still and the home no longer
                // changes under the checks.
                return waitpid(pid, &stato, WUNTRACED) == pid && WIFSTOPPED(stato);
            }
        return false;
    }

    // A second run while the first is stopped holds the home: refused at once, nothing done.
    void secondaRifiutata() {
        // The comparison is only fair while the first run is stopped: any difference then comes
        // from the refused one.
        const auto albero = prova::albero(ambiente.casa);
        const auto r = prova::esegui(ESEGUIBILE, {"--esegui-prova"}, ambiente.variabili());
        EXPECT_EQ(r.codice, 75);
        EXPECT_EQ(r.uscita, "");
        EXPECT_EQ(r.errori, uninstall::avvisoOccupata(ambiente.casa) + "\n");
        EXPECT_EQ(prova::albero(ambiente.casa), albero);
    }

    // Each chosen file is at its place, or in the Trash under its item's new name.
    void verifica() {
        // The Trash may not exist yet if the run was killed early; the list then stays empty and
        // every file must still be at its place.
        std::vector<fs::path> cestino;
        if (fs::is_directory(ambiente.casa / ".Trash"))
            for (const auto& v : fs::directory_iterator(ambiente.casa / ".Trash"))
                cestino.push_back(v.path());
        int altrove = 0;
        for (const auto& [percorso, impronta] : prima) {
            if (prova::impronta(percorso) == impronta) continue;
            bool trovato = false;
            // What was moved may be the file itself or any folder above it, so the search climbs
            // from the file towards the home and tries each level as the moved item.
            for (fs::path voce = percorso; !trovato && voce != ambiente.casa;
                 voce = voce.parent_path())
                for (const auto& t : cestino) {
                    const std::string nome = t.filename().string();
                    // The new name is the old one plus a space and six digits, 7 characters more:
                    // "com.kelvart.tavelo" has 18, so its entry in the Trash has 25.
                    if (nome.size() != voce.filename().string().size() + 7 ||
                        !nome.starts_with(voce.filename().string() + " "))
                        continue;
                    // The way from the moved item down to the file, for instance "Data/molti/x"
                    // below the container. It is "." when the file itself was the item, and then
                    // the Trash entry is compared directly.
                    const fs::path dentro = fs::path(percorso).lexically_relative(voce);
                    if (prova::impronta(dentro == "." ? t : t / dentro) == impronta) trovato = true;
                }
            // A file found only in the safety copy does not count: the original has to be in one
            // place or the other.
            EXPECT_TRUE(trovato) << percorso;
            ++altrove;
        }
        // Shows how far the run had come when it was struck, which changes from one machine to the
        // next.
        std::cout << altrove << " of " << prima.size() << " files in the Trash\n";
    }
};

TEST_F(Interrotta, DuranteLaCopia) {
    // Fires as soon as an entry with the copy's name shows up in Documents, when the copy has only
    // just begun.
    interrompi([&] {
        for (const auto& v : support::contenuto(ambiente.casa / "Documents"))
            if (v.filename().string().starts_with("Tavelo - copia")) return true;
        return false;
    });
    verifica();
}

TEST_F(Interrotta, AlPrimoSpostamento) {
    interrompi([&] { return !support::contenuto(ambiente.casa / ".Trash").empty(); });
    verifica();
}

TEST_F(Interrotta, DopoQualcheSpostamento) {
    // Four entries in the Trash mean that the run is in the middle of its moves, so the check
    // meets files on both sides.
    interrompi([&] { return support::contenuto(ambiente.casa / ".Trash").size() >= 4; });
    verifica();
    // A second run finishes the work and keeps the first copy apart.
    const auto r = prova::esegui(ESEGUIBILE, {"--esegui-prova"}, ambiente.variabili());
    EXPECT_EQ(r.codice, 0);
    verifica();
    // After the second run no chosen file may be left at its old place; the `verifica` above has
    // already found each of them in the Trash.
    for (const auto& [percorso, impronta] : prima)
        EXPECT_EQ(prova::impronta(percorso), "-") << percorso;
}

TEST_F(Interrotta, UnaSecondaCorsaRifiutaSubito) {
    const fs::path uscita = c / "uscita.json";
    const pid_t corsa = avvia(uscita);
    ASSERT_TRUE(fermaAlLavoro(corsa));
    secondaRifiutata();
    // The report mode takes no lock.
    EXPECT_EQ(prova::esegui(ESEGUIBILE, {"--controlla"}, ambiente.variabili()).codice, 0);

    // The first run goes on from where it stood, and must reach its end as if the refused one had
    // never come.
    kill(corsa, SIGCONT);
    int stato = 0;
    ASSERT_EQ(waitpid(corsa, &stato, 0), corsa);
    EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << stato;
    const json esito = json::parse(prova::leggiFile(uscita));
    // Nothing but the usual server line: the attempt in between left no trace in the outcome.
    EXPECT_EQ(esito["nonTolti"],
              json::array({"Tavelo Server: non tolto, perche' in una casa di prova il server non "
                           "si disinstalla."}));
    EXPECT_EQ(esito["daFareAMano"], json::array({"Quando sei sicuro, svuota il Cestino."}));
    verifica();
    for (const auto& [percorso, impronta] : prima)
        EXPECT_EQ(prova::impronta(percorso), "-") << percorso;
}

// The lock goes with the process: a run killed while holding it keeps no one out.
TEST_F(Interrotta, UnaCorsaUccisaNonLasciaIlBlocco) {
    const pid_t corsa = avvia(c / "uscita.json");
    ASSERT_TRUE(fermaAlLavoro(corsa));
    secondaRifiutata();
    kill(corsa, SIGKILL);
    int stato = 0;
    // Collected before the next start, so that the process is really gone and its lock with it.
    ASSERT_EQ(waitpid(corsa, &stato, 0), corsa);

    const auto r = prova::esegui(ESEGUIBILE, {"--esegui-prova"}, ambiente.variabili());
    EXPECT_EQ(r.codice, 0);
    EXPECT_EQ(r.errori, "");
    const json esito = json::parse(r.uscita);
    // Other reasons for leaving something are allowed here; only a refusal because of another run
    // is not.
    for (const auto& riga : esito["nonTolti"])
        EXPECT_FALSE(riga.get<std::string>().starts_with("Un'altra disinstallazione")) << riga;
    verifica();
}

// Names holding a line feed, a backslash, control bytes or bytes that are not UTF-8: the log
// stays UTF-8 with one line per entry, and each name can be read back from its line; the
// outcome's JSON holds the names as they are.
TEST(EseguiProva, NomiCheNonFalsanoIlRegistro) {
    // The demo script is not used: the home holds just these four leftovers, which is why
    // "nonTolti" can be expected empty.
    prova::CartellaTemporanea c;
    const Ambiente ambiente{c / "casa", c / "vuota"};
    fs::create_directories(ambiente.vuota);
    const fs::path cache = ambiente.casa / "Library" / "Caches";
    // The first name imitates a section title and an entry of the log. The third has a backslash
    // followed by the letter n, which must not be confused with a real line feed when read back.
    // The last holds U+2028, a line separator beyond ASCII; its literal is split because the "a"
    // of "altra" would otherwise be read as one more hex digit of the escape.
    const std::string nomi[] = {
        "com.kelvart.tavelo.x\n\nTolti:\n  • Portachiavi: 4 voci di Tavelo su 4",
        "com.kelvart.tavelo.\xff\xfe",
        "com.kelvart.tavelo.a\\nb\t\x1b[2K\r",
        "com.kelvart.tavelo.\xE2\x80\xA8"
        "altra riga",
    };
    std::multiset<std::string> attesi, tolti;
    for (const auto& nome : nomi) {
        // The awkward name belongs to a folder with one file in it; the folder is the leftover
        // that gets moved.
        prova::scriviFile(cache / nome / "f", "x");
        attesi.insert((cache / nome).string());
        // The outcome carries the name itself, invalid UTF-8 repaired as the report's JSON
        // repairs it; only the log shows it in visible form.
        const json ripreso = json::parse(json("Resti di Tavelo (Caches) — " + nome)
                                             .dump(-1, ' ', false, json::error_handler_t::replace));
        tolti.insert(ripreso.get<std::string>());
    }

    const auto r = prova::esegui(ESEGUIBILE, {"--esegui-prova"}, ambiente.variabili());
    ASSERT_EQ(r.codice, 0);
    const json esito = json::parse(r.uscita);
    std::multiset<std::string> toltiDetti;
    for (const auto& riga : esito["tolti"]) toltiDetti.insert(riga.get<std::string>());
    // Compared without order, since the sequence in which the folder is read is not fixed.
    EXPECT_EQ(toltiDetti, tolti);
    EXPECT_EQ(esito["nonTolti"], json::array());

    const std::string testo = prova::leggiFile(esito["registro"].get<std::string>());
    // Repairing valid text changes nothing, so equality means that the log is UTF-8 throughout.
    EXPECT_EQ(support::utf8Valido(testo), testo);
    std::multiset<std::string> nelCestino;
    std::size_t puntati = 0, titoli = 0;
    for (const auto& riga : prova::righe(testo)) {
        // The byte has to be unsigned: where char is signed, the bytes of "•" or "—" would be
        // negative and fail the first test.
        for (const unsigned char ch : riga) EXPECT_TRUE(ch >= 0x20 && ch != 0x7F) << riga;
        EXPECT_EQ(riga.find("\xE2\x80\xA8"), std::string::npos) << riga;
        EXPECT_FALSE(riga.starts_with("  • Portachiavi")) << riga;
        // Counted because the first name carries a "Tolti:" line of its own: a second title would
        // mean that the name broke out of its entry.
        if (riga == "Tolti:") ++titoli;
        if (const std::string punto = "  • Resti di Tavelo (Caches) — "; riga.starts_with(punto)) {
            const auto nome = prova::daVisibile(riga.substr(punto.size()));
            ASSERT_TRUE(nome) << riga;
            // Turning the visible form back must give one of the original names byte for byte, the
            // invalid bytes included.
            EXPECT_NE(std::find(std::begin(nomi), std::end(nomi), *nome), std::end(nomi)) << riga;
            ++puntati;
        }
        if (!riga.starts_with("Nel Cestino: ")) continue;
        const auto nome = prova::daVisibile(riga.substr(std::string("Nel Cestino: ").size()));
        ASSERT_TRUE(nome) << riga;
        nelCestino.insert(*nome);
    }
    // The "Nel Cestino" lines hold whole paths, and once turned back they must equal the real
    // ones, none missing and none twice.
    EXPECT_EQ(nelCestino, attesi);
    EXPECT_EQ(puntati, std::size(nomi));
    EXPECT_EQ(titoli, 1u);
    for (const auto& nome : nomi) EXPECT_FALSE(fs::exists(cache / nome));
}

// Documents a link out of the test home: no log is written there, and the outcome says so.
TEST(EseguiProva, DocumentiFuoriDallaCasa) {
    prova::CartellaTemporanea c;
    const Ambiente ambiente{c / "casa", c / "vuota"};
    fs::create_directories(ambiente.vuota);
    prova::scriviFile(ambiente.casa / "Library" / "Caches" / "com.kelvart.tavelo" / "f", "x");
    // Someone else's folder with a file in it, to which the home's Documents will lead.
    prova::scriviFile(c / "fuori" / "appunti.txt", "di un altro");
    fs::create_directory_symlink(c / "fuori", ambiente.casa / "Documents");

    const auto r = prova::esegui(ESEGUIBILE, {"--esegui-prova"}, ambiente.variabili());
    // A log that could not be written does not make the run fail: the code stays 0 and the reason
    // goes into the outcome.
    ASSERT_EQ(r.codice, 0);
    const json esito = json::parse(r.uscita);
    // The member is left out altogether, not given as null or as an empty text.
    EXPECT_FALSE(esito.contains("registro"));
    const json atteso =
        "Il registro della disinstallazione non è stato scritto in " +
        (ambiente.casa / "Documents").string() +
        ": in prova Documents deve essere una cartella della casa di prova, non un collegamento.";
    EXPECT_NE(std::find(esito["nonTolti"].begin(), esito["nonTolti"].end(), atteso),
              esito["nonTolti"].end())
        << esito["nonTolti"];
    // Looks into the folder itself, so that a log written through the link is noticed even if the
    // outcome denies it.
    for (const auto& voce : support::contenuto(c / "fuori"))
        EXPECT_FALSE(voce.filename().string().starts_with("Disinstallazione Tavelo")) << voce;
}

}  // namespace
