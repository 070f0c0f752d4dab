// The one open of an item's folder: which links on the way it follows, and what it holds.
#include "platform/posto.h"

#include <gtest/gtest.h>

#include "tests/comune/cartella.h"

namespace {
namespace fs = std::filesystem;
using piattaforma::Collegamenti;
using piattaforma::Impedimento;

// A home with its Library behind a link to a folder inside it, an absolute and a relative
// link inside, and a link to a folder outside it; its name plain, or ending as the kernel
// marks a removed folder.
TEST(ApriPosto, OgniModoSegueSoloILinkCheDeve) {
    for (const char* nomeCasa : {"casa", "casa (deleted)"}) {
        prova::CartellaTemporanea c;
        const fs::path casa = c / nomeCasa;
        prova::scriviFile(casa / "Dischi/Library/Caches/voce", "dentro");
        prova::scriviFile(c / "fuori/Caches/voce", "fuori");
        prova::scriviFile(casa / "Vera/voce", "vera");
        fs::create_directory_symlink(casa / "Dischi/Library", casa / "Library");
        fs::create_directory_symlink("Dischi/Library", casa / "Relativa");
        fs::create_directory_symlink(c / "fuori", casa / "Esce");
        fs::create_directory_symlink(casa, c / "collegata");

        const struct {
            fs::path voce;
            Collegamenti collegamenti;
            Impedimento atteso;
            std::string contenuto;  // of the entry reached, when held
        } casi[] = {
            {casa / "Vera/voce", Collegamenti::rifiutati, Impedimento::nessuno, "vera"},
            {casa / "Library/Caches/voce", Collegamenti::rifiutati, Impedimento::collegamento, ""},
            {casa / "Library/Caches/voce", Collegamenti::dentroCasa, Impedimento::nessuno,
             "dentro"},
            {casa / "Relativa/Caches/voce", Collegamenti::dentroCasa, Impedimento::nessuno,
             "dentro"},
            {casa / "Esce/Caches/voce", Collegamenti::dentroCasa, Impedimento::fuoriCasa, ""},
            {c / "fuori/Caches/voce", Collegamenti::dentroCasa, Impedimento::fuoriCasa, ""},
            {casa / "Esce/Caches/voce", Collegamenti::seguiti, Impedimento::nessuno, "fuori"},
            {casa / "Library/Caches/voce", Collegamenti::seguiti, Impedimento::nessuno, "dentro"},
            {casa / "Manca/voce", Collegamenti::seguiti, Impedimento::fallito, ""},
            {casa / "Manca/voce", Collegamenti::dentroCasa, Impedimento::fallito, ""},
        };
        for (const auto& caso : casi) {
            const auto posto = piattaforma::apriPosto(caso.voce, casa, caso.collegamenti);
            EXPECT_EQ(posto.impedimento, caso.atteso) << caso.voce;
            if (posto.impedimento != caso.atteso) continue;
            EXPECT_EQ(static_cast<bool>(posto.cartella), caso.atteso == Impedimento::nessuno)
                << caso.voce;
            EXPECT_EQ(posto.nome, caso.voce.filename()) << caso.voce;
            if (!posto.cartella) continue;
            EXPECT_EQ(prova::leggiFile(*piattaforma::percorsoDi(posto.cartella.fd()) / posto.nome),
                      caso.contenuto)
                << caso.voce;
        }
        // A test home reached through a link of its own: what lies in it is in it.
        const auto posto = piattaforma::apriPosto(c / "collegata/Library/Caches/voce",
                                                  c / "collegata", Collegamenti::dentroCasa);
        EXPECT_EQ(posto.impedimento, Impedimento::nessuno) << nomeCasa;
    }
}

// What the check records is the entry the uninstall reaches the same way, and a new entry
// under the same name is another one.
TEST(ApriPosto, LIdentitaVistaDistingueUnaVoceNuova) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa";
    prova::scriviFile(casa / "Dischi/Library/voce", "prima");
    fs::create_directory_symlink(casa / "Dischi/Library", casa / "Library");
    const fs::path voce = casa / "Library/voce";
    const auto prima = piattaforma::identitaVista(voce, casa, Collegamenti::dentroCasa);
    ASSERT_TRUE(prima);
    const auto ancora = piattaforma::identitaVista(voce, casa, Collegamenti::dentroCasa);
    ASSERT_TRUE(ancora);
    EXPECT_TRUE(piattaforma::stessaVoce(*prima, *ancora));
    fs::remove(voce);
    prova::scriviFile(voce, "dopo");
    const auto dopo = piattaforma::identitaVista(voce, casa, Collegamenti::dentroCasa);
    ASSERT_TRUE(dopo);
    // Where the file system keeps neither birth time nor generation, a reused inode number
    // cannot be told apart.
    if (piattaforma::identitaForte(*prima, *dopo) || dopo->inode != prima->inode) {
        EXPECT_FALSE(piattaforma::stessaVoce(*prima, *dopo));
    }
    EXPECT_FALSE(piattaforma::identitaVista(voce, casa, Collegamenti::rifiutati));
}

}  // namespace
