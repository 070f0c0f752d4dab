// Texts made fit for one line of a document a person reads: nothing hidden, nothing forged.
#include <gtest/gtest.h>

#include <random>

#include "support/utf8.h"
#include "tests/comune/visibile.h"

namespace support {
namespace {

TEST(TestoVisibile, OgniCasoInVista) {
    struct Caso {
        std::string_view dentro, fuori;
    } casi[] = {
        {"com.kelvart.tavelo — è «x»", "com.kelvart.tavelo — è «x»"},
        {"a\nNel Cestino: /etc", "a\\nNel Cestino: /etc"},
        {"a\\nb", "a\\\\nb"},  // a real backslash stays told apart from an escape
        {"\t\r\x1b[31m\x7f", "\\t\\r\\x1b[31m\\x7f"},
        {"\xff\xfe.txt", "\\xff\\xfe.txt"},
        {"x\xE2\x80", "x\\xe2\\x80"},         // cut short
        {"\xC0\x80", "\\xc0\\x80"},           // overlong
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},  // surrogate
        {"a\xC2\x85"
         "b",
         "a\\u0085b"},  // next line
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "a\\u2028b\\u2029"},
        {"\xE2\x80\xAE"
         "gpj.exe",
         "\\u202egpj.exe"},  // right-to-left override
        {std::string_view("a\0b", 3), "a\\x00b"},
    };
    for (const auto& c : casi) EXPECT_EQ(testoVisibile(c.dentro), c.fuori) << c.fuori;
}

TEST(TestoVisibile, QualunqueByteSiRilegge) {
    std::mt19937 caso(7);
    for (int i = 0; i < 2000; ++i) {
        std::string byte(caso() % 40, '\0');
        for (auto& b : byte) b = static_cast<char>(caso() % 4 == 0 ? '\\' : caso() % 256);
        const std::string testo = testoVisibile(byte);
        EXPECT_EQ(utf8Valido(testo), testo);
        for (const unsigned char c : testo) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << testo;
        EXPECT_EQ(prova::daVisibile(testo), byte) << testo;
    }
}

}  // namespace
}  // namespace support
