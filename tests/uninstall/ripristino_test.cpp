// `--ripristina` run as a user would, on homes whose items were really moved to a Trash and
// really copied to a safety-copy folder, with the record written by the record writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "platform/cestino.h"
#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/isolato.h"
#include "tests/comune/processo.h"
#include "tests/uninstall/aiuti.h"
#include "uninstall/esclusiva.h"
#include "uninstall/passi.h"
#include "uninstall/ripristino.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using records::Gruppo;

using prova::fotografia;

struct Voce {
    std::string titolo;
    Gruppo gruppo;
    fs::path percorso;
};

// A home with an app, data folders of every kind of entry, and a leftover file.
std::vector<Voce> creaCasa(const fs::path& casa) {
    const fs::path dati = casa / "Library" / "Containers" / "com.kelvart.tavelo" / "Data";
    prova::riempi(dati / "Documents", 40, 7);
    prova::scriviFile(dati / "chiave.bin", std::string("\0\x01\xff\n", 4));
    chmod((dati / "chiave.bin").c_str(), 0600);
    setxattr((dati / "chiave.bin").c_str(), "user.tavelo", "si", 2, 0);
    prova::scriviFile(dati / "eseguibile.sh", "#!/bin/sh\n");
    chmod((dati / "eseguibile.sh").c_str(), 0750);
    fs::create_symlink("Documents/cartella 1", dati / "collegamento");
    fs::create_symlink("/non/esiste", dati / "rotto");
    mkfifo((dati / "coda").c_str(), 0640);
    fs::create_directories(dati / "vuota");
    fs::create_directories(dati / "sola lettura");
    prova::scriviFile(dati / "sola lettura" / "dentro", "r");
    chmod((dati / "sola lettura").c_str(), 0555);
    prova::scriviFile(casa / "Library" / "Group Containers" / "gruppo.tavelo" / "db.sqlite", "db");
    prova::scriviFile(casa / "Applications" / "Tavelo.app" / "Contents" / "Info.plist", "<plist/>");
    prova::scriviFile(casa / "Library" / "Preferences" / "com.kelvart.tavelo.plist", "prefs");
    fs::create_directories(casa / "Documents");
    return {
        {"Tavelo", Gruppo::app, casa / "Applications" / "Tavelo.app"},
        {"Dati di Tavelo", Gruppo::dati, casa / "Library" / "Containers" / "com.kelvart.tavelo"},
        {"Gruppo di Tavelo", Gruppo::dati, casa / "Library" / "Group Containers" / "gruppo.tavelo"},
        {"Preferenze", Gruppo::resti,
         casa / "Library" / "Preferences" / "com.kelvart.tavelo.plist"}};
}

// What an uninstallation of `voci` does in a test home: data copied to the safety copy, then
// every item moved into the home's ".Trash"; the record written beside a log's name.
fs::path disinstalla(const fs::path& casa, const std::vector<Voce>& voci) {
    records::RecordRipristino record;
    record.casa = casa.string();
    record.prova = true;
    record.data = "2026-01-01 10.00";
    const fs::path copia =
        casa / "Documents" / "Tavelo - copia prima della disinstallazione 2026-01-01 10.00";
    fs::create_directories(copia);
    record.copia = records::CopiaSicurezza{copia.string(), {}};
    std::int64_t errori = 0;
    for (const auto& v : voci) {
        if (v.gruppo != Gruppo::dati) continue;
        errori += prova::copiaComeLaCopiaDiSicurezza(v.percorso, copia / v.percorso.filename());
        record.copia->voci.push_back({v.percorso.string(), v.percorso.filename().string()});
    }
    EXPECT_EQ(errori, 0);
    fs::create_directories(casa / ".Trash");
    for (const auto& v : voci) {
        const fs::path arrivo =
            casa / ".Trash" / (v.percorso.filename().string() + " " + uninstall::suffissoCasuale());
        const records::Elemento e{"file:" + v.percorso.string(), v.gruppo, v.titolo, "",
                                  v.percorso.string(),           1,        true};
        const auto intento = uninstall::intentoPer(e);
        EXPECT_TRUE(intento);
        if (intento) record.intenti.push_back(*intento);
        EXPECT_TRUE(piattaforma::sposta(v.percorso, arrivo)) << v.percorso;
        const auto voce = uninstall::voceNelCestino(e, arrivo, uninstall::Cestino::prova);
        EXPECT_TRUE(voce);
        if (voce) record.cestino.push_back(*voce);
    }
    const auto file = uninstall::scriviRecord(
        record, uninstall::fileRecordPer(casa / "Documents" /
                                         "Disinstallazione Tavelo 2026-01-01 10.00.txt"));
    EXPECT_TRUE(file);
    return file.value_or(fs::path());
}

std::map<std::string, std::optional<std::string>> variabili(const fs::path& casa,
                                                            const fs::path& vuota) {
    return {{"TAVELO_DISINSTALLA_CASA", casa.string()},
            {"HOME", vuota.string()},
            {"XDG_DATA_HOME", (vuota / "dati").string()}};
}

struct Ripristino {
    int codice;
    json esito;
};

Ripristino ripristina(const std::map<std::string, std::optional<std::string>>& ambiente,
                      std::vector<std::string> argomenti = {"--ripristina"}) {
    const auto r = prova::esegui(ESEGUIBILE, argomenti, ambiente);
    json esito;
    try {
        esito = json::parse(r.uscita);
    } catch (...) {
        ADD_FAILURE() << "not JSON: " << r.uscita << r.errori;
    }
    return {r.codice, esito};
}

std::size_t nelCestino(const fs::path& casa) {
    std::size_t n = 0;
    for (const auto& voce : fs::directory_iterator(casa / ".Trash"))
        n += voce.path().filename().string()[0] != '.';
    return n;
}

