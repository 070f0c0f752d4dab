// Links the user made on the way to the items: followed once, at the open of each item's
// folder, and only the entry the check saw is moved. Outside test mode in namespaces of its
// own (the client apps of other tests are never asked to quit, the volume is seen by no one
// else); in a test home with the whole program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/posto.h"
#include "support/file.h"
#include "support/formati.h"
#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/isolato.h"
#include "tests/comune/processo.h"
#include "uninstall/disinstallazione.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using records::Elemento;
using records::Gruppo;

Elemento file(Gruppo gruppo, const fs::path& percorso, std::string titolo) {
    return {"file:" + percorso.string(), gruppo, std::move(titolo), "", percorso.string(),
            support::peso(percorso),     true};
}

bool ha(const std::vector<std::string>& righe, const std::string& riga) {
    return std::find(righe.begin(), righe.end(), riga) != righe.end();
}

std::string tutte(const std::vector<std::string>& righe) {
    std::string testo;
    for (const auto& r : righe) testo += "[" + r + "] ";
    return testo;
}

// A normal run on `casa` of the items, with the identities the check records for them taken
// now; `prima` runs between the check and the uninstall.
struct Corsa {
    records::Esito esito;
    std::vector<std::string> registro;
};
Corsa disinstalla(const fs::path& casa, const fs::path& dati, const std::vector<Elemento>& elementi,
                  const std::function<void()>& prima = {}) {
    setenv("HOME", casa.c_str(), 1);
    setenv("XDG_DATA_HOME", dati.c_str(), 1);
    const base::Ambiente ambiente{casa, {casa / "Applications"}, base::Casa::reale};
    uninstall::Visto visto;
    records::Rapporto rapporto;
    records::Scelte scelte{{}, false, true};
    for (const auto& e : elementi) {
        if (const auto vista =
                piattaforma::identitaVista(*e.percorso, casa, piattaforma::Collegamenti::seguiti))
            visto.identita.insert_or_assign(*e.percorso, *vista);
        rapporto.elementi.push_back(e);
        scelte.elementi.push_back(e.id);
    }
    if (prima) prima();
    support::Strumenti strumenti;
    strumenti.defaults = (dati / "manca").string();
    strumenti.profiles = (dati / "manca").string();
    strumenti.docker = {(dati / "manca").string()};
    uninstall::Disinstallazione d(ambiente, rapporto, visto, scelte, strumenti);
    auto esito = d.esegui([](const std::string&, std::optional<double>) {});
    return {std::move(esito), d.registro()};
}

