/*
 * Checks the texts shown for sizes and dates, and the rule that decides which names belong to the
 * product. The tables pin exact results at the borders where a small change would tip the answer.
 * The ownership rule takes a second argument, the running program's own identifier, and the same
 * name can change its answer with it.
 */
#include <gtest/gtest.h>

#include <regex>

#include "base/costanti.h"
#include "support/formati.h"
#include "support/tavelo.h"

namespace support {
namespace {

// Units step by 1000, with a decimal comma and no trailing zeros. Rounding can push a value into
// the next unit: 999,499 stays "999 kB", while 999,600 would round to 1000 kB and so reads "1 MB".
// The largest 64-bit value, about 9.22 * 10^18, needs the EB unit.
TEST(FormattaByte, UnitaDecimaliAllItaliana) {
    struct Caso {
        std::int64_t byte;
        const char* testo;
    } casi[] = {{0, "0 byte"},
                {1, "1 byte"},
                {999, "999 byte"},
                {1000, "1 kB"},
                {12'345, "12 kB"},
                {999'499, "999 kB"},
                {999'600, "1 MB"},
                {1'200'000, "1,2 MB"},
                {3'450'000'000, "3,45 GB"},
                {2'000'000'000'000, "2 TB"},
                {std::numeric_limits<std::int64_t>::max(), "9,22 EB"}};
    for (const auto& c : casi) EXPECT_EQ(formattaByte(c.byte), c.testo) << c.byte;
}

// The value depends on the clock, so only its shape is checked; regex_match must cover the whole
// text, so nothing may precede or follow it.
TEST(DataPerNomi, AnnoMeseGiornoOreEMinutiSenzaDuePunti) {
    const std::string data = dataPerNomi();
    EXPECT_TRUE(std::regex_match(data, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}\.\d{2})"))) << data;
}

// Matching is case-sensitive and ends at a dot: "com.kelvart.tavelo.server" belongs,
// "com.kelvart.taveloextra" does not.
TEST(AppartieneAdTavelo, NomiDelProdottoESoloQuelli) {
    struct Caso {
        const char* nome;
        bool atteso;
    } casi[] = {
        {"com.kelvart.tavelo", true},
        {"com.kelvart.tavelo.plist", true},
        {"com.kelvart.tavelo.savedState", true},
        {"com.kelvart.tavelo.binarycookies", true},
        {"com.kelvart.tavelo.savedState.plist", true},
        {"com.example.taveloApp", true},
        {"com.example.taveloApp.plist", true},
        {"group.com.kelvart.tavelo.shared", true},
        {"ABCDE12345.com.kelvart.tavelo", true},
        {"com.kelvart.tavelo.demo.savedState", true},
        {"com.kelvart.tavelo.server", true},
        {"com.kelvart.tavelo.disinstalla", false},
        {"com.kelvart.tavelo.disinstalla.plist", false},
        {"com.kelvart.tavelo.disinstalla.aiuto", false},
        {"com.kelvart.taveloextra", false},
        {"com.kelvart.Tavelo", false},
        {"Tavelo", false},
        {"Tavelo Server", false},
        {"", false},
        {".plist", false},
    };
    for (const auto& c : casi)
        EXPECT_EQ(appartieneAdTavelo(c.nome, base::identificativoFuoriBundle), c.atteso) << c.nome;
}

// The program's own names are the ones of the identifier it is given, and only those.
TEST(AppartieneAdTavelo, IlProprioIdentificativoEQuelloDato) {
    // The exclusion also ends at a dot: with "com.kelvart.tavelo.demo" as own identifier,
    // "demo.aiuto" is left out but "demox" still belongs to the product.
    struct Caso {
        const char* nome;
        const char* proprio;
        bool atteso;
    } casi[] = {
        {"com.kelvart.tavelo.demo.savedState", "com.kelvart.tavelo.demo", false},
        {"com.kelvart.tavelo.demo.aiuto", "com.kelvart.tavelo.demo", false},
        {"com.kelvart.tavelo.disinstalla", "com.kelvart.tavelo.demo", true},
        {"com.kelvart.tavelo.demox", "com.kelvart.tavelo.demo", true},
        {".com.kelvart.tavelo", "", true},
        {"com.kelvart.tavelo.disinstalla", "", true},
    };
    for (const auto& c : casi)
        EXPECT_EQ(appartieneAdTavelo(c.nome, c.proprio), c.atteso) << c.nome << " / " << c.proprio;
}

}  // namespace
}  // namespace support
