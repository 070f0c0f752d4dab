#include "platform/identita.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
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
    const auto vera = cartella ? identitaVoce(cartella->fd(), "voce") : std::nullopt;
    if (!vera || !vera->nascita) return "no identity with a birth time";
    const auto falsa = falsoConLoStessoInode(cartella->fd(), *vera);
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
        const auto perNome = identitaVoce(cartella->fd(), caso.nome);
        ASSERT_TRUE(perNome);
        EXPECT_EQ(perNome->tipo, caso.tipo);
        const piattaforma::Descrittore fd(
            openat(cartella->fd(), caso.nome, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        const auto perDescrittore = identitaVoce(fd.fd());
        ASSERT_TRUE(perDescrittore);
        EXPECT_EQ(*perNome, *perDescrittore);
    }
    EXPECT_FALSE(identitaVoce(cartella->fd(), "manca"));
    EXPECT_FALSE(identitaVoce(cartella->fd(), "../file"));
}

}  // namespace

namespace {

// A new entry on the freed inode number of a file system that keeps no birth time (ext4 with
// 128-byte inodes): run as `uid`, "" when it is not taken for the one seen.
std::string suInodeRiusato(const fs::path& cartella, bool link) {
    const auto fd = piattaforma::apri(cartella, O_PATH | O_DIRECTORY);
    if (!fd) return "no folder";
    const auto nuova = [&](const char* contenuto) {
        if (link) return symlinkat(contenuto, fd->fd(), "voce") == 0;
        const int f = openat(fd->fd(), "voce", O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        const bool scritto = f >= 0 && write(f, contenuto, 4) == 4;
        close(f);
        return scritto;
    };
    if (!nuova("vera")) return "not made";
    const auto vera = identitaVoce(fd->fd(), "voce");
    if (!vera || vera->nascita) return "a birth time here: not the case meant";
    for (int prova = 0; prova < 50; ++prova) {
        if (unlinkat(fd->fd(), "voce", 0) != 0 || !nuova("alta")) return "not made again";
        // A file the user may no longer open: its generation cannot be read now.
        if (!link && fchmodat(fd->fd(), "voce", 0, 0) != 0) return "no chmod";
        const auto falsa = identitaVoce(fd->fd(), "voce");
        if (falsa && falsa->inode == vera->inode)
            return stessaVoce(*vera, *falsa) ? "the new entry passed as the one seen" : "";
    }
    return "";  // the inode number never came back
}

}  // namespace

// Where no birth time is kept, a link made again with another target, and a file made again
// that the user cannot open (its generation unreadable), both on the freed inode number, are
// not the entry seen.
TEST(Identita, SenzaDataDiNascitaUnInodeRiusatoNonPassa) {
    prova::CartellaTemporanea t;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path immagine = t / "img", volume = t / "volume";
        fs::create_directories(volume);
        const std::string fai = "truncate -s 16M '" + immagine.string() +
                                "' && mkfs.ext4 -q -I 128 '" + immagine.string() +
                                "' 2>/dev/null && mount -o loop '" + immagine.string() + "' '" +
                                volume.string() + "'";
        if (std::system(fai.c_str()) != 0) return "no loop mount";
        fs::permissions(t.percorso(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        std::string testo;
        for (const bool link : {true, false}) {
            const fs::path qui = volume / (link ? "link" : "file");
            fs::create_directories(qui);
            if (chown(qui.c_str(), 4321, 4321) != 0) return "no chown";
            const auto detto = prova::comeUtente(4321, [&] { return suInodeRiusato(qui, link); });
            if (!detto.empty()) testo += std::string(link ? "link: " : "file: ") + detto + "; ";
        }
        umount2(volume.c_str(), MNT_DETACH);
        return testo;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    if (*esito == "no loop mount") GTEST_SKIP() << "no loop device here";
    EXPECT_EQ(*esito, "");
}