// `~/Library` is a link to a Library on another volume, as a user may make it: every item
// below it goes to the Trash and nothing asks for Full Disk Access.
TEST(Collegamenti, UnaLibreriaCheEUnLinkNonBloccaLaDisinstallazione) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa", volume = c / "volume";
    const auto esito = prova::inIsolamento([&]() -> std::string {
        fs::create_directories(casa);
        fs::create_directories(volume);
        if (!prova::montaTmpfs(volume.string())) return "no tmpfs";
        const fs::path libreria = volume / "Library";
        prova::riempi(libreria / "Containers/com.kelvart.tavelo/Data", 20, 5);
        prova::scriviFile(libreria / "Caches/com.kelvart.tavelo/Cache.db", "cache");
        fs::create_directory_symlink(libreria, casa / "Library");
        const fs::path contenitore = casa / "Library/Containers/com.kelvart.tavelo";
        const fs::path cache = casa / "Library/Caches/com.kelvart.tavelo";
        const auto corsa = disinstalla(casa, c / "dati",
                                       {file(Gruppo::dati, contenitore, "Dati locali di Tavelo"),
                                        file(Gruppo::resti, cache, "Resti di Tavelo (Caches)")});

        std::ostringstream errori;
        for (const auto& [percorso, titolo] : {std::pair{contenitore, "Dati locali di Tavelo"},
                                               std::pair{cache, "Resti di Tavelo (Caches)"}}) {
            if (fs::exists(fs::symlink_status(percorso))) errori << "still there: " << percorso;
            if (!ha(corsa.esito.tolti, std::string(titolo) + " — " + percorso.filename().string()))
                errori << "not among the removed: " << percorso << "; ";
            if (!ha(corsa.registro, "Nel Cestino: " + percorso.string()))
                errori << "no log line for " << percorso << "; ";
        }
        // The volume's own Trash holds both, whole.
        const fs::path cestino = volume / (".Trash-" + std::to_string(getuid())) / "files";
        if (support::contenuto(cestino).size() != 2) errori << "Trash: " << cestino << "; ";
        for (const auto& riga : corsa.esito.nonTolti)
            if (riga.find("Tavelo") != std::string::npos && riga.find("—") != std::string::npos)
                errori << "left: " << riga << "; ";
        for (const auto& riga : corsa.esito.daFareAMano)
            if (riga.find("Accesso completo al disco") != std::string::npos)
                errori << "asks for Full Disk Access; ";
        for (const auto& riga : corsa.registro)
            if (riga.starts_with("Restano i contenitori")) errori << riga << "; ";
        return errori.str() + (errori.str().empty() ? "" : tutte(corsa.registro));
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    if (*esito == "no tmpfs") GTEST_SKIP() << *esito;
    EXPECT_EQ(*esito, "");
}

// Between the check and the uninstall an item is replaced by another entry of the same name,
// or the link on the way is turned to another Library holding the same names: the entry at
// the place is not the one seen, so it stays, and the outcome says why.
TEST(Collegamenti, UnaVoceCambiataDopoIlControlloRestaEDettoPerche) {
    enum class Cambio { sostituita, linkAltrove, linkCircolare };
    for (const auto cambio : {Cambio::sostituita, Cambio::linkAltrove, Cambio::linkCircolare}) {
        prova::CartellaTemporanea c;
        const fs::path casa = c / "casa";
        const fs::path vera = c / "vera" / "Library", altra = c / "altra" / "Library";
        prova::scriviFile(vera / "Caches/com.kelvart.tavelo/Cache.db", "vista");
        prova::scriviFile(altra / "Caches/com.kelvart.tavelo/Cache.db", "di un altro");
        fs::create_directories(casa);
        fs::create_directory_symlink(vera, casa / "Library");
        const fs::path cache = casa / "Library/Caches/com.kelvart.tavelo";
        const auto altraPrima = prova::albero(c / "altra");
        const std::string motivo =
            cambio == Cambio::linkCircolare
                ? " — il percorso non si puo' seguire (un collegamento che torna su se stesso o "
                  "una cartella che non si apre): lasciato com'e'"
                : " — non e' piu' quello visto nel controllo (al suo posto c'e' altro): lasciato "
                  "com'e'";
        const auto esito = prova::inIsolamento([&]() -> std::string {
            const auto corsa =
                disinstalla(casa, c / "dati", {file(Gruppo::resti, cache, "Resti di Tavelo")}, [&] {
                    if (cambio == Cambio::sostituita) {
                        fs::remove_all(cache);
                        prova::scriviFile(cache / "Cache.db", "nuova");
                    } else {
                        fs::remove(casa / "Library");
                        fs::create_directory_symlink(
                            cambio == Cambio::linkAltrove ? altra : casa / "Library",
                            casa / "Library");
                    }
                });
            std::string errori;
            if (!corsa.esito.tolti.empty()) errori += "removed: " + tutte(corsa.esito.tolti);
            if (!ha(corsa.esito.nonTolti, "Resti di Tavelo: " + cache.string() + motivo))
                errori += "outcome: " + tutte(corsa.esito.nonTolti);
            if (!ha(corsa.registro, "NON spostato: " + cache.string() + motivo))
                errori += "log: " + tutte(corsa.registro);
            return errori;
        });
        if (!esito) GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(*esito, "");
        if (cambio == Cambio::sostituita) {
            EXPECT_EQ(prova::leggiFile(cache / "Cache.db"), "nuova");
        }
        EXPECT_EQ(prova::albero(c / "altra"), altraPrima);
        EXPECT_FALSE(fs::exists(c / "dati" / "Trash" / "files" / "com.kelvart.tavelo"));
    }
}

// A test home whose Library is a link to a folder inside the same home: the whole program
// moves every item, and the safety copy is whole under its dated name. A Library that leads
// out of the home is still never followed.
TEST(Collegamenti, InProvaUnaLibreriaCheRestaInCasaSiSegue) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa";
    prova::riempi(casa / "Dischi/Library/Containers/com.kelvart.tavelo/Data", 20, 5);
    prova::scriviFile(casa / "Dischi/Library/Caches/com.kelvart.tavelo/Cache.db", "cache");
    fs::create_directory_symlink(casa / "Dischi/Library", casa / "Library");
    const auto prima = prova::albero(casa / "Dischi/Library/Containers/com.kelvart.tavelo");

    const std::map<std::string, std::optional<std::string>> ambiente{
        {"TAVELO_DISINSTALLA_CASA", casa.string()}, {"TAVELO_DISINSTALLA_CHIAVI_PROVA", {}}};
    const auto r = prova::esegui(ESEGUIBILE, {"--esegui-prova"}, ambiente);
    ASSERT_EQ(r.codice, 0) << r.errori;
    const json esito = json::parse(r.uscita);
    for (const auto& riga : esito["nonTolti"]) {
        EXPECT_EQ(riga.get<std::string>().find("fuori dalla casa di prova"), std::string::npos)
            << riga;
        EXPECT_EQ(riga.get<std::string>().find("copia"), std::string::npos) << riga;
    }
    EXPECT_TRUE(ha(esito["tolti"].get<std::vector<std::string>>(),
                   "Dati locali di Tavelo — com.kelvart.tavelo"))
        << esito.dump(2);
    EXPECT_FALSE(fs::exists(casa / "Library/Containers/com.kelvart.tavelo"));
    EXPECT_FALSE(fs::exists(casa / "Library/Caches/com.kelvart.tavelo"));
    const fs::path copia = esito["copia"].get<std::string>();
    EXPECT_EQ(copia.filename(),
              "Tavelo - copia prima della disinstallazione " + support::dataPerNomi())
        << "unless the minute just changed";
    EXPECT_EQ(prova::albero(copia / "com.kelvart.tavelo"), prima);

    // The same Library out of the home: nothing of it is moved or copied.
    const fs::path fuori = c / "fuori", altraCasa = c / "altra-casa";
    prova::scriviFile(fuori / "Library/Caches/com.kelvart.tavelo/Cache.db", "fuori");
    fs::create_directories(altraCasa);
    fs::create_directory_symlink(fuori / "Library", altraCasa / "Library");
    const auto fuoriPrima = prova::albero(fuori);
    const auto altra = prova::esegui(
        ESEGUIBILE, {"--esegui-prova"},
        {{"TAVELO_DISINSTALLA_CASA", altraCasa.string()}, {"TAVELO_DISINSTALLA_CHIAVI_PROVA", {}}});
    ASSERT_EQ(altra.codice, 0) << altra.errori;
    EXPECT_EQ(prova::albero(fuori), fuoriPrima);
    EXPECT_FALSE(fs::exists(altraCasa / ".Trash") && !fs::is_empty(altraCasa / ".Trash"));
}

}  // namespace