fs::path postoNelCestino(const fs::path& casa, const std::string& nome) {
    for (const auto& voce : fs::directory_iterator(casa / ".Trash"))
        if (voce.path().filename().string().starts_with(nome + " ")) return voce.path();
    return {};
}

class RipristinoProva : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(vuota);
        voci = creaCasa(casa);
        prima = fotografia(casa, {"Documents", ".Trash"});
        record = disinstalla(casa, voci);
        for (const auto& v : voci) ASSERT_FALSE(fs::exists(fs::symlink_status(v.percorso)));
    }
    void TearDown() override {  // a read-only folder would stop the temporary folder's removal
        for (const auto& voce : fs::recursive_directory_iterator(c.percorso()))
            if (voce.is_directory() && !voce.is_symlink()) chmod(voce.path().c_str(), 0755);
    }
    prova::CartellaTemporanea c;
    fs::path casa = c / "casa", vuota = c / "vuota";
    std::vector<Voce> voci;
    std::map<std::string, std::string> prima;
    fs::path record;
};

TEST_F(RipristinoProva, RimetteTuttoComeEra) {
    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 0) << r.esito.dump(2);
    EXPECT_EQ(fotografia(casa, {"Documents", ".Trash"}), prima);
    EXPECT_EQ(nelCestino(casa), 0u);
    EXPECT_EQ(r.esito["ripristinati"].size(), voci.size());
    EXPECT_EQ(r.esito["nonRipristinati"], json::array());
    EXPECT_EQ(r.esito["record"], record.string());
    ASSERT_TRUE(r.esito.contains("registro"));
    const fs::path registro = r.esito["registro"].get<std::string>();
    EXPECT_EQ(registro.parent_path(), casa / "Documents");
    EXPECT_TRUE(registro.filename().string().starts_with("Ripristino Tavelo "));
    EXPECT_NE(prova::leggiFile(registro).find("Ripristinati:\n  • Tavelo — "), std::string::npos);
    // Once back, a second run finds everything in place and touches nothing.
    const auto ancora = ripristina(variabili(casa, vuota), {"--ripristina", record.string()});
    EXPECT_EQ(ancora.codice, 0) << ancora.esito.dump(2);
    EXPECT_EQ(fotografia(casa, {"Documents", ".Trash"}), prima);
}

TEST_F(RipristinoProva, CestinoSvuotatoDallaCopia) {
    for (const auto& voce : fs::directory_iterator(casa / ".Trash")) {
        if (voce.is_directory())
            for (const auto& d : fs::recursive_directory_iterator(voce.path()))
                if (d.is_directory() && !d.is_symlink()) chmod(d.path().c_str(), 0755);
        fs::remove_all(voce.path());
    }
    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 1);
    char attributo[16] = {};
    EXPECT_EQ(getxattr((voci[1].percorso / "Data" / "chiave.bin").c_str(), "user.tavelo", attributo,
                       sizeof attributo),
              2);
    EXPECT_STREQ(attributo, "si");
    // The data come back whole from the copy; the app and the leftover had none.
    const auto dopo = fotografia(casa, {"Documents", ".Trash"});
    for (const auto& [nome, valore] : prima) {
        const bool dati =
            nome.starts_with("Library/Containers") || nome.starts_with("Library/Group");
        if (dati) {
            EXPECT_EQ(dopo.count(nome) ? dopo.at(nome) : "-", valore) << nome;
        }
    }
    EXPECT_FALSE(fs::exists(voci[0].percorso));
    EXPECT_FALSE(fs::exists(voci[3].percorso));
    EXPECT_EQ(r.esito["ripristinati"].size(), 2u);
    EXPECT_EQ(r.esito["nonRipristinati"].size(), 2u);
    for (const auto& riga : r.esito["ripristinati"])
        EXPECT_NE(riga.get<std::string>().find("(dalla copia di sicurezza)"), std::string::npos);
    // No hidden copy is left beside the originals.
    for (const auto& voce : fs::recursive_directory_iterator(casa / "Library"))
        EXPECT_FALSE(voce.path().filename().string().starts_with(".ripristino")) << voce.path();
}

TEST_F(RipristinoProva, PostoOccupatoOQualcosAltroNelCestino) {
    // The leftover's place is taken by a new file; the app's Trash entry is replaced by
    // something else of the same name; the group container's entry is gone and its place
    // taken: none of the three may come back, and nothing there changes.
    prova::scriviFile(voci[3].percorso, "nuovo");
    const fs::path sostituita = postoNelCestino(casa, voci[0].percorso.filename().string());
    fs::remove_all(sostituita);
    prova::scriviFile(sostituita / "Contents" / "Info.plist", "<plist/>");
    const fs::path gruppo = postoNelCestino(casa, voci[2].percorso.filename().string());
    fs::remove_all(gruppo);
    prova::scriviFile(voci[2].percorso / "nuovo", "mio");
    const auto cestinoPrima = fotografia(casa / ".Trash");

    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 1);
    EXPECT_EQ(prova::leggiFile(voci[3].percorso), "nuovo");
    EXPECT_FALSE(fs::exists(voci[0].percorso));
    EXPECT_EQ(prova::albero(voci[2].percorso),
              (std::map<std::string, std::string>{{"nuovo", "F:mio"}}));
    // Only the data folder left the Trash.
    auto cestinoDopo = cestinoPrima;
    std::erase_if(cestinoDopo,
                  [](const auto& v) { return v.first.starts_with("com.kelvart.tavelo "); });
    EXPECT_EQ(fotografia(casa / ".Trash"), cestinoDopo);
    ASSERT_EQ(r.esito["nonRipristinati"].size(), 3u) << r.esito.dump(2);
    const std::string testo = r.esito.dump();
    EXPECT_NE(testo.find("il posto e' occupato: e' rimasto nel Cestino"), std::string::npos);
    EXPECT_NE(testo.find("qualcos'altro con quel nome"), std::string::npos);
    EXPECT_NE(testo.find("non e' piu' nel Cestino e il posto e' occupato"), std::string::npos);
    EXPECT_EQ(r.esito["ripristinati"].size(), 1u);
    EXPECT_EQ(r.esito["daFareAMano"].size(), 3u);
}

