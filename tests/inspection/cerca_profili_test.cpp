/*
 * Checks how the output of the `profiles` tool becomes profile items. Each test decides what
 * stands at the tool's path, a shell script or nothing, then runs a check and reads the items of
 * the profile group. The script also leaves its arguments in a file, which shows both how it was
 * called and whether it ran at all. A real home is needed for the tool to be launched; in a test
 * home it must stay untouched.
 */
#include <gtest/gtest.h>

#include "tests/comune/cartella.h"
#include "tests/inspection/casa_finta.h"

namespace inspection {
namespace {
namespace fs = std::filesystem;
using records::Gruppo;
using Testi = std::vector<std::string>;

// The profile identifiers a check found, in its order: the detail of each profile item.
Testi profiliTrovati(const records::Rapporto& rapporto) {
    Testi identificativi;
    for (const auto& e : prova::delGruppo(rapporto, Gruppo::profili))
        identificativi.push_back(e.dettaglio);
    return identificativi;
}

class CercaProfili : public ::testing::Test {
  protected:
    prova::CartellaTemporanea cartella;
    fs::path casa = cartella / "casa";
    fs::path attrezzi = cartella / "attrezzi";
    // Holds paths inside `attrezzi`, where nothing exists yet. Writing a script named "profiles"
    // there is what makes the tool present.
    support::Strumenti strumenti = prova::strumentiAssenti(attrezzi);

    // A profile tool that notes its arguments, prints `uscita` and ends with `codice`.
    void creaProfiles(const std::string& uscita, int codice) {
        // The output goes through a file that the script prints with `cat`, so tabs, carriage
        // returns and quotes need no shell escaping.
        prova::scriviFile(attrezzi / "uscita-profiles", uscita);
        prova::scriviScript(attrezzi / "profiles",
                            "printf '%s\\n' \"$@\" > \"$0.argomenti\"\ncat '" +
                                (attrezzi / "uscita-profiles").string() + "'\nexit " +
                                std::to_string(codice) + "\n");
    }
};

// Whatever the tool printed is read, whatever its exit code; each identifier makes one item.
TEST_F(CercaProfili, DallUscitaDelloStrumentoAgliElementi) {
    // The lines mix upper case, a carriage return, a tab, trailing spaces, a foreign identifier
    // and a repeated one. The last names Tavelo but has no "profileIdentifier:", so it gives no
    // item.
    creaProfiles(
        "There are 4 configuration profiles installed\n"
        "_computerlevel[1] attribute: profileIdentifier: IT.Tavelo.Contatti\r\n"
        "_computerlevel[2] attribute: profileIdentifier: com.altro.vpn\n"
        "\n"
        "anna[1] attribute: profileIdentifier:\tcom.kelvart.tavelo.thunderbird  \n"
        "anna[2] attribute: profileIdentifier: it.tavelo.Thunderbird\n"
        "anna[3] attribute: profileIdentifier: com.kelvart.tavelo.thunderbird\n"
        "attribute: name: Tavelo it.tavelo.nascosto\n",
        1);
    Controllo controllo({casa, {casa / "Applications"}, base::Casa::reale}, LeggiPortachiavi::no,
                        strumenti);
    const auto rapporto = prova::controlla(controllo);

    // The tab and the spaces around an identifier are gone, but the carriage return stays; letter
    // case is kept and the duplicate is not merged.
    const Testi attesi{"IT.Tavelo.Contatti\r", "com.kelvart.tavelo.thunderbird",
                       "it.tavelo.Thunderbird", "com.kelvart.tavelo.thunderbird"};
    EXPECT_EQ(profiliTrovati(rapporto), attesi);
    EXPECT_EQ(prova::leggiFile(attrezzi / "profiles.argomenti"), "list\n");

    const auto profili = prova::delGruppo(rapporto, Gruppo::profili);
    // Guards the indexing in the loop and in the title checks after it.
    ASSERT_EQ(profili.size(), attesi.size());
    for (std::size_t i = 0; i < attesi.size(); ++i) {
        EXPECT_EQ(profili[i].id, "profilo:" + attesi[i]);
        EXPECT_EQ(profili[i].dettaglio, attesi[i]);
    }
    EXPECT_EQ(profili[1].titolo, "Profilo Thunderbird di Tavelo");
    // "it.tavelo.Thunderbird" gets the other title, so containing that word in some form is not
    // enough for the Thunderbird one.
    EXPECT_EQ(profili[2].titolo, "Profilo Contatti e Calendario di Tavelo");
}

TEST_F(CercaProfili, StrumentoMutoMancanteOInterrotto) {
    // No script has been written at this point, so this is the case of the missing tool.
    Controllo senza({casa, {casa / "Applications"}, base::Casa::reale}, LeggiPortachiavi::no,
                    strumenti);
    EXPECT_TRUE(profiliTrovati(prova::controlla(senza)).empty());

    // One tool prints nothing, one prints a line and then kills itself, one floods the reader with
    // 3000000 characters without a line break. Only the second leaves an identifier, which must
    // survive the abrupt end.
    for (const char* corpo :
         {"exit 0\n", "printf 'profileIdentifier: it.tavelo.a\\n'\nkill -9 $$\n",
          "head -c 3000000 /dev/zero | tr '\\0' 'x'\nexit 0\n"}) {
        prova::scriviScript(attrezzi / "profiles", corpo);
        Controllo controllo({casa, {casa / "Applications"}, base::Casa::reale},
                            LeggiPortachiavi::no, strumenti);
        const auto trovati = profiliTrovati(prova::controlla(controllo));
        if (std::string(corpo).starts_with("printf"))
            EXPECT_EQ(trovati, Testi{"it.tavelo.a"}) << corpo;
        else
            EXPECT_TRUE(trovati.empty()) << corpo;
    }
}

TEST_F(CercaProfili, InProvaLoStrumentoNonVieneLanciato) {
    // Good output and exit code 0, so only the test home can explain an empty result.
    creaProfiles("profileIdentifier: it.tavelo.a\n", 0);
    Controllo controllo({casa, {casa / "Applications"}, base::Casa::prova}, LeggiPortachiavi::no,
                        strumenti);
    const auto rapporto = prova::controlla(controllo);
    EXPECT_TRUE(prova::delGruppo(rapporto, Gruppo::profili).empty());
    // Writing this file is the first thing the script does, so its absence shows that the script
    // did not run.
    EXPECT_FALSE(fs::exists(attrezzi / "profiles.argomenti"));
}

}  // namespace
}  // namespace inspection
