// The error descriptions that reach the log and the outcome: Italian for the errors a file
// operation meets, the number for the rest, never the C library's English.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>

#include "support/errori.h"

namespace support {
namespace {

TEST(DescrizioneErrore, GliErroriComuniInItaliano) {
    struct Caso {
        int numero;
        const char* testo;
    } casi[] = {
        {ENOENT, "file o cartella inesistente"},
        {EACCES, "permesso negato"},
        {EPERM, "operazione non permessa"},
        {ENOSPC, "spazio esaurito sul disco"},
        {EROFS, "disco di sola lettura"},
        {EXDEV, "si trova su un altro volume"},
        {ENOTEMPTY, "cartella non vuota"},
        {EEXIST, "esiste gia'"},
        {EIO, "errore di lettura o scrittura sul disco"},
    };
    for (const auto& c : casi) {
        EXPECT_EQ(descrizioneErrore(c.numero), c.testo) << c.numero;
        EXPECT_EQ(descrizioneErrore(std::error_code(c.numero, std::generic_category())), c.testo);
    }
}

TEST(DescrizioneErrore, MaiLInglese) {
    // Every number the system knows: its English description never comes through.
    for (int numero = 1; numero < 134; ++numero) {
        const std::string inglese = std::strerror(numero);
        EXPECT_NE(descrizioneErrore(numero), inglese) << numero;
    }
    EXPECT_EQ(descrizioneErrore(EHWPOISON), "errore " + std::to_string(EHWPOISON));
    EXPECT_EQ(descrizioneErrore(4242), "errore 4242");
    EXPECT_EQ(descrizioneErrore(-3), "errore -3");
}

TEST(DescrizioneErrore, DaUnaChiamataVera) {
    // What the file system itself answers, as the uninstall receives it.
    std::error_code errore;
    EXPECT_EQ(std::filesystem::file_size("/nessuna/cartella/qui", errore),
              static_cast<std::uintmax_t>(-1));
    EXPECT_EQ(descrizioneErrore(errore), "file o cartella inesistente");
    ASSERT_LT(open("/nessuna/cartella/qui", O_RDONLY), 0);
    EXPECT_EQ(descrizioneErrore(errno), "file o cartella inesistente");
}

TEST(DescrizioneErrore, AltreCategorieColNumero) {
    const auto errore = std::make_error_code(std::future_errc::no_state);
    EXPECT_EQ(descrizioneErrore(errore), "errore " + std::to_string(errore.value()));
}

}  // namespace
}  // namespace support