TEST_F(RipristinoProva, UnAltroRipristinoInCorso) {
    const auto esclusiva = uninstall::prendiEsclusiva(casa);
    ASSERT_EQ(esclusiva.stato, uninstall::Esclusiva::Stato::presa);
    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 1);
    EXPECT_EQ(r.esito["ripristinati"], json::array());
    EXPECT_EQ(nelCestino(casa), voci.size());
}

TEST(RipristinoSenzaRecord, DiceCheNonCe) {
    prova::CartellaTemporanea c;
    fs::create_directories(c / "casa" / "Documents");
    const auto r = prova::esegui(ESEGUIBILE, {"--ripristina"}, variabili(c / "casa", c / "vuota"));
    EXPECT_EQ(r.codice, 66);
    EXPECT_EQ(r.uscita, "");
    EXPECT_EQ(r.errori, "Nessun record di disinstallazione in " +
                            (c / "casa" / "Documents").string() + ".\n");
}

// A test home's restore never writes outside it, whatever the record says or the home holds.
TEST(RipristinoProvaNonEsce, DallaCasa) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa", fuori = c / "fuori", vuota = c / "vuota";
    fs::create_directories(vuota);
    prova::riempi(fuori / "sentinella", 10, 5);
    const auto voci = creaCasa(casa);
    const fs::path fileRecord = disinstalla(casa, voci);
    auto record = *uninstall::leggiRecord(fileRecord);
    fs::remove(fileRecord);

    // The container's parent becomes a link out of the home; the group container's record
    // entry points outside; the leftover's Trash place is named outside the Trash; the app's
    // copy entry climbs out (the app entry itself is gone from the Trash).
    fs::rename(casa / "Library" / "Containers", c / "contenitori spostati");
    fs::create_directory_symlink(fuori / "sentinella", casa / "Library" / "Containers");
    record.cestino[2].percorso = (fuori / "gruppo.tavelo").string();
    record.cestino[3].nelCestino = (fuori / "sentinella" / ".nascosto").string();
    fs::remove_all(record.cestino[0].nelCestino);
    record.cestino[0].gruppo = Gruppo::dati;
    record.copia->voci.push_back({record.cestino[0].percorso, "../../../fuori/sentinella"});
    record.intenti.clear();  // a record made by hand, which announces no move
    const auto fuoriPrima = fotografia(fuori);
    ASSERT_TRUE(uninstall::scriviRecord(record, fileRecord));

    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 1);
    EXPECT_EQ(fotografia(fuori), fuoriPrima);
    EXPECT_EQ(r.esito["ripristinati"], json::array()) << r.esito.dump(2);
    EXPECT_EQ(r.esito["nonRipristinati"].size(), 4u);

    // A copy folder that is a folder of the user's in Documents, not the safety copy: the
    // user's file is not copied anywhere.
    record = *uninstall::leggiRecord(fileRecord);
    prova::scriviFile(casa / "Documents" / "privato" / "segreto.txt", "segreto");
    const fs::path fuga = casa / "Public" / "fuga.txt";
    record.cestino = {record.cestino[1]};
    record.cestino[0].percorso = fuga.string();
    record.cestino[0].nelCestino = (casa / ".Trash" / "manca").string();
    record.copia = records::CopiaSicurezza{(casa / "Documents" / "privato").string(),
                                           {{fuga.string(), "segreto.txt"}}};
    fs::remove(fileRecord);
    ASSERT_TRUE(uninstall::scriviRecord(record, fileRecord));
    const auto p = ripristina(variabili(casa, vuota));
    EXPECT_EQ(p.codice, 1);
    EXPECT_FALSE(fs::exists(fuga));
    EXPECT_NE(
        p.esito["nonRipristinati"].dump().find("la copia di sicurezza del record non e' valida"),
        std::string::npos)
        << p.esito.dump(2);

    // A record of another home is refused whole.
    record = *uninstall::leggiRecord(fileRecord);
    record.casa = fuori.string();
    const fs::path altro = casa / "Documents" / "altro.json";
    ASSERT_TRUE(uninstall::scriviRecord(record, altro));
    const auto a = ripristina(variabili(casa, vuota), {"--ripristina", altro.string()});
    EXPECT_EQ(a.codice, 1);
    EXPECT_NE(a.esito.dump().find("Il record e' di un'altra casa"), std::string::npos);
    EXPECT_EQ(fotografia(fuori), fuoriPrima);
}

