// A fifo, a device or a folder where the check expects a file (a queue database or a link to
// it, the test key file, an app's Info.plist): the whole program reports at once, the odd
// entry unread, and never waits on it. The run is bounded from outside, so that a program
// that would wait forever ends as a failure instead of stopping the suite.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tests/comune/cartella.h"
#include "tests/comune/info_plist.h"
#include "tests/comune/processo.h"

namespace {
namespace fs = std::filesystem;

enum class Dove { database, fileChiavi, infoPlist };

struct Caso {
    std::string nome;
    Dove dove;
    std::string bersaglio;  // "fifo", "cartella" or a path such as /dev/zero
};

TEST(FileNonRegolari, IlControlloNonLiAspettaMai) {
    const Caso casi[] = {
        {"database collegato a una fifo", Dove::database, "fifo"},
        {"database collegato a /dev/zero", Dove::database, "/dev/zero"},
        {"database collegato a una cartella", Dove::database, "cartella"},
        {"file di chiavi fifo", Dove::fileChiavi, "fifo"},
        {"file di chiavi /dev/zero", Dove::fileChiavi, "/dev/zero"},
        {"Info.plist collegato a una fifo", Dove::infoPlist, "fifo"},
        {"Info.plist collegato a /dev/zero", Dove::infoPlist, "/dev/zero"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        prova::CartellaTemporanea cartella;
        const fs::path casa = cartella / "casa";
        const fs::path documenti = casa / "Library/Containers/com.kelvart.tavelo/Data/Documents";
        prova::scriviInfoPlist(casa / "Applications/Tavelo.app",
                               {{"CFBundleIdentifier", "com.kelvart.tavelo"}});
        // The odd entry, under a long name so that a link to it takes a block of its own.
        fs::path strano = cartella / "un-nome-lungo-abbastanza-da-non-stare-dentro-il-collegamento";
        if (caso.bersaglio == "fifo")
            ASSERT_EQ(mkfifo(strano.c_str(), 0600), 0);
        else if (caso.bersaglio == "cartella")
            prova::scriviFile(strano / "dentro", "x");
        else
            strano = caso.bersaglio;

        std::map<std::string, std::optional<std::string>> ambiente = {
            {"TAVELO_DISINSTALLA_CASA", casa.string()},
            {"TAVELO_DISINSTALLA_CHIAVI_PROVA", std::nullopt}};
        fs::create_directories(documenti);
        prova::scriviFile(documenti / "valmoreto_local_altro.sqlite", std::string(4096, 'x'));
        switch (caso.dove) {
            case Dove::database:
                fs::create_symlink(strano, documenti / "valmoreto_local.sqlite");
                break;
            case Dove::fileChiavi:
                ambiente["TAVELO_DISINSTALLA_CHIAVI_PROVA"] = strano.string();
                break;
            case Dove::infoPlist:
                prova::scriviFile(casa / "Applications/Altra.app/Contents/x", "");
                fs::create_symlink(strano, casa / "Applications/Altra.app/Contents/Info.plist");
                break;
        }
        const auto risultato =
            prova::esegui("/usr/bin/timeout", {"60", ESEGUIBILE, "--controlla"}, ambiente);
        ASSERT_EQ(risultato.codice, 0) << "124: it waited\n" << risultato.errori;
        const auto rapporto = nlohmann::json::parse(risultato.uscita, nullptr, false);
        ASSERT_TRUE(rapporto.is_object()) << risultato.uscita;
        for (const auto& coda : rapporto.value("code", nlohmann::json::array()))
            EXPECT_FALSE(coda.value("letto", true)) << coda.dump();
    }
}

}  // namespace
