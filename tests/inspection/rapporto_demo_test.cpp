// The program as a user runs it on the demo home: both queue databases read, the encrypted one
// through the client app's own library and the test key file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/comune/cartella.h"
#include "tests/comune/processo.h"

namespace {

TEST(RapportoDemo, MostraIlDatabaseSempliceEQuelloCifrato) {
    prova::CartellaTemporanea cartella;
    const auto casa = cartella / "casa";
    ASSERT_EQ(
        prova::esegui("/bin/bash", {SORGENTI "/demo/crea-casa-prova.sh", casa.string()}).codice, 0);
    const auto r =
        prova::esegui(ESEGUIBILE, {"--controlla"},
                      {{"TAVELO_DISINSTALLA_CASA", casa.string()},
                       {"TAVELO_DISINSTALLA_CHIAVI_PROVA", (casa / "chiavi-prova.json").string()}});
    ASSERT_EQ(r.codice, 0) << r.errori;
    EXPECT_NE(r.errori.find("Leggo il database locale 1 di 2…\nLeggo il database locale 2 di 2…\n"),
              std::string::npos);
    const auto code = nlohmann::json::parse(r.uscita)["code"];
    ASSERT_EQ(code.size(), 2u);
    const auto semplice =
        code[0]["file"].get<std::string>().ends_with("/valmoreto_local.sqlite") ? code[0] : code[1];
    const auto cifrato =
        code[0]["file"].get<std::string>().ends_with("_cifrato.sqlite") ? code[0] : code[1];
    EXPECT_TRUE(semplice["letto"]);
    EXPECT_EQ(semplice["modificheCrm"], 3);
    EXPECT_EQ(semplice["postaDaInviare"], 2);
    EXPECT_EQ(semplice["operazioniPosta"], 1);
    EXPECT_FALSE(semplice.contains("codiceRecupero"));
    EXPECT_TRUE(cifrato["letto"]);
    EXPECT_EQ(cifrato["modificheCrm"], 2);
    EXPECT_EQ(cifrato["postaDaInviare"], 1);
    EXPECT_EQ(cifrato["codiceRecupero"], "3F9A-0C7E-5B1D-4A2F-8E6C-0B9D-7A5F-3E1C");
    EXPECT_FALSE(cifrato.contains("spiegazione"));
    // The key itself never appears, on either stream.
    EXPECT_EQ(r.uscita.find("3f9a0c7e5b1d4a2f8e6c0b9d7a5f3e1c"), std::string::npos);
    EXPECT_EQ(r.errori.find("3f9a0c7e5b1d4a2f8e6c0b9d7a5f3e1c"), std::string::npos);
}

}  // namespace
