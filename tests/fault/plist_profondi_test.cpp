// A foreign app whose Info.plist is nested hundreds of thousands of levels deep, beside the
// client app: the whole program reports and uninstalls as usual, the deep list unread.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/comune/cartella.h"
#include "tests/comune/info_plist.h"
#include "tests/comune/processo.h"
#include "tests/platform/plist_profondi.h"

namespace {

// Three lists in two modes make six runs of the real program, since a stack overflow would kill
// the process that reads the list.
TEST(PlistProfondi, IlProgrammaControllaEDisinstallaComeSempre) {
    const std::pair<const char*, std::string> liste[] = {
        {"XML di array", prova::xmlProfondo(200000)},
        {"XML di dizionari", prova::xmlProfondo(200000, true)},
        {"binario", prova::binarioProfondo(200000)},
    };
    for (const auto& [nome, lista] : liste) {
        for (const char* modo : {"--controlla", "--esegui-prova"}) {
            // The trace names the list and the mode in any failure message, because all six runs
            // share the same checks.
            SCOPED_TRACE(std::string(nome) + " " + modo);
            // Each run gets a home of its own, so neither mode sees what the other left behind.
            prova::CartellaTemporanea casa;
            prova::scriviFile(casa / "Applications/Straniera.app/Contents/Info.plist", lista);
            // The client app has an ordinary list, which shows that the search still works beside
            // the deep one.
            prova::scriviInfoPlist(casa / "Applications/Tavelo.app",
                                   {{"CFBundleIdentifier", "com.kelvart.tavelo"}});
            const auto risultato = prova::esegui(
                ESEGUIBILE, {modo}, {{"TAVELO_DISINSTALLA_CASA", casa.percorso().string()}});
            ASSERT_EQ(risultato.codice, 0) << risultato.errori;
            const auto json = nlohmann::json::parse(risultato.uscita, nullptr, false);
            ASSERT_FALSE(json.is_discarded()) << risultato.uscita;
            // Searching the whole output as text covers every field, whichever of the two modes
            // wrote it.
            const std::string testo = json.dump();
            EXPECT_NE(testo.find("Tavelo.app"), std::string::npos) << "the client app is there";
            EXPECT_EQ(testo.find("Straniera"), std::string::npos) << "the deep list is unread";
        }
    }
}

}  // namespace
