// Property lists whose texts or keys hold a zero byte: libplist aborts when it hands such a
// text out, and an Info.plist is outside input (found by fuzzing).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/plist.h"
#include "tests/comune/cartella.h"
#include "tests/comune/processo.h"

namespace {

std::string byte(std::initializer_list<unsigned char> valori) {
    return std::string(valori.begin(), valori.end());
}

// {"CFBundleIdentifier": "è\0x"}, the text written as UTF-16 as binary lists do.
const std::string testoConZero =
    byte({0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x5f, 0x10, 0x12, 0x43,
          0x46, 0x42, 0x75, 0x6e, 0x64, 0x6c, 0x65, 0x49, 0x64, 0x65, 0x6e, 0x74, 0x69, 0x66, 0x69,
          0x65, 0x72, 0x63, 0x00, 0xe8, 0x00, 0x00, 0x00, 0x78, 0x08, 0x0b, 0x20, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x27});

// {"CFBundleIdentifier": "ok", "è\0x": "v"}.
const std::string chiaveConZero =
    byte({0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd2, 0x01, 0x02, 0x03, 0x04, 0x5f,
          0x10, 0x12, 0x43, 0x46, 0x42, 0x75, 0x6e, 0x64, 0x6c, 0x65, 0x49, 0x64, 0x65, 0x6e,
          0x74, 0x69, 0x66, 0x69, 0x65, 0x72, 0x63, 0x00, 0xe8, 0x00, 0x00, 0x00, 0x78, 0x52,
          0x6f, 0x6b, 0x51, 0x76, 0x08, 0x0d, 0x22, 0x29, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2e});

const std::string sostituto = "\xEF\xBF\xBD";

TEST(PlistConZeri, IlTestoSiLeggeConIlCarattereSostitutivo) {
    const auto testi = piattaforma::testiPlist(std::string_view(testoConZero));
    ASSERT_TRUE(testi);
    EXPECT_EQ(testi->at("CFBundleIdentifier"), "\xC3\xA8" + sostituto + "x");
}

TEST(PlistConZeri, LaChiaveSiLeggeConIlCarattereSostitutivo) {
    const auto testi = piattaforma::testiPlist(std::string_view(chiaveConZero));
    ASSERT_TRUE(testi);
    EXPECT_EQ(testi->at("CFBundleIdentifier"), "ok");
    EXPECT_EQ(testi->at("\xC3\xA8" + sostituto + "x"), "v");
}

TEST(PlistConZeri, UnoXmlConUnByteZeroNelTesto) {
    const std::string xml = std::string(
                                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                "<key>CFBundleIdentifier</key><string>it.tavelo") +
                            '\0' + "x</string></dict></plist>";
    const auto testi = piattaforma::testiPlist(std::string_view(xml));
    ASSERT_TRUE(testi);
    // libplist keeps what follows the zero byte only in part; what counts is no abort.
    EXPECT_TRUE(testi->at("CFBundleIdentifier").starts_with("it.tavelo" + sostituto));
}

// The whole program on a test home whose app carries such an Info.plist: a report, no abort.
TEST(PlistConZeri, IlRapportoSiStampaConUnAppCosi) {
    for (const std::string* plist : {&testoConZero, &chiaveConZero}) {
        prova::CartellaTemporanea casa;
        prova::scriviFile(casa / "Applications/Tavelo.app/Contents/Info.plist", *plist);
        const auto risultato = prova::esegui(
            ESEGUIBILE, {"--controlla"}, {{"TAVELO_DISINSTALLA_CASA", casa.percorso().string()}});
        EXPECT_EQ(risultato.codice, 0) << risultato.errori;
        EXPECT_FALSE(nlohmann::json::parse(risultato.uscita, nullptr, false).is_discarded());
    }
}

}  // namespace
