#include <gtest/gtest.h>

#include "platform/plist.h"
#include "support/lancia.h"
#include "tests/comune/cartella.h"

namespace piattaforma {
namespace {

const char* const xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>com.kelvart.tavelo</string>
  <key>CFBundleVersion</key><integer>45</integer>
  <key>CFBundleShortVersionString</key><string>2.4.1</string>
  <key>Annidato</key><dict><key>a</key><string>b</string></dict>
</dict></plist>)";

TEST(Plist, LeggeITestiDiUnDizionarioXmlEBinario) {
    prova::CartellaTemporanea tmp;
    prova::scriviFile(tmp / "Info.plist", xml);
    ASSERT_EQ(support::lancia("/usr/bin/plistutil",
                              {"-i", (tmp / "Info.plist").string(), "-o", (tmp / "bin.plist").string(),
                               "-f", "bin"})
                  .codice,
              0);
    for (const char* nome : {"Info.plist", "bin.plist"}) {
        const auto testi = testiPlist(tmp / nome);
        ASSERT_TRUE(testi) << nome;
        EXPECT_EQ(testi->at("CFBundleIdentifier"), "com.kelvart.tavelo");
        EXPECT_EQ(testi->at("CFBundleShortVersionString"), "2.4.1");
        EXPECT_FALSE(testi->contains("CFBundleVersion")) << "an integer is not text";
        EXPECT_FALSE(testi->contains("Annidato"));
    }
}

TEST(Plist, CioCheNonEUnDizionarioNonDaValori) {
    const std::string casi[] = {
        "",
        "spazzatura \xff\xfe",
        R"(<?xml version="1.0"?><plist version="1.0"><array><string>x</string></array></plist>)",
        R"(<?xml version="1.0"?><plist version="1.0"><string>x</string></plist>)",
        "bplist00",
        std::string(xml).substr(0, 120),
    };
    for (const auto& c : casi) EXPECT_FALSE(testiPlist(std::string_view(c))) << c;

    prova::CartellaTemporanea tmp;
    EXPECT_FALSE(testiPlist(tmp / "manca.plist"));
    EXPECT_FALSE(testiPlist(tmp.percorso()));
}

}  // namespace
}  // namespace piattaforma