// Killed at many moments, a restore leaves each item whole, in the Trash or in place; a last
// run puts everything back.
TEST(RipristinoUcciso, NienteSiPerde) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa", vuota = c / "vuota";
    fs::create_directories(vuota);
    std::vector<Voce> voci;
    for (int i = 0; i < 150; ++i) {
        const fs::path p = casa / "Library" / "Caches" / ("voce " + std::to_string(i));
        prova::riempi(p, i % 7 + 1, 3);
        voci.push_back({"Voce " + std::to_string(i), i % 2 ? Gruppo::dati : Gruppo::resti, p});
    }
    // A big data item whose Trash entry is gone comes back from the copy: kills land in it.
    const fs::path grande = casa / "Library" / "Application Support" / "grande";
    prova::riempi(grande, 3000, 100);
    voci.push_back({"Grande", Gruppo::dati, grande});
    std::map<fs::path, std::string> impronte;
    for (const auto& v : voci) impronte[v.percorso] = prova::impronta(v.percorso);
    const auto prima = fotografia(casa, {"Documents", ".Trash"});
    const fs::path fileRecord = disinstalla(casa, voci);
    auto record = *uninstall::leggiRecord(fileRecord);
    fs::remove_all(record.cestino.back().nelCestino);

    std::vector<std::string> ambiente;
    for (char** e = environ; *e; ++e) ambiente.emplace_back(*e);
    for (const auto& [nome, valore] : variabili(casa, vuota))
        ambiente.push_back(nome + "=" + *valore);
    std::vector<char*> envp;
    for (auto& e : ambiente) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string eseguibile = ESEGUIBILE, opzione = "--ripristina";
    char* argv[] = {eseguibile.data(), opzione.data(), nullptr};

    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_addopen(&azioni, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    int uccisi = 0, parziali = 0;
    // Kills later and later until a run ends before its kill: however slowly the program runs
    // here (a sanitizer, a loaded machine), some land half-way through the items.
    for (int attesa = 0; attesa < 40000; attesa += 1 + attesa / 4) {
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, eseguibile.c_str(), &azioni, nullptr, argv, envp.data()), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(attesa * 500));
        kill(pid, SIGKILL);
        int stato = 0;
        waitpid(pid, &stato, 0);
        if (WIFEXITED(stato)) break;  // it ended before the kill: nothing more to interrupt
        ++uccisi;
        std::size_t tornate = 0;
        for (std::size_t i = 0; i < record.cestino.size(); ++i) {
            const auto& voce = record.cestino[i];
            const std::string qui = prova::impronta(voce.percorso);
            const std::string la = prova::impronta(voce.nelCestino);
            const std::string& atteso = impronte[voce.percorso];
            const bool tornata = qui == atteso && la == "-";
            const bool rimasta = qui == "-" && (la == atteso || i + 1 == record.cestino.size());
            EXPECT_TRUE(tornata || rimasta) << "after " << attesa << ": " << voce.percorso;
            tornate += tornata;
        }
        parziali += tornate > 0 && tornate < record.cestino.size();
    }
    posix_spawn_file_actions_destroy(&azioni);
    EXPECT_GT(uccisi, 3);
    EXPECT_GT(parziali, 0);  // some kills landed half-way through the items
    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 0) << r.esito.dump(2);
    auto dopo = fotografia(casa, {"Documents", ".Trash"});
    // What a kill can leave is a hidden partial copy beside the big item, never in its place.
    std::erase_if(dopo, [](const auto& v) {
        return v.first.starts_with("Library/Application Support/.ripristino-");
    });
    EXPECT_EQ(dopo, prima);
}

// Names that are not UTF-8, and names with a line feed: the record keeps their bytes, so they
// come back, and the restore's log writes them visibly, so that no name starts a line.
TEST(RipristinoNomi, ByteEsattiERegistroSenzaRigheFalse) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa", vuota = c / "vuota";
    fs::create_directories(vuota);
    auto voci = creaCasa(casa);
    const fs::path strano = casa / "Library" / "Caches" / "nome \xff\xfe";
    const fs::path falso = casa / "Library" / "Caches" / "a\nRipristinato: /falso";
    prova::scriviFile(strano / "dentro \x80", "x");
    prova::scriviFile(falso, "y");
    voci.push_back({"Strano", Gruppo::resti, strano});
    voci.push_back({"Falso", Gruppo::resti, falso});
    const auto prima = fotografia(casa, {"Documents", ".Trash"});
    disinstalla(casa, voci);
    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 0) << r.esito.dump(2);
    EXPECT_EQ(fotografia(casa, {"Documents", ".Trash"}), prima);
    ASSERT_TRUE(r.esito.contains("registro"));
    const std::string registro = prova::leggiFile(r.esito["registro"].get<std::string>());
    EXPECT_EQ(registro.find("\nRipristinato: /falso"), std::string::npos) << registro;
    EXPECT_NE(registro.find("a\\nRipristinato: /falso"), std::string::npos) << registro;
}

// A new file under the Trash entry's name, given the recorded device, inode, size and time
// (what a freed inode number and a touch give), is not the item: its birth time tells.
TEST_F(RipristinoProva, UnFileNuovoNelCestinoNonPassa) {
    auto letto = *uninstall::leggiRecord(record);
    auto& voce = letto.cestino[3];  // the leftover, a plain file
    ASSERT_EQ(voce.identita.tipo, "file");
    ASSERT_TRUE(voce.identita.nascita) << "no birth time on this file system";
    fs::remove(voce.nelCestino);
    prova::scriviFile(voce.nelCestino, "falso");  // as long as "prefs"
    const struct timespec tempi[2] = {
        {0, UTIME_OMIT},
        {voce.identita.modificato / 1000000000, voce.identita.modificato % 1000000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, voce.nelCestino.c_str(), tempi, AT_SYMLINK_NOFOLLOW), 0);
    struct stat dati {};
    ASSERT_EQ(lstat(voce.nelCestino.c_str(), &dati), 0);
    voce.identita.dispositivo = dati.st_dev;
    voce.identita.inode = dati.st_ino;
    fs::remove(record);
    ASSERT_TRUE(uninstall::scriviRecord(letto, record));

    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 1);
    EXPECT_FALSE(fs::exists(voci[3].percorso));
    EXPECT_EQ(prova::leggiFile(voce.nelCestino), "falso");
    EXPECT_NE(r.esito["nonRipristinati"].dump().find("qualcos'altro"), std::string::npos);
}

