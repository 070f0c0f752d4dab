// An uninstall run by a user who may not read every file of the chosen data: nothing is lost,
// the copy says what it lacks and holds only whole files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/comune/cartella.h"
#include "tests/comune/processo.h"
#include "tests/fault/originali.h"

namespace prova {
namespace {
namespace fs = std::filesystem;

TEST(SenzaPermessi, GliIlleggibiliRestanoInteriELaCopiaLiConta) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    CartellaTemporanea tmp;
    fs::permissions(tmp.percorso(), fs::perms::all, fs::perm_options::add);
    const fs::path casa = tmp / "casa";
    casaDemo(casa);
    const fs::path dati = casa / "Library/Containers/com.kelvart.tavelo/Data";
    scriviFile(dati / "privato/segreto.txt", "non si legge");
    scriviFile(dati / "chiuso.txt", "nemmeno questo");
    scriviFile(dati / "senza-accesso/dentro.txt", "la cartella non si attraversa");
    scriviFile(dati / "leggibile.txt", "questo sì");
    const auto scelti = sceltiDaRapporto(casa);  // as root, before the rights are taken away
    ASSERT_EQ(esegui("/bin/chown", {"-R", "65534:65534", casa.string()}).codice, 0);
    fs::permissions(dati / "privato", fs::perms::none);
    fs::permissions(dati / "chiuso.txt", fs::perms::none);
    fs::permissions(dati / "senza-accesso", fs::perms::owner_read | fs::perms::owner_write);

    const auto risultato =
        esegui("/usr/bin/setpriv",
               {"--reuid=65534", "--regid=65534", "--clear-groups", ESEGUIBILE, "--esegui-prova"},
               {{"TAVELO_DISINSTALLA_CASA", casa.string()}, {"HOME", casa.string()}});
    ASSERT_EQ(risultato.codice, 0) << risultato.errori;
    EXPECT_EQ(risultato.errori, "");
    const auto esito = nlohmann::json::parse(risultato.uscita, nullptr, false);
    ASSERT_FALSE(esito.is_discarded()) << risultato.uscita;
    // The folder that cannot be listed counts too, with the file that cannot be read and the
    // one in the folder that cannot be entered.
    bool mancanti = false;
    for (const auto& riga : esito["nonTolti"])
        mancanti |= riga.get<std::string>() ==
                    "Nella copia di sicurezza mancano 3 file che non si potevano leggere.";
    EXPECT_TRUE(mancanti) << esito.dump(2);
    ASSERT_TRUE(esito.contains("registro"));
    EXPECT_NE(leggiFile(esito["registro"].get<std::string>()).find(", file non copiati: 3\n"),
              std::string::npos);

    for (const auto& guasto : verificaOriginali(casa, scelti)) ADD_FAILURE() << guasto;
    ASSERT_TRUE(esito.contains("copia"));
    const fs::path copia = esito["copia"].get<std::string>();
    for (const auto& diversa : copieDiverse(casa, copia, scelti))
        ADD_FAILURE() << "in the copy but not as the original: " << diversa;
    EXPECT_TRUE(fs::exists(copia / "com.kelvart.tavelo/Data/leggibile.txt"));
    // The copy ran to its end: it takes its dated name, unreadable files or not.
    EXPECT_FALSE(copia.filename().string().ends_with(" (incompleta)")) << copia;
}

}  // namespace
}  // namespace prova
