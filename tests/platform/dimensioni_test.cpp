// The size walk stays on the mount it starts on, and trees walked together on one pool of
// walkers keep the sizes they have one by one.
#include "platform/dimensioni.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/file.h"
#include "tests/comune/cartella.h"
#include "tests/comune/isolato.h"

namespace {
namespace fs = std::filesystem;

std::int64_t blocchi(const fs::path& p) {
    struct stat dati {};
    lstat(p.c_str(), &dati);
    return static_cast<std::int64_t>(dati.st_blocks) * 512;
}

// Below the item: a bind mount of a folder from elsewhere on the same file system (the same
// device number, so only the mount tells), and a tmpfs. Neither is counted: their space is
// not the item's and is not freed with it.
TEST(Dimensioni, NonEntraInAltriMontaggi) {
    prova::CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path voce = c / "voce";
        prova::scriviFile(voce / "proprio", std::string(10000, 'p'));
        prova::scriviFile(c / "estraneo" / "grande", std::string(1 << 20, 'e'));
        fs::create_directories(voce / "sotto" / "legato");
        fs::create_directories(voce / "sotto" / "memoria");
        if (mount((c / "estraneo").c_str(), (voce / "sotto" / "legato").c_str(), nullptr, MS_BIND,
                  nullptr) != 0 ||
            !prova::montaTmpfs((voce / "sotto" / "memoria").string()))
            return "no mount";
        prova::scriviFile(voce / "sotto" / "memoria" / "nel tmpfs", std::string(1 << 20, 'm'));
        const std::int64_t atteso = blocchi(voce / "proprio");
        std::string errori;
        if (support::peso(voce) != atteso)
            errori += "peso " + std::to_string(support::peso(voce)) + " instead of " +
                      std::to_string(atteso) + "; ";
        if (support::peso(voce / "sotto" / "legato") != blocchi(c / "estraneo" / "grande"))
            errori += "a mount point's own tree is still measured; ";
        return errori;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "");
}

// Trees the pool must measure together exactly as one by one.
struct Albero {
    const char* nome;
    std::function<void(const fs::path&)> crea;
};

void creaProfondo(const fs::path& radice) {
    fs::path qui = radice;
    for (int i = 0; i < 200; ++i) {
        qui /= "p";
        prova::scriviFile(qui / "f", std::string(static_cast<std::size_t>(i) * 37, 'x'));
    }
}

void creaLargo(const fs::path& radice) {
    for (int i = 0; i < 1500; ++i)
        prova::scriviFile(radice / std::to_string(i % 30) / std::to_string(i) / "f",
                          std::string(static_cast<std::size_t>(i % 7) * 1000, 'y'));
}

// Links to a big file and to a big folder outside, a dangling one: each is its own size.
void creaCollegamenti(const fs::path& radice) {
    const fs::path fuori = radice.parent_path() / "fuori dai collegamenti";
    prova::scriviFile(fuori / "grande", std::string(1 << 20, 'g'));
    prova::scriviFile(radice / "proprio", std::string(5000, 'p'));
    fs::create_symlink(fuori / "grande", radice / "al file");
    fs::create_directory_symlink(fuori, radice / "alla cartella");
    fs::create_symlink(radice / "manca", radice / "pendente");
    fs::create_directories(radice / "sotto");
    fs::create_directory_symlink(radice, radice / "sotto" / "in giro");
}