// A run killed between a move and the record of its end: the record states the move before
// it, so the restore looks for the item in the Trash, by its identity, and puts it back; an
// item found nowhere is said, never passed over.
TEST_F(RipristinoProva, UnoSpostamentoSenzaFineSiCerca) {
    auto letto = *uninstall::leggiRecord(record);
    ASSERT_EQ(letto.intenti.size(), voci.size());
    const fs::path app = letto.cestino[0].nelCestino;
    letto.cestino.erase(letto.cestino.begin() + 3);  // the leftover: moved, end unrecorded
    letto.cestino.erase(letto.cestino.begin());      // the app: moved, then emptied from the Trash
    fs::remove_all(app);
    fs::remove(record);
    ASSERT_TRUE(uninstall::scriviRecord(letto, record));

    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 1) << r.esito.dump(2);
    EXPECT_EQ(prova::leggiFile(voci[3].percorso), "prefs");
    EXPECT_TRUE(fs::exists(voci[1].percorso));
    ASSERT_EQ(r.esito["nonRipristinati"].size(), 1u) << r.esito.dump(2);
    EXPECT_NE(r.esito["nonRipristinati"][0].get<std::string>().find(
                  "si e' fermata mentre lo spostava nel Cestino"),
              std::string::npos);
    EXPECT_EQ(r.esito["ripristinati"].size(), 3u);
}

// Forged intents: one with the identity of a file the user put in the Trash under a name of
// its own, one naming a file of the user's that never moved. The first takes nothing out of
// the Trash; the second is not called restored, and the log lists it apart.
TEST_F(RipristinoProva, UnIntentoPrendeSoloLaSuaVoce) {
    const fs::path mio = casa / ".Trash" / "mio.txt", resta = casa / "Desktop" / "resta.txt";
    prova::scriviFile(mio, "mio");
    prova::scriviFile(resta, "resta");
    auto letto = *uninstall::leggiRecord(record);
    const auto intento = [&](const fs::path& posto, const fs::path& chi) {
        const records::Elemento e{
            "file:" + posto.string(), Gruppo::resti, "Tavelo", "", chi.string(), 1, true};
        auto i = *uninstall::intentoPer(e);
        i.percorso = posto.string();
        return i;
    };
    letto.intenti.push_back(intento(casa / "Desktop" / "fuori.txt", mio));
    letto.intenti.push_back(intento(resta, resta));
    fs::remove(record);
    ASSERT_TRUE(uninstall::scriviRecord(letto, record));

    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 1) << r.esito.dump(2);
    EXPECT_EQ(prova::leggiFile(mio), "mio");
    EXPECT_FALSE(fs::exists(casa / "Desktop" / "fuori.txt"));
    EXPECT_EQ(prova::leggiFile(resta), "resta");
    EXPECT_EQ(r.esito["ripristinati"].size(), voci.size()) << r.esito.dump(2);
    EXPECT_EQ(r.esito["ripristinati"].dump().find("resta.txt"), std::string::npos);
    ASSERT_EQ(r.esito["nonRipristinati"].size(), 1u) << r.esito.dump(2);
    EXPECT_NE(r.esito["nonRipristinati"][0].get<std::string>().find("fuori.txt — la "
                                                                    "disinstallazione si e' "
                                                                    "fermata"),
              std::string::npos);
    ASSERT_TRUE(r.esito.contains("registro"));
    EXPECT_NE(prova::leggiFile(r.esito["registro"].get<std::string>())
                  .find("Mai spostati (erano gia' al loro posto):\n  • Tavelo — " + resta.string() +
                        "\n"),
              std::string::npos);
}

// A move the record names twice (its line repeated) is one item: put back and listed once.
TEST_F(RipristinoProva, UnaVoceDueVolteNelRecordSiContaUnaVolta) {
    auto letto = *uninstall::leggiRecord(record);
    letto.cestino.push_back(letto.cestino[3]);
    fs::remove(record);
    ASSERT_TRUE(uninstall::scriviRecord(letto, record));
    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 0) << r.esito.dump(2);
    EXPECT_EQ(r.esito["ripristinati"].size(), voci.size()) << r.esito.dump(2);
    EXPECT_EQ(fotografia(casa, {"Documents", ".Trash"}), prima);
}

// The temporary files a killed run leaves in Documents, of the logs and of the record, are
// removed by the next run; anything else under like names is left: another name, a folder, a
// link, a file of another owner, of another mode or with a second link.
TEST_F(RipristinoProva, ITemporaneiLasciatiSiTolgono) {
    const fs::path documenti = casa / "Documents";
    enum class Forma { file, cartella, collegamento, altroUtente, fissoDoppio };
    const struct {
        const char* nome;
        Forma forma;
        fs::perms modo;
        bool tolto;
    } casi[] = {
        {".disinstallazione-ABC123", Forma::file, fs::perms(0644), true},
        {".record-ripristino-0123456789abcdef", Forma::file, fs::perms(0600), true},
        {".disinstallazione-mio", Forma::file, fs::perms(0644), false},
        {".ripristino-0123456789abcdef", Forma::file, fs::perms(0600), false},
        {".record-ripristino-fedcba9876543210", Forma::cartella, fs::perms(0700), false},
        {".disinstallazione-DEF456", Forma::collegamento, fs::perms(0644), false},
        {".disinstallazione-C0FFEE", Forma::file, fs::perms(0600), false},
        {".record-ripristino-00000000deadbeef", Forma::altroUtente, fs::perms(0600), false},
        {".disinstallazione-BEEF00", Forma::fissoDoppio, fs::perms(0644), false},
    };
    for (const auto& caso : casi) {
        const fs::path file = documenti / caso.nome;
        switch (caso.forma) {
            case Forma::cartella:
                fs::create_directories(file);
                break;
            case Forma::collegamento:
                prova::scriviFile(casa / "mio", "x");
                fs::create_symlink(casa / "mio", file);
                break;
            default:
                prova::scriviFile(file, "x");
                fs::permissions(file, caso.modo);
        }
        if (caso.forma == Forma::altroUtente) {
            ASSERT_EQ(chown(file.c_str(), 4321, 4321), 0);
        }
        if (caso.forma == Forma::fissoDoppio) fs::create_hard_link(file, casa / "secondo");
    }
    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 0) << r.esito.dump(2);
    for (const auto& caso : casi)
        EXPECT_NE(fs::exists(fs::symlink_status(documenti / caso.nome)), caso.tolto) << caso.nome;
}

