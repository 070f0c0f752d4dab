// The small text operations every folder shares: their corner cases, once.
#include <gtest/gtest.h>

#include "support/testo.h"

namespace support {
namespace {

using namespace std::string_view_literals;

// The caller chooses which characters count as blanks. With spaziDiRiga a final "\r\n" stays, and
// so does the space before it, since trimming stops at the first character outside the set. The sv
// suffix keeps the length of texts holding a NUL, which would otherwise end there.
TEST(SenzaSpaziAiBordi, TogliSoloAiBordi) {
    struct Caso {
        std::string_view dentro, spazi, fuori;
    } casi[] = {
        {"", spaziAscii, ""},
        {" \t\n\r\f\v", spaziAscii, ""},
        {"   ", spaziDiRiga, ""},
        {"a", spaziAscii, "a"},
        {"  due  parole \n", spaziAscii, "due  parole"},
        {"\tcom.kelvart.tavelo \r\n", spaziDiRiga, "com.kelvart.tavelo \r\n"},
        {"\n x \n", spaziDiRiga, "\n x \n"},
        {" a\0b "sv, spaziAscii, "a\0b"sv},
        {"\xC2\xA0 x \xC2\xA0", spaziAscii, "\xC2\xA0 x \xC2\xA0"},  // no-break space is no blank
    };
    for (const auto& c : casi)
        EXPECT_EQ(senzaSpaziAiBordi(c.dentro, c.spazi), c.fuori) << '"' << c.dentro << '"';
}

// Only bytes 0x41 to 0x5A change. Bytes of multi-byte UTF-8 characters are 0x80 or above, so they
// pass through whole, as do invalid ones.
TEST(MinuscoloAscii, SoloDaAaZ) {
    struct Caso {
        std::string_view dentro, fuori;
    } casi[] = {
        {"", ""},
        {"LOCALHOST", "localhost"},
        {"Com.Kelvart.TAVELO-2_z", "com.kelvart.tavelo-2_z"},
        {"@[`{", "@[`{"},  // the neighbours of A-Z and a-z
        {"\xC3\x80\xC3\x89 \xC3\x84", "\xC3\x80\xC3\x89 \xC3\x84"},  // ÀÉ Ä stay as they are
        {"\xC4\xB0I", "\xC4\xB0i"},                                  // İ stays, I lowers
        {"A\0B"sv, "a\0b"sv},
        {"\xFF\xC0Z", "\xFF\xC0z"},
    };
    for (const auto& c : casi) EXPECT_EQ(minuscoloAscii(c.dentro), c.fuori) << c.dentro;
}

// Trailing slashes do not count, unlike in std::filesystem's filename(), which is empty for
// "/a/b/": here "/a/b//" gives "b". A path of slashes alone has no name.
TEST(UltimoComponente, BarreFinaliEDoppieEByteQualsiasi) {
    struct Caso {
        std::string_view percorso, nome;
    } casi[] = {
        {"", ""},
        {"/", ""},
        {"//", ""},
        {"a", "a"},
        {"a/", "a"},
        {"/a/b", "b"},
        {"/a/b/", "b"},
        {"/a/b//", "b"},
        {"/Applications/Tavelo.app", "Tavelo.app"},
        {"a//b", "b"},
        {"/a/nome con spazi 2", "nome con spazi 2"},
        {"/a/\xC3\xA8 \xFF", "\xC3\xA8 \xFF"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(ultimoComponente(c.percorso), c.nome) << '"' << c.percorso << '"';
}

}  // namespace
}  // namespace support