// A tmpfs and a bind mount below the item: neither is walked.
void creaMontaggi(const fs::path& radice) {
    const fs::path fuori = radice.parent_path() / "fuori dai montaggi";
    prova::scriviFile(fuori / "grande", std::string(1 << 20, 'e'));
    prova::scriviFile(radice / "proprio", std::string(3000, 'p'));
    fs::create_directories(radice / "legato");
    fs::create_directories(radice / "memoria");
    if (mount(fuori.c_str(), (radice / "legato").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        !prova::montaTmpfs((radice / "memoria").string()))
        throw std::runtime_error("no mount");
    prova::scriviFile(radice / "memoria" / "dentro", std::string(1 << 20, 'm'));
}

// What a plain recursive walk counts: every entry but folders, links not followed, nothing
// below the folders in `fuori`.
std::int64_t riferimento(const fs::path& radice, const std::set<fs::path>& fuori) {
    std::int64_t somma = 0;
    std::error_code errore;
    if (fs::is_symlink(radice, errore) || !fs::is_directory(radice, errore)) return 0;
    for (auto voce = fs::recursive_directory_iterator(radice); voce != fs::end(voce); ++voce) {
        if (voce->is_symlink() || !voce->is_directory())
            somma += blocchi(voce->path());
        else if (fuori.count(voce->path()))
            voce.disable_recursion_pending();
    }
    return somma;
}

// Builds the table under `base` (the mounts only when `montaggi`), then measures all trees
// at once on pools of several sizes, twice on each pool and from three threads at once.
std::string confronta(const fs::path& base, bool montaggi) {
    std::vector<Albero> tabella{
        {"vuoto", [](const fs::path& r) { fs::create_directories(r); }},
        {"piatto", [](const fs::path& r) { prova::scriviFile(r / "solo", "abc"); }},
        {"profondo", creaProfondo},
        {"largo", creaLargo},
        {"collegamenti", creaCollegamenti},
        {"un file", [](const fs::path& r) { prova::scriviFile(r, std::string(9000, 'f')); }},
        {"manca", [](const fs::path&) {}},
        {"un collegamento a una cartella",
         [&](const fs::path& r) { fs::create_directory_symlink(base / "largo", r); }},
    };
    if (montaggi) tabella.push_back({"montaggi", creaMontaggi});
    std::vector<fs::path> radici;
    std::vector<std::int64_t> attesi;
    for (const auto& albero : tabella) {
        fs::create_directories(base / "fuori dai collegamenti");
        fs::create_directories(base / "fuori dai montaggi");
        radici.push_back(base / albero.nome);
        albero.crea(radici.back());
    }
    for (const auto& radice : radici)
        attesi.push_back(riferimento(radice, {radice / "legato", radice / "memoria"}));

    std::string errori;
    auto verifica = [&](const std::string& come, const std::vector<std::int64_t>& trovati) {
        for (std::size_t i = 0; i < radici.size(); ++i)
            if (trovati.at(i) != attesi[i])
                errori += come + ", " + tabella[i].nome + ": " + std::to_string(trovati[i]) +
                          " instead of " + std::to_string(attesi[i]) + "; ";
    };
    for (const int quanti : {1, 2, 8}) {
        const std::string come = std::to_string(quanti) + " walkers";
        piattaforma::Camminatori camminatori(quanti);
        verifica(come, camminatori.alberi(radici));
        verifica(come + ", again", camminatori.alberi(radici));
        std::vector<std::int64_t> unoAllaVolta;
        for (const auto& radice : radici) unoAllaVolta.push_back(support::peso(radice));
        if (support::pesi(radici, camminatori) != unoAllaVolta)
            errori += come + ": pesi differs from peso one by one; ";
        std::vector<std::vector<std::int64_t>> insieme(3);
        {
            std::vector<std::jthread> chiamanti;
            for (auto& esito : insieme)
                chiamanti.emplace_back([&] { esito = camminatori.alberi(radici); });
        }
        for (const auto& esito : insieme) verifica(come + ", three callers", esito);
    }
    return errori;
}

TEST(Camminatori, AlberiMisuratiInsiemeComeUnoAllaVolta) {
    prova::CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&] { return confronta(c / "con montaggi", true); });
    if (esito) {
        EXPECT_EQ(*esito, "");
    } else {  // no mount namespace here: every tree but the mounts
        EXPECT_EQ(confronta(c / "senza montaggi", false), "");
    }
}

// A huge tree among many tiny items, and the same tree twice: every call returns, with the
// caller alone walking too, and every tiny item keeps its own size.
TEST(Camminatori, UnAlberoGrandeTraTantiPiccoliNonBlocca) {
    prova::CartellaTemporanea c;
    for (int i = 0; i < 4000; ++i)
        fs::create_directories(c / "grande" / std::to_string(i % 10) / std::to_string(i % 100) /
                               std::to_string(i));
    prova::scriviFile(c / "grande" / "3" / "3" / "3" / "in fondo", std::string(4000, 'g'));
    std::vector<fs::path> voci{c / "grande", c / "grande"};
    std::vector<std::int64_t> attesi{blocchi(c / "grande/3/3/3/in fondo"),
                                     blocchi(c / "grande/3/3/3/in fondo")};
    for (int i = 0; i < 60; ++i) {
        const fs::path piccolo = c / ("piccolo " + std::to_string(i));
        if (i % 3 == 0) fs::create_directories(piccolo);
        if (i % 3 == 1)
            prova::scriviFile(piccolo / "f", std::string(static_cast<std::size_t>(i) * 100, 'p'));
        voci.insert(voci.begin() + i % voci.size(), piccolo);
        attesi.insert(attesi.begin() + i % attesi.size(), i % 3 == 1 ? blocchi(piccolo / "f") : 0);
    }
    for (const int quanti : {1, 2, 15}) {
        piattaforma::Camminatori camminatori(quanti);
        EXPECT_EQ(camminatori.alberi(voci), attesi) << quanti << " walkers";
    }
}

}  // namespace