// An item whose folders are gone too comes back with them made again; one that cannot come
// back (its Trash entry gone, no copy of it) leaves no empty folders behind.
TEST_F(RipristinoProva, LeCartelleMancantiSoloPerQuelloCheTorna) {
    auto letto = *uninstall::leggiRecord(record);
    letto.cestino[3].percorso = (casa / "a" / "b" / "c" / "resto.plist").string();
    letto.cestino[0].percorso = (casa / "x" / "y" / "Tavelo.app").string();
    fs::remove(letto.cestino[3].nelCestino);
    letto.intenti.clear();
    fs::remove(record);
    ASSERT_TRUE(uninstall::scriviRecord(letto, record));
    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 1) << r.esito.dump(2);
    EXPECT_FALSE(fs::exists(casa / "a"));
    EXPECT_TRUE(fs::exists(casa / "x" / "y" / "Tavelo.app" / "Contents" / "Info.plist"));
}

// The home named through a link is the home, for the restore as for the uninstallation.
TEST(RipristinoCasaCollegata, SiRipristina) {
    prova::CartellaTemporanea c;
    const fs::path vera = c / "vera", casa = c / "collegata", vuota = c / "vuota";
    fs::create_directories(vuota);
    auto voci = creaCasa(vera);
    fs::create_directory_symlink(vera, casa);
    for (auto& v : voci) v.percorso = casa / v.percorso.lexically_relative(vera);
    const auto prima = fotografia(vera, {"Documents", ".Trash"});
    disinstalla(casa, voci);
    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 0) << r.esito.dump(2);
    EXPECT_EQ(fotografia(vera, {"Documents", ".Trash"}), prima);
}

// A Library that is a link the user made inside the home: the restore reaches the items'
// folders as the uninstallation did, and puts everything back.
TEST(RipristinoLibreriaCollegata, SiRipristina) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa", vuota = c / "vuota";
    fs::create_directories(vuota);
    const auto voci = creaCasa(casa);
    fs::create_directories(casa / "Dischi");
    fs::rename(casa / "Library", casa / "Dischi" / "Library");
    fs::create_directory_symlink("Dischi/Library", casa / "Library");
    const auto prima = fotografia(casa, {"Documents", ".Trash"});
    disinstalla(casa, voci);
    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 0) << r.esito.dump(2);
    EXPECT_EQ(fotografia(casa, {"Documents", ".Trash"}), prima);
}

// A log that could not be written is said, and the restore is then not whole.
TEST_F(RipristinoProva, RegistroNonScrittoSiDice) {
    const fs::path fuori = c / "fuori";
    fs::create_directories(fuori);
    fs::rename(casa / "Documents", c / "documenti");
    fs::create_directory_symlink(fuori, casa / "Documents");
    const auto r = ripristina(variabili(casa, vuota),
                              {"--ripristina", (c / "documenti" / record.filename()).string()});
    EXPECT_EQ(r.codice, 1) << r.esito.dump(2);
    EXPECT_TRUE(fs::is_empty(fuori));
    EXPECT_FALSE(r.esito.contains("registro"));
    EXPECT_NE(r.esito["nonRipristinati"].dump().find("Il registro del ripristino non e' stato"),
              std::string::npos)
        << r.esito.dump(2);
}

// Documents a link out of the test home: the record found through it is not the home's, so
// nothing is put back and nothing outside is written; the outcome says why.
TEST_F(RipristinoProva, UnRecordFuoriDallaCasaNonSiSegue) {
    const fs::path fuori = c / "documenti";
    fs::rename(casa / "Documents", fuori);
    fs::create_directory_symlink(fuori, casa / "Documents");
    const auto fuoriPrima = fotografia(fuori);
    const auto r = ripristina(variabili(casa, vuota));
    EXPECT_EQ(r.codice, 1) << r.esito.dump(2);
    EXPECT_EQ(r.esito["ripristinati"], json::array()) << r.esito.dump(2);
    EXPECT_NE(r.esito["nonRipristinati"].dump().find(
                  "passa per un collegamento o un altro volume, fuori dalla casa di prova"),
              std::string::npos)
        << r.esito.dump(2);
    EXPECT_EQ(nelCestino(casa), voci.size());
    EXPECT_EQ(fotografia(fuori), fuoriPrima);
}

// A restore of the program running on its own, its standard output read once it ends.
struct CorsaRipristino {
    pid_t pid = 0;
    int uscita = -1;

    // Its wait status and everything it printed.
    std::pair<int, std::string> finisci() {
        std::string testo;
        char blocco[4096];
        for (ssize_t n; (n = read(uscita, blocco, sizeof blocco)) > 0;)
            testo.append(blocco, static_cast<std::size_t>(n));
        close(uscita);
        int stato = 0;
        waitpid(pid, &stato, 0);
        return {stato, testo};
    }
};

