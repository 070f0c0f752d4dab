/*
 * Checks the existence, listing and weight queries against real files, folders and links built in
 * a temporary folder. Expected weights are read back with lstat from each entry, so they follow
 * the blocks the file system really allocated rather than the lengths written. Links are the
 * recurring edge case: the existence checks follow them, while listing and weighing treat them as
 * entries of their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/file.h"
#include "tests/comune/cartella.h"

namespace support {
namespace {
namespace fs = std::filesystem;

class File : public ::testing::Test {
  protected:
    prova::CartellaTemporanea tmp;
};

// Linux counts st_blocks in units of 512 bytes whatever the file system's block size, hence the
// factor. With lstat a link gives its own blocks, not those of its target.
std::int64_t blocchi(const fs::path& p) {
    struct stat dati {};
    lstat(p.c_str(), &dati);
    return static_cast<std::int64_t>(dati.st_blocks) * 512;
}

TEST_F(File, EsisteEdECartellaSeguonoICollegamenti) {
    fs::create_directory(tmp / "cartella");
    prova::scriviFile(tmp / "file", "x");
    fs::create_symlink(tmp / "cartella", tmp / "alla-cartella");
    fs::create_symlink(tmp / "manca", tmp / "pendente");

    struct Caso {
        const char* nome;
        bool esiste, cartella;
    } casi[] = {{"cartella", true, true},
                {"file", true, false},
                {"alla-cartella", true, true},
                {"pendente", false, false},
                {"nulla", false, false}};
    // A link whose target is missing counts as not existing, because the answer is about the
    // target.
    for (const auto& c : casi) {
        EXPECT_EQ(esiste(tmp / c.nome), c.esiste) << c.nome;
        EXPECT_EQ(eCartella(tmp / c.nome), c.cartella) << c.nome;
    }
}

TEST_F(File, ContenutoElencaLeVociNascosteEICollegamentiComeTali) {
    prova::scriviFile(tmp / "d" / ".nascosto", "x");
    fs::create_symlink("/", tmp / "d" / "radice");
    auto voci = contenuto(tmp / "d");
    // Directory order is unspecified, so the entries are sorted before being compared by position.
    std::sort(voci.begin(), voci.end());
    ASSERT_EQ(voci.size(), 2u);
    EXPECT_EQ(voci[0], tmp / "d" / ".nascosto");
    EXPECT_EQ(voci[1], tmp / "d" / "radice");

    prova::scriviFile(tmp / "f", "x");
    EXPECT_TRUE(contenuto(tmp / "f").empty());
    EXPECT_TRUE(contenuto(tmp / "manca").empty());
}

TEST_F(File, PesoContaIBlocchiAllocatiSenzaLaCartellaStessa) {
    EXPECT_EQ(peso(tmp / "manca"), 0);
    fs::create_directory(tmp / "vuota");
    EXPECT_EQ(peso(tmp / "vuota"), 0);

    prova::scriviFile(tmp / "uno" / "piccolo", "pochi byte");
    EXPECT_GE(peso(tmp / "uno"), 512);
    // Equality with the file's blocks alone shows that the folder's own blocks are left out.
    EXPECT_EQ(peso(tmp / "uno"), blocchi(tmp / "uno" / "piccolo"));
    EXPECT_EQ(peso(tmp / "uno" / "piccolo"), blocchi(tmp / "uno" / "piccolo"));
}

TEST_F(File, PesoDiUnAlberoProfondoELargo) {
    std::int64_t atteso = 0;
    for (int i = 0; i < 40; ++i) {
        fs::path cartella = tmp / "albero";
        // The depth is i % 6 + 1 levels: file 0 lands in albero/l0, file 5 in
        // albero/l0/l1/l2/l3/l4/l5.
        for (int livello = 0; livello <= i % 6; ++livello)
            cartella /= "l" + std::to_string(livello);
        const fs::path file = cartella / ("f" + std::to_string(i));
        prova::scriviFile(file, std::string(static_cast<std::size_t>(i) * 1000, 'a'));
        atteso += blocchi(file);
    }
    EXPECT_EQ(peso(tmp / "albero"), atteso);
}

TEST_F(File, UnCollegamentoPesaPerSeStessoAncheVersoUnaCartella) {
    prova::scriviFile(tmp / "grande" / "dati", std::string(1 << 20, 'x'));
    fs::create_directory(tmp / "casa");
    fs::create_directory_symlink(tmp / "grande", tmp / "casa" / "collegamento");
    fs::create_directory_symlink("/", tmp / "casa" / "radice");

    const std::int64_t link = blocchi(tmp / "casa" / "collegamento");
    EXPECT_EQ(peso(tmp / "casa" / "collegamento"), link);
    EXPECT_LT(peso(tmp / "casa" / "collegamento"), 1 << 20);
    // Following either link would add the 1 MiB file or the whole system to this sum.
    EXPECT_EQ(peso(tmp / "casa"), link + blocchi(tmp / "casa" / "radice"));
}

TEST_F(File, PesoSopravviveACicliENomiStrani) {
    fs::create_directories(tmp / "a" / "b");
    fs::create_directory_symlink(tmp / "a", tmp / "a" / "b" / "ciclo");
    // File names may hold a newline or a byte that is not UTF-8.
    prova::scriviFile(tmp / "a" / "spazi e \"virgolette\"\n\xff", "x");
    EXPECT_EQ(peso(tmp / "a"), blocchi(tmp / "a" / "b" / "ciclo") +
                                   blocchi(tmp / "a" / "spazi e \"virgolette\"\n\xff"));
}

}  // namespace
}  // namespace support
