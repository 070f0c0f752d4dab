// Names that keep a new thing apart: numbered ones and random ones.
#include <gtest/gtest.h>

#include <set>

#include "platform/nomi.h"

namespace piattaforma {
namespace {

TEST(ConNumero, IlPrimoSenzaNumeroGliAltriConIlLoro) {
    struct Caso {
        std::string nome;
        int numero;
        std::string atteso;
    } casi[] = {
        {"Registro", 1, "Registro"},
        {"Registro", 0, "Registro"},
        {"Registro", -3, "Registro"},
        {"Registro", 2, "Registro 2"},
        {"Registro", 10, "Registro 10"},
        {"Registro 2", 1, "Registro 2"},
        {"Registro 2", 2, "Registro 2 2"},
        {"Registro 2", 3, "Registro 2 3"},
        {"", 1, ""},
        {"", 2, " 2"},
        {"Tavelo.app", 3, "Tavelo.app 3"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(conNumero(c.nome, c.numero), c.atteso) << c.nome << " / " << c.numero;
}

TEST(EsadecimaleCasuale, CifreDelCasoChiestoEMaiUguali) {
    struct Caso {
        std::size_t byte;
        Cifre cifre;
        std::string_view ammesse;
    } casi[] = {
        {0, Cifre::minuscole, ""},
        {1, Cifre::minuscole, "0123456789abcdef"},
        {8, Cifre::minuscole, "0123456789abcdef"},
        {3, Cifre::maiuscole, "0123456789ABCDEF"},
        {300, Cifre::maiuscole, "0123456789ABCDEF"},
    };
    for (const auto& c : casi) {
        const std::string testo = esadecimaleCasuale(c.byte, c.cifre);
        EXPECT_EQ(testo.size(), 2 * c.byte);
        EXPECT_EQ(testo.find_first_not_of(c.ammesse), std::string::npos) << testo;
    }
    // 64 bits drawn a hundred times: a repeat means the bytes are not random at all.
    std::set<std::string> visti;
    for (int i = 0; i < 100; ++i) visti.insert(esadecimaleCasuale(8));
    EXPECT_EQ(visti.size(), 100u);
    // Over many bytes every digit turns up, the high nibble's and the low one's alike.
    const std::string lungo = esadecimaleCasuale(4096);
    for (char cifra : std::string_view("0123456789abcdef"))
        EXPECT_NE(lungo.find(cifra), std::string::npos) << cifra;
    bool nibbleDiversi = false;
    for (std::size_t i = 0; i < lungo.size(); i += 2) nibbleDiversi |= lungo[i] != lungo[i + 1];
    EXPECT_TRUE(nibbleDiversi);
}

}  // namespace
}  // namespace piattaforma