CorsaRipristino avviaRipristino(
    const std::map<std::string, std::optional<std::string>>& variabili) {
    std::vector<std::string> ambiente;
    for (char** e = environ; *e; ++e) ambiente.emplace_back(*e);
    for (const auto& [nome, valore] : variabili) ambiente.push_back(nome + "=" + *valore);
    std::vector<char*> envp;
    for (auto& e : ambiente) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string eseguibile = ESEGUIBILE, opzione = "--ripristina";
    char* argv[] = {eseguibile.data(), opzione.data(), nullptr};
    int uscita[2];
    if (pipe(uscita) != 0) return {};
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_adddup2(&azioni, uscita[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&azioni, uscita[0]);
    CorsaRipristino corsa{0, uscita[0]};
    if (posix_spawn(&corsa.pid, eseguibile.c_str(), &azioni, nullptr, argv, envp.data()) != 0)
        corsa.pid = 0;
    posix_spawn_file_actions_destroy(&azioni);
    close(uscita[1]);
    return corsa;
}

// Whether the hidden copy a restore builds beside an item's place appeared in `cartella`
// (looked for a bounded number of times).
bool aspettaCopiaNascosta(const fs::path& cartella) {
    for (int giro = 0; giro < 200000; ++giro) {
        std::error_code errore;
        for (fs::directory_iterator d(cartella, errore), fine; !errore && d != fine;
             d.increment(errore))
            if (d->path().filename().string().starts_with(".ripristino-")) return true;
    }
    return false;
}

// A stop asked while a big item comes back from the copy: the restore ends at the next item
// with its outcome and its log, and a run after a kill removes the half-made copy it left.
TEST(RipristinoFermato, ConEsitoERegistroEUnaNuovaCorsaTogliIlLasciato) {
    for (const int segnale : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(segnale);
        prova::CartellaTemporanea c;
        const fs::path casa = c / "casa", vuota = c / "vuota";
        fs::create_directories(vuota);
        const fs::path sopra = casa / "Library" / "Application Support";
        prova::riempi(sopra / "grande", 3000, 100);
        std::vector<Voce> voci{{"Grande", Gruppo::dati, sopra / "grande"}};
        for (auto& v : creaCasa(casa)) voci.push_back(v);
        const auto prima = fotografia(casa, {"Documents", ".Trash"});
        const fs::path fileRecord = disinstalla(casa, voci);
        fs::remove_all(uninstall::leggiRecord(fileRecord)->cestino.front().nelCestino);

        auto corsa = avviaRipristino(variabili(casa, vuota));
        // The signal once the hidden copy beside the item's place is there.
        ASSERT_TRUE(aspettaCopiaNascosta(sopra));
        kill(corsa.pid, segnale);
        const auto [stato, testo] = corsa.finisci();
        if (segnale == SIGTERM) {
            ASSERT_TRUE(WIFEXITED(stato));
            EXPECT_EQ(WEXITSTATUS(stato), 128 + SIGTERM);
            const json esito = json::parse(testo, nullptr, false);
            EXPECT_NE(esito.dump().find("Ripristino interrotto"), std::string::npos) << testo;
            // The item whose copy was coming back is said stopped, not failed.
            EXPECT_NE(esito["nonRipristinati"].dump().find(
                          "il ripristino e' stato interrotto mentre lo rimettevo dalla copia"),
                      std::string::npos)
                << testo;
            EXPECT_EQ(esito.dump().find("non si e' potuta rimettere intera"), std::string::npos)
                << testo;
            ASSERT_TRUE(esito.contains("registro")) << testo;
            EXPECT_NE(prova::leggiFile(esito["registro"].get<std::string>())
                          .find("Ripristino interrotto"),
                      std::string::npos);
        }
        const auto r = ripristina(variabili(casa, vuota));
        EXPECT_EQ(r.codice, 0) << r.esito.dump(2);
        EXPECT_EQ(fotografia(casa, {"Documents", ".Trash"}), prima);
    }
}

// SIGTERM delivered as the restore writes its log, after its last item (strace makes the
// log's fsync raise it): nothing was left undone, so the exit code, the outcome and the log
// all say the restore is whole.
TEST_F(RipristinoProva, UnSegnaleDopoLUltimaVoceNonLasciaNulla) {
    if (prova::esegui("/usr/bin/strace", {"-qq", "-o", "/dev/null", "true"}, {}).codice != 0)
        GTEST_SKIP() << "no strace here";
    auto ambiente = variabili(casa, vuota);
    // The leak checker cannot run under a tracer: under the address sanitizer it would end
    // the traced program at its exit.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ambiente["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
    const auto r = prova::esegui("/usr/bin/strace",
                                 {"-qq", "-f", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                  "inject=fsync:signal=SIGTERM:when=1", ESEGUIBILE, "--ripristina"},
                                 ambiente);
    EXPECT_EQ(r.codice, 0) << r.uscita << r.errori;
    const json esito = json::parse(r.uscita, nullptr, false);
    EXPECT_EQ(esito["ripristinati"].size(), voci.size()) << r.uscita;
    EXPECT_EQ(esito["nonRipristinati"], json::array()) << r.uscita;
    EXPECT_EQ(fotografia(casa, {"Documents", ".Trash"}), prima);
}

// The item's folder moved out of the home while its copy comes back (the run frozen at the
// moment its hidden copy appears): nothing is left in the moved folder, and the item is not
// called back.
TEST(RipristinoCartellaSpostata, NienteFuoriDallaCasa) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa", vuota = c / "vuota", fuori = c / "fuori";
    fs::create_directories(vuota);
    const fs::path sopra = casa / "Library" / "Containers";
    prova::riempi(sopra / "com.kelvart.tavelo", 3000, 100);
    const std::vector<Voce> voci{{"Dati", Gruppo::dati, sopra / "com.kelvart.tavelo"}};
    const fs::path fileRecord = disinstalla(casa, voci);
    fs::remove_all(uninstall::leggiRecord(fileRecord)->cestino.front().nelCestino);

    auto corsa = avviaRipristino(variabili(casa, vuota));
    const bool vista = aspettaCopiaNascosta(sopra);
    kill(corsa.pid, SIGSTOP);
    ASSERT_TRUE(vista);
    fs::rename(sopra, fuori);
    kill(corsa.pid, SIGCONT);
    const auto [stato, testo] = corsa.finisci();
    ASSERT_TRUE(WIFEXITED(stato));
    EXPECT_EQ(WEXITSTATUS(stato), 1) << testo;
    const json esito = json::parse(testo, nullptr, false);
    EXPECT_EQ(esito["ripristinati"], json::array()) << testo;
    EXPECT_NE(esito["nonRipristinati"].dump().find("e' stata spostata"), std::string::npos)
        << testo;
    EXPECT_TRUE(fs::is_empty(fuori)) << testo;
}

