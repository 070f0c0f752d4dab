// Copies of entries and of data folders, as the safety copy makes them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/copia.h"
#include "support/file.h"
#include "tests/comune/cartella.h"
#include "tests/uninstall/aiuti.h"
#include "uninstall/passi.h"

namespace {
namespace fs = std::filesystem;
using prova::CartellaTemporanea;

struct stat statDi(const fs::path& p) {
    struct stat dati {};
    lstat(p.c_str(), &dati);
    return dati;
}

TEST(CopiaVoce, UnFileTieneByteModoETempi) {
    CartellaTemporanea cartella;
    for (std::size_t dimensione : {std::size_t{0}, std::size_t{5}, std::size_t{300000}}) {
        const fs::path da = cartella / ("da" + std::to_string(dimensione));
        const fs::path a = cartella / ("a" + std::to_string(dimensione));
        std::string byte(dimensione, '\0');
        for (std::size_t i = 0; i < byte.size(); ++i) byte[i] = static_cast<char>(i * 7 % 251);
        prova::scriviFile(da, byte);
        chmod(da.c_str(), 0640);
        const timespec tempi[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
        utimensat(AT_FDCWD, da.c_str(), tempi, 0);

        const auto copiati = piattaforma::copiaVoce(da, a);
        ASSERT_TRUE(copiati) << dimensione;
        EXPECT_EQ(*copiati, statDi(da).st_blocks * 512);
        EXPECT_EQ(prova::leggiFile(a), byte);
        EXPECT_EQ(statDi(a).st_mode, statDi(da).st_mode);
        EXPECT_EQ(statDi(a).st_mtim.tv_sec, 1200000000);
        EXPECT_EQ(statDi(a).st_mtim.tv_nsec, 987654321);
    }
}

TEST(CopiaVoce, UnLinkRestaUnLinkEnonConta) {
    CartellaTemporanea cartella;
    fs::create_directories(cartella / "vera");
    prova::scriviFile(cartella / "vera" / "dentro", "non copiato");
    fs::create_directory_symlink("vera", cartella / "alla-cartella");
    fs::create_symlink("/non/esiste", cartella / "pendente");
    EXPECT_FALSE(piattaforma::copiaVoce(cartella / "pendente", cartella / "copie" / "pendente"))
        << "the folder for the copies is missing";
    fs::create_directories(cartella / "copie");
    for (const char* nome : {"alla-cartella", "pendente"}) {
        ASSERT_EQ(piattaforma::copiaVoce(cartella / nome, cartella / "copie" / nome), 0);
        EXPECT_TRUE(fs::is_symlink(cartella / "copie" / nome));
        EXPECT_EQ(fs::read_symlink(cartella / "copie" / nome), fs::read_symlink(cartella / nome));
    }
}

TEST(CopiaVoce, NonSostituisceENonLasciaCopieAMeta) {
    CartellaTemporanea cartella;
    prova::scriviFile(cartella / "da", "nuovo");
    prova::scriviFile(cartella / "a", "vecchio");
    EXPECT_FALSE(piattaforma::copiaVoce(cartella / "da", cartella / "a"));
    EXPECT_EQ(prova::leggiFile(cartella / "a"), "vecchio");
    EXPECT_FALSE(piattaforma::copiaVoce(cartella / "manca", cartella / "b"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(cartella / "b")));
}

TEST(CopiaVoce, UnaFifoVieneRifattaSenzaLeggerla) {
    CartellaTemporanea cartella;
    ASSERT_EQ(mkfifo((cartella / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(piattaforma::copiaVoce(cartella / "fifo", cartella / "copia"), 0);
    EXPECT_TRUE(S_ISFIFO(statDi(cartella / "copia").st_mode));
}

TEST(RinominaSenzaSostituire, PrendeSoloUnNomeLibero) {
    CartellaTemporanea cartella;
    prova::scriviFile(cartella / "uno", "1");
    prova::scriviFile(cartella / "due", "2");
    EXPECT_EQ(piattaforma::rinominaSenzaSostituire(cartella / "uno", cartella / "due"),
              std::errc::file_exists);
    EXPECT_EQ(prova::leggiFile(cartella / "due"), "2");
    EXPECT_FALSE(piattaforma::rinominaSenzaSostituire(cartella / "uno", cartella / "tre"));
    EXPECT_EQ(prova::leggiFile(cartella / "tre"), "1");
}

struct Copia {
    std::int64_t errori = 0;
    std::int64_t byte = 0;
    int file = 0;
};

Copia copia(const fs::path& da, const fs::path& a) {
    Copia risultato;
    uninstall::copiaRicorsiva(da, a, risultato.errori, [&](std::int64_t byte) {
        risultato.byte += byte;
        ++risultato.file;
    });
    return risultato;
}

TEST(CopiaRicorsiva, CopiaTuttoNascostiELinkCompresi) {
    CartellaTemporanea cartella;
    const fs::path dati = cartella / "com.kelvart.tavelo";
    prova::riempi(dati / "Data", 250, 40);
    fs::create_directories(dati / "vuota");
    prova::scriviFile(cartella / "fuori" / "segreto", "fuori dalla casa");
    fs::create_directory_symlink("../../fuori", dati / "Data" / "link-fuori");
    fs::create_directories(dati / "sola lettura");
    prova::scriviFile(dati / "sola lettura" / "file", "x");
    chmod((dati / "sola lettura").c_str(), 0555);
    const auto fuoriPrima = prova::albero(cartella / "fuori");

    const auto risultato = copia(dati, cartella / "copia");
    EXPECT_EQ(risultato.errori, 0);
    EXPECT_EQ(risultato.file, 252);  // links add nothing
    EXPECT_EQ(risultato.byte,
              support::peso(dati) - statDi(dati / "Data" / "link-fuori").st_blocks * 512);
    EXPECT_EQ(prova::albero(cartella / "copia"), prova::albero(dati));
    EXPECT_EQ(statDi(cartella / "copia" / "sola lettura").st_mode & 07777, 0555);
    EXPECT_EQ(prova::albero(cartella / "fuori"), fuoriPrima);
}

TEST(CopiaRicorsiva, OgniCosaNonFattaContaUnErrore) {
    CartellaTemporanea cartella;
    prova::scriviFile(cartella / "dati" / "a", "a");
    prova::scriviFile(cartella / "dati" / "b", "b");
    fs::create_directories(cartella / "esiste");
    // A folder that cannot be made counts once and its content is not tried.
    EXPECT_EQ(copia(cartella / "dati", cartella / "esiste").errori, 1);
    EXPECT_TRUE(fs::is_empty(cartella / "esiste"));
    // A file whose place is taken, and a source that vanished.
    EXPECT_EQ(copia(cartella / "dati" / "a", cartella / "esiste").errori, 1);
    EXPECT_EQ(copia(cartella / "manca", cartella / "nuovo").errori, 1);
}
}  // namespace
