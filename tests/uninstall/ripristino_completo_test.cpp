// The demo home uninstalled by the built program with `--esegui-prova`, then put back with
// `--ripristina` from the record that run wrote: the tree comes back as it was, from the
// Trash, or from the safety copy once the Trash has been emptied.
#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/processo.h"
#include "uninstall/ripristino.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

class RipristinoCompleto : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(prova::esegui("/bin/bash", {SORGENTI "/demo/crea-casa-prova.sh", casa_.string()})
                      .codice,
                  0);
        fs::create_directories(vuota_);
        prima_ = prova::fotografia(casa_);
    }

    // As scripts/demo.sh runs it: the test home, its key file, a HOME of its own.
    std::map<std::string, std::optional<std::string>> variabili() const {
        std::optional<std::string> chiavi;
        if (fs::exists(casa_ / "chiavi-prova.json"))
            chiavi = (casa_ / "chiavi-prova.json").string();
        return {{"TAVELO_DISINSTALLA_CASA", casa_.string()},
                {"HOME", vuota_.string()},
                {"XDG_DATA_HOME", (vuota_ / "dati").string()},
                {"XDG_CONFIG_HOME", (vuota_ / "config").string()},
                {"TAVELO_DISINSTALLA_CHIAVI_PROVA", chiavi}};
    }

    // The program run with `argomento`; its exit code and its outcome.
    std::pair<int, json> esegui(const std::string& argomento) {
        const auto r = prova::esegui(ESEGUIBILE, {argomento}, variabili());
        return {r.codice, json::parse(r.uscita, nullptr, false)};
    }

    // The home now, without what the runs add: the Trash, and in Documents the logs, the
    // record and the safety copy (Documents itself when it was not there before).
    std::map<std::string, std::string> oraSenzaAggiunte() const {
        auto ora = prova::fotografia(casa_, {".Trash"});
        for (auto voce = ora.begin(); voce != ora.end();) {
            const fs::path p(voce->first);
            const std::string nome =
                p.begin() != p.end() && *p.begin() == "Documents" && std::next(p.begin()) != p.end()
                    ? std::next(p.begin())->string()
                    : std::string();
            const bool aggiunta =
                nome.starts_with("Disinstallazione Tavelo ") ||
                nome.starts_with("Ripristino Tavelo ") ||
                nome.starts_with("Tavelo - copia prima della disinstallazione ") ||
                (voce->first == "Documents" && !prima_.contains("Documents"));
            voce = aggiunta ? ora.erase(voce) : std::next(voce);
        }
        return ora;
    }

    prova::CartellaTemporanea lavoro_;
    fs::path casa_ = lavoro_ / "casa";
    fs::path vuota_ = lavoro_ / "vuota";
    std::map<std::string, std::string> prima_;
};

TEST_F(RipristinoCompleto, DalCestinoLaCasaTornaIdentica) {
    const auto [codice, esito] = esegui("--esegui-prova");
    ASSERT_EQ(codice, 0);
    ASSERT_TRUE(esito.contains("record") && esito.contains("registro")) << esito.dump();
    EXPECT_EQ(uninstall::fileRecordPer(esito["registro"].get<std::string>()),
              fs::path(esito["record"].get<std::string>()));
    ASSERT_NE(oraSenzaAggiunte(), prima_) << "the uninstallation moved nothing";

    const auto [codiceR, ripristino] = esegui("--ripristina");
    EXPECT_EQ(codiceR, 0) << ripristino.dump();
    EXPECT_EQ(ripristino["record"], esito["record"]);
    EXPECT_TRUE(ripristino["nonRipristinati"].empty()) << ripristino.dump();
    EXPECT_EQ(oraSenzaAggiunte(), prima_);
    EXPECT_TRUE(fs::is_empty(casa_ / ".Trash"));
}

TEST_F(RipristinoCompleto, ColCestinoSvuotatoIDatiTornanoDallaCopia) {
    const auto [codice, esito] = esegui("--esegui-prova");
    ASSERT_EQ(codice, 0);
    ASSERT_TRUE(esito.contains("record")) << esito.dump();
    const auto record = uninstall::leggiRecord(esito["record"].get<std::string>());
    ASSERT_TRUE(record && record->copia);
    for (const auto& voce : fs::directory_iterator(casa_ / ".Trash")) fs::remove_all(voce);

    const auto [codiceR, ripristino] = esegui("--ripristina");
    EXPECT_EQ(codiceR, 1) << "apps and leftovers are not in the copy";
    // Each data item whole in place; every other item reported as not back, and absent.
    std::set<std::string> dati, altri;
    for (const auto& v : record->cestino)
        (v.gruppo == records::Gruppo::dati ? dati : altri)
            .insert(fs::path(v.percorso).lexically_relative(casa_).string());
    ASSERT_FALSE(dati.empty());
    ASSERT_FALSE(altri.empty());
    std::string nonTornati;
    for (const auto& riga : ripristino["nonRipristinati"]) nonTornati += riga.get<std::string>();
    for (const auto& a : altri)
        EXPECT_NE(nonTornati.find((casa_ / a).string()), std::string::npos) << a;
    const auto sotto = [](const std::string& voce, const std::set<std::string>& elementi) {
        for (const auto& e : elementi)
            if (voce == e || voce.starts_with(e + "/")) return true;
        return false;
    };
    auto ora = oraSenzaAggiunte();
    auto atteso = prima_;
    std::erase_if(atteso, [&](const auto& voce) { return sotto(voce.first, altri); });
    EXPECT_EQ(ora, atteso);
    for (const auto& d : dati) EXPECT_TRUE(ora.contains(d)) << d;
}

// Records of earlier runs killed before their log, at this minute and the next: the run's
// record and log take a name of their own, paired, and leave those records as they were.
TEST_F(RipristinoCompleto, IlRecordNonSiAccoppiaAQuelloDiUnAltraCorsa) {
    std::vector<fs::path> altrui;
    for (const std::time_t quando : {std::time(nullptr), std::time(nullptr) + 60}) {
        std::tm ora{};
        localtime_r(&quando, &ora);
        char data[32];
        std::strftime(data, sizeof data, "%Y-%m-%d %H.%M", &ora);
        altrui.push_back(casa_ / "Documents" /
                         ("Disinstallazione Tavelo " + std::string(data) + ".json"));
        prova::scriviFile(altrui.back(), "di un'altra corsa");
    }
    const auto [codice, esito] = esegui("--esegui-prova");
    ASSERT_EQ(codice, 0);
    ASSERT_TRUE(esito.contains("record") && esito.contains("registro")) << esito.dump();
    const fs::path record = esito["record"].get<std::string>();
    EXPECT_EQ(uninstall::fileRecordPer(esito["registro"].get<std::string>()), record);
    for (const auto& a : altrui) {
        EXPECT_NE(record, a);
        EXPECT_EQ(prova::leggiFile(a), "di un'altra corsa") << a;
    }
    const auto letto = uninstall::leggiRecord(record);
    ASSERT_TRUE(letto);
    EXPECT_EQ(letto->registro, esito["registro"].get<std::string>());
    EXPECT_FALSE(letto->cestino.empty());
}

}  // namespace