// Something not of a restore's making at the hidden name a data item's copy comes back
// under (a folder of the user's, even one holding the restore's own mark beside its files; a
// bind mount of a folder outside the home on the same file system): it is left as it is and
// said, and the item stays unrestored.
TEST(RipristinoCopiaNascosta, QuelloCheNonESuoResta) {
    struct Caso {
        const char* nome;
        bool montato;
        bool segnata;
    };
    for (const Caso caso :
         {Caso{"cartella dell'utente", false, false},
          Caso{"cartella dell'utente con il segno", false, true}, Caso{"montaggio", true, false}}) {
        SCOPED_TRACE(caso.nome);
        prova::CartellaTemporanea c;
        const fs::path casa = c / "casa", vuota = c / "vuota", fuori = c / "fuori";
        fs::create_directories(vuota);
        prova::riempi(fuori, 5, 3);
        const auto fuoriPrima = fotografia(fuori);
        const fs::path sopra = casa / "Library" / "Containers";
        prova::riempi(sopra / "com.kelvart.tavelo", 10, 10);
        const std::vector<Voce> voci{{"Dati", Gruppo::dati, sopra / "com.kelvart.tavelo"}};
        const fs::path fileRecord = disinstalla(casa, voci);
        fs::remove_all(uninstall::leggiRecord(fileRecord)->cestino.front().nelCestino);
        const fs::path nascosta = sopra / uninstall::nomeCopiaNascosta(voci[0].percorso.string());
        const auto esito = prova::inIsolamento([&]() -> std::string {
            if (caso.montato) {
                fs::create_directories(nascosta);
                if (mount(fuori.c_str(), nascosta.c_str(), nullptr, MS_BIND, nullptr) != 0)
                    return "no bind mount";
            } else {
                prova::scriviFile(nascosta / "lavoro.txt", "mio");
                if (caso.segnata)
                    prova::scriviFile(nascosta / ".segno-ripristino",
                                      "Copia provvisoria del ripristino di Tavelo per " +
                                          voci[0].percorso.string());
            }
            const auto r = ripristina(variabili(casa, vuota));
            std::string errori;
            if (r.codice != 1) errori += "codice " + std::to_string(r.codice) + "; ";
            if (r.esito["ripristinati"] != json::array()) errori += "ripristinato; ";
            if (r.esito["nonRipristinati"].dump().find(
                    nascosta.string() + ", c'e' qualcosa che non e' di un "
                                        "ripristino: non l'ho toccato") == std::string::npos)
                errori += "non detto: " + r.esito.dump() + "; ";
            if (caso.montato) {
                if (fotografia(fuori) != fuoriPrima) errori += "fuori toccato; ";
                umount(nascosta.c_str());
            } else if (!fs::exists(nascosta / "lavoro.txt")) {
                errori += "cartella dell'utente tolta; ";
            }
            return errori;
        });
        if (!esito) GTEST_SKIP() << "no mount namespace";
        EXPECT_EQ(*esito, "");
        EXPECT_EQ(fotografia(fuori), fuoriPrima);
        EXPECT_FALSE(fs::exists(voci[0].percorso));
    }
}

// In a test home, a folder an item goes back into replaced by a bind mount of a folder outside
// the home: nothing is put there, and the outcome says why; the other items come back.
TEST(RipristinoProvaNonEsce, SuUnMontaggioDaFuori) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa", vuota = c / "vuota", fuori = c / "fuori";
    fs::create_directories(vuota);
    prova::riempi(fuori, 5, 3);
    const auto fuoriPrima = fotografia(fuori);
    const auto voci = creaCasa(casa);
    disinstalla(casa, voci);
    const fs::path contenitori = casa / "Library" / "Containers";
    fs::rename(contenitori, c / "contenitori spostati");
    fs::create_directories(contenitori);
    const auto esito = prova::inIsolamento([&]() -> std::string {
        if (mount(fuori.c_str(), contenitori.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "no bind mount";
        const auto r = ripristina(variabili(casa, vuota));
        std::string errori;
        if (fotografia(fuori) != fuoriPrima) errori += "fuori toccato; ";
        umount(contenitori.c_str());
        if (r.codice != 1) errori += "codice " + std::to_string(r.codice) + "; ";
        if (r.esito["ripristinati"].size() != 3) errori += "ripristinati; ";
        if (r.esito["nonRipristinati"] !=
            json::array({"Dati di Tavelo: " + voci[1].percorso.string() +
                         " — la cartella che lo conteneva e' su un volume montato da fuori "
                         "della casa di prova: e' rimasto nel Cestino"}))
            errori += r.esito.dump();
        return errori;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace";
    EXPECT_EQ(*esito, "");
    EXPECT_EQ(fotografia(fuori), fuoriPrima);
    EXPECT_FALSE(postoNelCestino(casa, voci[1].percorso.filename().string()).empty());
}

}  // namespace
