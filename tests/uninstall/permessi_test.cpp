// What a user without rights meets: files in the data that cannot be read, a Documents
// folder that cannot be written. Run as an unprivileged user, since root may read anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "records/esito.h"
#include "records/json.h"
#include "support/file.h"
#include "support/formati.h"
#include "tests/comune/cartella.h"
#include "tests/comune/isolato.h"
#include "uninstall/disinstallazione.h"

namespace {
namespace fs = std::filesystem;
constexpr unsigned nessuno = 65534;

struct Fixture {
    prova::CartellaTemporanea c;
    fs::path casa = c / "casa";
    fs::path contenitore = casa / "Library" / "Containers" / "com.kelvart.tavelo";

    Fixture() {
        chmod(c.percorso().c_str(), 0755);
        prova::riempi(contenitore / "Data", 20, 5);
        prova::scriviFile(contenitore / "Data" / "segreto", "non leggibile");
        fs::create_directories(casa / "Documents");
        for (const auto& voce : fs::recursive_directory_iterator(casa))
            std::ignore = lchown(voce.path().c_str(), nessuno, nessuno);
        std::ignore = lchown(casa.c_str(), nessuno, nessuno);
        chmod((contenitore / "Data" / "segreto").c_str(), 0);
    }

    nlohmann::json esegui() {
        const auto testo = prova::comeUtente(nessuno, [&] {
            records::Rapporto rapporto;
            rapporto.elementi = {{"file:" + contenitore.string(), records::Gruppo::dati,
                                  "Dati locali di Tavelo", "", contenitore.string(),
                                  support::peso(contenitore), true}};
            const base::Ambiente ambiente{casa, {}, base::Casa::prova};
            uninstall::Disinstallazione d(ambiente, rapporto, uninstall::Visto{},
                                          {{rapporto.elementi[0].id}, true, true});
            nlohmann::json esito = d.esegui([](const std::string&, std::optional<double>) {});
            return records::testoCompatto(esito);
        });
        return nlohmann::json::parse(testo, nullptr, false);
    }
};

TEST(Permessi, UnFileIllegibileMancaDallaCopiaMaVaNelCestino) {
    Fixture f;
    const auto esito = f.esegui();
    ASSERT_TRUE(esito.is_object()) << esito;
    EXPECT_EQ(esito["nonTolti"],
              nlohmann::json::array({"Nella copia di sicurezza mancano 1 file che non si "
                                     "potevano leggere."}));
    EXPECT_EQ(esito["tolti"],
              nlohmann::json::array({"Dati locali di Tavelo — com.kelvart.tavelo"}));
    EXPECT_FALSE(fs::exists(f.contenitore));
    const auto registro = prova::leggiFile(esito["registro"].get<std::string>());
    EXPECT_NE(registro.find(", file non copiati: 1\n"), std::string::npos) << registro;
    const fs::path copia = esito["copia"].get<std::string>();
    EXPECT_FALSE(fs::exists(copia / "com.kelvart.tavelo" / "Data" / "segreto"));
    // A copy that ran to its end takes its dated name; the lines above say what it lacks.
    EXPECT_EQ(copia.filename(),
              "Tavelo - copia prima della disinstallazione " + support::dataPerNomi())
        << "unless the minute just changed";
}

// An item folder its owner may not enter or change cannot be renamed into the Trash: it
// stays, and the outcome says why.
TEST(Permessi, UnaVoceChiusaRestaEDettoPerche) {
    Fixture f;
    chmod(f.contenitore.c_str(), 0);
    const auto esito = f.esegui();
    chmod(f.contenitore.c_str(), 0755);
    ASSERT_TRUE(esito.is_object()) << esito;
    EXPECT_TRUE(fs::exists(f.contenitore / "Data" / "segreto"));
    EXPECT_EQ(esito["tolti"], nlohmann::json::array());
    const std::string riga = "Dati locali di Tavelo: " + f.contenitore.string() +
                             " — il sistema non permette di spostarlo (mancano i permessi su di "
                             "lui o sulla sua cartella): lasciato com'e'";
    EXPECT_NE(std::find(esito["nonTolti"].begin(), esito["nonTolti"].end(), riga),
              esito["nonTolti"].end())
        << esito["nonTolti"].dump();
}

TEST(Permessi, DocumentiInSolaLettura) {
    Fixture f;
    chmod((f.casa / "Documents").c_str(), 0555);
    const auto esito = f.esegui();
    ASSERT_TRUE(esito.is_object()) << esito;
    EXPECT_EQ(esito["nonTolti"],
              nlohmann::json::array({"Copia di sicurezza non creata: permesso negato",
                                     "Il record per il ripristino non è stato scritto in " +
                                         (f.casa / "Documents").string() +
                                         ": permesso negato. Da qui in poi nulla è stato "
                                         "spostato nel Cestino: quello che non è tra i tolti è "
                                         "rimasto al suo posto.",
                                     "Il registro della disinstallazione non è stato scritto in " +
                                         (f.casa / "Documents").string() + ": permesso negato."}));
    EXPECT_FALSE(esito.contains("copia"));
    EXPECT_FALSE(esito.contains("registro"));
    // Without a record the data would not come back: they stay.
    EXPECT_EQ(esito["tolti"], nlohmann::json::array());
    EXPECT_TRUE(fs::exists(f.contenitore));
    EXPECT_TRUE(fs::is_empty(f.casa / "Documents"));
    // Left for want of the record, not for a permission the user could grant.
    EXPECT_EQ(esito["daFareAMano"].dump().find("Accesso completo al disco"), std::string::npos)
        << esito["daFareAMano"];
}

}  // namespace

// Containers that the user cannot look into may still hold the data: the keychain items
// stay, and the advice to grant full disk access is given.
TEST(Permessi, ContenitoriCheNonSiPossonoGuardareContanoComeRimasti) {
    Fixture f;
    const fs::path contenitori = f.contenitore.parent_path();
    chmod(contenitori.c_str(), 0);
    const auto testo = prova::comeUtente(nessuno, [&] {
        records::Rapporto rapporto;
        rapporto.elementi = {{"file:" + f.contenitore.string(), records::Gruppo::dati,
                              "Dati locali di Tavelo", "", f.contenitore.string(), 0, true}};
        const base::Ambiente ambiente{f.casa, {}, base::Casa::prova};
        uninstall::Disinstallazione d(ambiente, rapporto, uninstall::Visto{},
                                      {{rapporto.elementi[0].id, "portachiavi"}, false, true});
        nlohmann::json esito = d.esegui([](const std::string&, std::optional<double>) {});
        return records::testoCompatto(esito);
    });
    chmod(contenitori.c_str(), 0755);
    const auto esito = nlohmann::json::parse(testo, nullptr, false);
    ASSERT_TRUE(esito.is_object()) << testo;
    EXPECT_TRUE(fs::exists(f.contenitore / "Data" / "segreto"));
    const auto nonTolti = esito["nonTolti"].dump();
    EXPECT_NE(nonTolti.find("Le voci di Tavelo nel Portachiavi sono state lasciate"),
              std::string::npos)
        << nonTolti;
    EXPECT_NE(esito["daFareAMano"].dump().find("Accesso completo al disco"), std::string::npos)
        << esito["daFareAMano"];
}
