/*
 * Checks how the version text and the identifier are read from an app's Info.plist. Each test
 * writes bundles into a temporary folder, then calls versione or bundleId on the bundle path. Good
 * lists are tried as XML and as binary; bad ones must give no identifier and an empty version
 * without an exception or an endless read.
 */
#include "inspection/bundle_app.h"

#include <gtest/gtest.h>

#include "tests/comune/cartella.h"
#include "tests/inspection/casa_finta.h"

namespace inspection {
namespace {
namespace fs = std::filesystem;
using prova::Formato;
using namespace std::string_literals;

// One row of the version table; the values may be texts or integers, since the type of a value
// changes the expected result.
struct CasoVersione {
    const char* nome;
    prova::ValoriPlist valori;
    std::string atteso;
};

TEST(Versione, ComponeVersioneEBuildInOgniFormato) {
    // The build is added only when it differs from the short version: "3.0" with "45" gives "3.0
    // (build 45)", "3.0" twice gives "3.0". An integer counts as absent, so 310 adds nothing.
    // Without a short version the text starts with a blank, " (build 45)", and callers get it that
    // way.
    const CasoVersione casi[] = {
        {"uguali", {{"CFBundleShortVersionString", "3.0"}, {"CFBundleVersion", "3.0"}}, "3.0"},
        {"diverse",
         {{"CFBundleShortVersionString", "3.0"}, {"CFBundleVersion", "45"}},
         "3.0 (build 45)"},
        {"soloBuild", {{"CFBundleVersion", "45"}}, " (build 45)"},
        {"soloBreve", {{"CFBundleShortVersionString", "2.4.1"}}, "2.4.1"},
        {"nessuna", {{"CFBundleIdentifier", "com.kelvart.tavelo"}}, ""},
        {"buildIntera",
         {{"CFBundleShortVersionString", "2.4.1"}, {"CFBundleVersion", std::int64_t{310}}},
         "2.4.1"},
        {"breveIntera",
         {{"CFBundleShortVersionString", std::int64_t{3}}, {"CFBundleVersion", "45"}},
         " (build 45)"},
        {"buildVuota", {{"CFBundleShortVersionString", "1.0"}, {"CFBundleVersion", ""}}, "1.0"},
    };
    prova::CartellaTemporanea cartella;
    for (const auto& caso : casi)
        for (auto formato : {Formato::xml, Formato::binario}) {
            // The format's number is part of the name, so the XML and the binary bundle of one
            // case do not overwrite each other.
            const fs::path bundle =
                cartella / (std::string(caso.nome) + std::to_string(int(formato)) + ".app");
            prova::scriviInfoPlist(bundle, caso.valori, formato);
            EXPECT_EQ(versione(bundle), caso.atteso) << caso.nome << " formato " << int(formato);
        }
}

TEST(BundleId, LeggeLIdentificativoTestualeXmlEBinario) {
    prova::CartellaTemporanea cartella;
    // The two identifiers belong to different families and both must come back unchanged, in
    // either format.
    prova::creaBundle(cartella / "X.app", "com.kelvart.tavelo", "", "", Formato::xml);
    prova::creaBundle(cartella / "B.app", "com.example.taveloApp", "", "", Formato::binario);
    EXPECT_EQ(bundleId(cartella / "X.app"), "com.kelvart.tavelo");
    EXPECT_EQ(bundleId(cartella / "B.app"), "com.example.taveloApp");
}

// Every Info.plist that is not a dictionary with a text identifier gives none and no version.
TEST(BundleId, UnInfoPlistCattivoNonDaNulla) {
    prova::CartellaTemporanea cartella;
    const auto info = [&](const char* nome) { return cartella / nome / "Contents" / "Info.plist"; };

    fs::create_directories(cartella / "senzaInfo.app" / "Contents");
    prova::scriviFile(info("vuoto.app"), "");
    // The s suffix keeps the zero byte at the front; as a plain C string the text would end there
    // and the file would be empty.
    prova::scriviFile(info("spazzatura.app"), "\0\xff\xfe garbage <dict>"s);
    prova::scriviFile(info("binarioTroncato.app"), "bplist00\xd1\x01\x02"s);
    prova::scriviFile(info("xmlTroncato.app"),
                      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier"
                      "</key><string>com.kelvart.tavelo");
    prova::scriviFile(info("array.app"),
                      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>"
                      "com.kelvart.tavelo</string></array></plist>");
    prova::scriviFile(info("testo.app"),
                      "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>com.kelvart.tavelo"
                      "</string></plist>");
    // The key is there but holds an integer, which must not be turned into the text "7".
    prova::scriviInfoPlist(cartella / "intero.app", {{"CFBundleIdentifier", std::int64_t{7}}});
    // Here Info.plist is itself a folder, so it exists but cannot be read as a file.
    fs::create_directories(info("cartella.app"));
    fs::create_directories(info("zero.app").parent_path());
    // /dev/zero never ends, so a reader that waits for the end of the file would hang the test.
    fs::create_symlink("/dev/zero", info("zero.app"));
    fs::create_directories(info("enorme.app").parent_path());
    {
        prova::scriviFile(info("enorme.app"), "<?xml version=\"1.0\"?>");
        // The file starts like XML and grows to 67,108,864 bytes, the rest reading as zeros.
        fs::resize_file(info("enorme.app"), 64u * 1024 * 1024);  // sparse: costs no disk
    }

    // The last name, manca.app, is never created and stands for a bundle that does not exist.
    for (const char* nome : {"senzaInfo.app", "vuoto.app", "spazzatura.app", "binarioTroncato.app",
                             "xmlTroncato.app", "array.app", "testo.app", "intero.app",
                             "cartella.app", "zero.app", "enorme.app", "manca.app"}) {
        // The result must be nullopt, not an empty text: no identifier is a different answer from
        // an empty one.
        EXPECT_EQ(bundleId(cartella / nome), std::nullopt) << nome;
        EXPECT_EQ(versione(cartella / nome), "") << nome;
    }
}

}  // namespace
}  // namespace inspection
