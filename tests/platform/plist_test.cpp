/*
 * Checks testiPlist and valoriPlist on lists given as a path or as bytes in memory. The first
 * tests fix which entries count as text, and that input without a dictionary at its root gives an
 * empty optional. Two tables then try the depth limit from both sides and the markup that could
 * mislead the measure of depth. The last test puts things that are not regular files at the path,
 * where a reader that opened them blindly would hang.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/plist.h"
#include "support/lancia.h"
#include "tests/comune/cartella.h"
#include "tests/platform/plist_profondi.h"

namespace piattaforma {
namespace {

// The integer and the nested dictionary are there for the text reader to leave out. A test below
// keeps only the first 120 characters: 106 lead up to the identifier's value, so the cut falls 14
// characters into it.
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
    ASSERT_EQ(support::lancia("/usr/bin/plistutil", {"-i", (tmp / "Info.plist").string(), "-o",
                                                     (tmp / "bin.plist").string(), "-f", "bin"})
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

// A key written twice in a binary list (XML ones the library reads with the last value), with
// the same kind or another, has no value for either reader: which one a reader would take is
// its own choice, and the two readers agree.
TEST(Plist, UnaChiaveScrittaDueVolteNonHaValore) {
    // 0 the dictionary; 1–3 keys; 4 false, 5 true, 6 and 7 texts.
    const std::string doppio =
        prova::bplist({prova::contenitoreBinario(0xD, {1, 1, 2, 2, 3, 4, 5, 5, 6, 7}, 5),
                       prova::testoBinario("Consenti"), prova::testoBinario("Nome"),
                       prova::testoBinario("Solo"), std::string(1, '\x08'), std::string(1, '\x09'),
                       prova::testoBinario("testo"), prova::testoBinario("una volta")});
    // A std::string converts to a path as well as to a view; the cast picks the overload that
    // takes bytes.
    const auto testi = testiPlist(std::string_view(doppio));
    ASSERT_TRUE(testi);
    // Nome is paired once with true and once with a text, so comparing the whole map also shows
    // that the text half of a doubled key is not kept.
    EXPECT_EQ(*testi, (std::map<std::string, std::string>{{"Solo", "una volta"}}));
    const auto valori = valoriPlist(doppio);
    ASSERT_TRUE(valori);
    // Here the doubled keys stay in the map, marked altro, where the text reader drops them; at()
    // throws if one is missing.
    for (const char* chiave : {"Consenti", "Nome"})
        EXPECT_EQ(valori->at(chiave).tipo, ValorePlist::Tipo::altro) << chiave;
    EXPECT_EQ(valori->at("Solo").testo, "una volta");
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

// Deep lists would overflow the library's recursion: they are measured first and refused
// past the limit; up to it they are read as any other list.
TEST(Plist, LeListeTroppoProfondeNonSiLeggono) {
    const std::size_t limite = profonditaMassimaPlist;
    struct Caso {
        std::string nome;
        std::string byte;
        bool letta;
    };
    // The limit is tried on both sides: with the XML builder limite - 3 is read and limite - 2
    // refused, with the binary one limite - 1 and limite. A cycle is refused however few its
    // arrays, since following it never ends. Ten shared arrays are read and sixty are not, so
    // sharing alone is no ground for refusal.
    const Caso casi[] = {
        {"XML, array al limite", prova::xmlProfondo(limite - 3), true},
        {"XML, array oltre il limite", prova::xmlProfondo(limite - 2), false},
        {"XML, 200000 array", prova::xmlProfondo(200000), false},
        {"XML, 200000 dizionari", prova::xmlProfondo(200000, true), false},
        {"binario, array al limite", prova::binarioProfondo(limite - 1), true},
        {"binario, array oltre il limite", prova::binarioProfondo(limite), false},
        {"binario, 200000 array", prova::binarioProfondo(200000), false},
        {"binario, un ciclo", prova::binarioProfondo(3, prova::Catena::ciclo), false},
        {"binario, 60 array condivisi", prova::binarioProfondo(60, prova::Catena::condivisa),
         false},
        {"binario, 10 array condivisi", prova::binarioProfondo(10, prova::Catena::condivisa), true},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const auto testi = testiPlist(std::string_view(caso.byte));
        // Leaves the whole test at the first mismatch, so the lookup below never dereferences an
        // empty optional.
        ASSERT_EQ(testi.has_value(), caso.letta);
        if (caso.letta) {
            EXPECT_EQ(testi->at("CFBundleIdentifier"), prova::idProfondo);
        }
    }
}

// What the parser skips is skipped by the measure too; what it might read is counted.
TEST(Plist, CommentiECDATANonContanoMaINomiSi) {
    std::string array;
    for (int i = 0; i < 1000; ++i) array += "<array>";
    const std::string testa =
        "<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"-//x//DTD PLIST 1.0//EN\" "
        "\"http://x/PropertyList-1.0.dtd\"><plist version=\"1.0\"><dict>";
    const std::string id = "<key>CFBundleIdentifier</key><string>it.tavelo</string>";
    struct Caso {
        std::string nome;
        std::string byte;
        bool letta;
    };
    // In the first two rows the thousand openings are only text, and in the third the inner
    // containers close at once. Closings that match no opening, or that stand inside a quoted
    // attribute, must not get a list accepted. The DOCTYPE in testa is allowed; one with an
    // internal subset is refused.
    const Caso casi[] = {
        {"in un commento", testa + "<!-- " + array + " -->" + id + "</dict></plist>", true},
        {"in un CDATA",
         testa + "<key>CFBundleIdentifier</key><string><![CDATA[" + array +
             "]]></string></dict></plist>",
         true},
        {"vuoti", testa + id + "<key>a</key><array><array/><dict/><array /></array></dict></plist>",
         true},
        {"chiusure finte prima", testa + std::string(300, ' ') + "</x></x></x>" + array + id,
         false},
        {"virgolette aperte in un tag", testa + "<array a=\"></array>\">" + id, false},
        {"sottoinsieme del DOCTYPE", "<!DOCTYPE x [ <!ENTITY a \"b\"> ]>" + testa + id, false},
        {"commento non chiuso", testa + id + "<!-- " + array, false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(testiPlist(std::string_view(caso.byte)).has_value(), caso.letta);
    }
}

// A fifo, a device or a folder where Info.plist should be: refused at once, never waited on.
TEST(Plist, SoloUnFileRegolareSiLegge) {
    prova::CartellaTemporanea tmp;
    prova::scriviFile(tmp / "vero.plist", xml);
    // Nobody writes to this fifo, so a plain blocking open for reading would wait for ever: a
    // reader without its check would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(tmp / "fifo", tmp / "verso-fifo");
    std::filesystem::create_symlink("/dev/zero", tmp / "verso-zero");
    std::filesystem::create_symlink(tmp / "vero.plist", tmp / "verso-vero");
    EXPECT_TRUE(testiPlist(tmp / "verso-vero")) << "a link to a real list is followed";
    // The two links are judged by what they lead to. /dev/zero has no end, so reading it whole
    // would not finish.
    for (const char* nome : {"fifo", "verso-fifo", "verso-zero"})
        EXPECT_FALSE(testiPlist(tmp / nome)) << nome;
    EXPECT_FALSE(testiPlist(std::filesystem::path("/dev/zero")));
    EXPECT_FALSE(testiPlist(tmp.percorso()));
}

}  // namespace
}  // namespace piattaforma
