#include "platform/identita.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/descrittore.h"
#include "tests/comune/cartella.h"
#include "tests/comune/isolato.h"

namespace fs = std::filesystem;
using piattaforma::identitaForte;
using piattaforma::IdentitaVoce;
using piattaforma::identitaVoce;
using piattaforma::stessaVoce;
using piattaforma::TipoVoce;

namespace {

// Deletes the entry and makes a new file under the same name until the file system hands
// back the freed inode number (ext4 does at once), or gives up.
std::optional<IdentitaVoce> falsoConLoStessoInode(int cartella, const IdentitaVoce& vera) {
    for (int prova = 0; prova < 50; ++prova) {
        EXPECT_EQ(unlinkat(cartella, "voce", 0), 0);
        const int fd = openat(cartella, "voce", O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        close(fd);
        auto falsa = identitaVoce(cartella, "voce");
        if (falsa && falsa->inode == vera.inode) return falsa;
    }
    return std::nullopt;
}

// "" when a new file made on the freed inode number is told apart from the one seen, or
// when the file system gave no inode number back; what went wrong otherwise.
std::string unFileNuovoNonPassa(const fs::path& cartellaProva) {
    prova::scriviFile(cartellaProva / "voce", "dati del client");
    const auto cartella = piattaforma::apri(cartellaProva, O_PATH | O_DIRECTORY);
    const auto vera = cartella ? identitaVoce(cartella.fd(), "voce") : std::nullopt;
    if (!vera || !vera->nascita) return "no identity with a birth time";
    const auto falsa = falsoConLoStessoInode(cartella.fd(), *vera);
    if (!falsa) return "";
    if (!identitaForte(*vera, *falsa)) return "the identity rests on the inode alone";
    return stessaVoce(*vera, *falsa) ? "the new file passed as the one seen" : "";
}

TEST(Identita, ANewFileOnAFreedInodeIsNotTheOneSeen) {
    prova::CartellaTemporanea t;
    EXPECT_EQ(unFileNuovoNonPassa(t.percorso()), "");
}

TEST(Identita, ANewFileOnAFreedInodeIsNotTheOneSeenOnTmpfs) {
    prova::CartellaTemporanea t;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        if (!prova::montaTmpfs(t.percorso().string(), "4m")) return "no tmpfs";
        return unFileNuovoNonPassa(t.percorso());
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "");
}

TEST(Identita, ReadsTheEntryItselfAndAgreesWithItsDescriptor) {
    prova::CartellaTemporanea t;
    prova::scriviFile(t / "file", "abc");
    fs::create_directory(t / "cartella");
    fs::create_symlink("/etc/passwd", t / "link");
    const auto cartella = piattaforma::apri(t.percorso(), O_PATH | O_DIRECTORY);
    const struct {
        const char* nome;
        TipoVoce tipo;
    } casi[] = {
        {"file", TipoVoce::file}, {"cartella", TipoVoce::cartella}, {"link", TipoVoce::link}};
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const auto perNome = identitaVoce(cartella.fd(), caso.nome);
        ASSERT_TRUE(perNome);
        EXPECT_EQ(perNome->tipo, caso.tipo);
        const piattaforma::Descrittore fd(
            openat(cartella.fd(), caso.nome, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        const auto perDescrittore = identitaVoce(fd.fd());
        ASSERT_TRUE(perDescrittore);
        EXPECT_EQ(*perNome, *perDescrittore);
    }
    EXPECT_FALSE(identitaVoce(cartella.fd(), "manca"));
    EXPECT_FALSE(identitaVoce(cartella.fd(), "../file"));
}

}  // namespace
