// The Trash step of a test run against a hostile home: mounts from outside, a ".Trash" that
// leads elsewhere, a folder flipped to a link while the run goes on, names of 255 bytes.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <sys/mount.h>

#include <atomic>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "platform/cestino.h"
#include "platform/posto.h"
#include "support/file.h"
#include "support/utf8.h"
#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/isolato.h"
#include "uninstall/disinstallazione.h"

namespace {
namespace fs = std::filesystem;
using records::Elemento;
using records::Gruppo;

Elemento resto(const fs::path& percorso) {
    return {"file:" + percorso.string(),
            Gruppo::resti,
            "Resti di Tavelo",
            "",
            percorso.string(),
            0,
            true};
}

struct Corsa {
    records::Esito esito;
    std::vector<std::string> registro;
};

// One test run on `casa` moving exactly `voci`; given `viste`, with the identities a check
// recorded for them.
Corsa togli(const fs::path& casa, const std::vector<fs::path>& voci,
            const std::map<std::string, piattaforma::IdentitaVoce>& viste = {}) {
    records::Rapporto rapporto;
    std::vector<std::string> scelte;
    for (const auto& v : voci) {
        rapporto.elementi.push_back(resto(v));
        scelte.push_back(rapporto.elementi.back().id);
    }
    const base::Ambiente ambiente{casa, {}, base::Casa::prova};
    uninstall::Visto visto;
    visto.identita = viste;
    uninstall::Disinstallazione d(ambiente, rapporto, visto, {scelte, false, true});
    auto esito = d.esegui([](const std::string&, std::optional<double>) {});
    return {std::move(esito), d.registro()};
}

std::vector<std::string> nelCestino(const fs::path& casa) {
    std::vector<std::string> nomi;
    for (const auto& v : support::contenuto(casa / ".Trash")) nomi.push_back(v.filename().string());
    std::sort(nomi.begin(), nomi.end());
    return nomi;
}

// Data of a folder outside the home, shown inside it by a bind mount, is never moved (a
// move would copy it into the home and delete it where it lives); an item holding such a
// mount stays whole. Both say why.
TEST(CestinoDiProva, NienteDiMontatoDaFuoriSiSposta) {
    prova::CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path casa = c / "casa", fuori = c / "sentinella";
        prova::riempi(fuori / "com.kelvart.tavelo", 60, 10);
        prova::scriviFile(fuori / "com.kelvart.tavelo.plist", "estraneo");
        const auto sentinellaPrima = prova::albero(fuori);
        const fs::path caches = casa / "Library" / "Caches";
        const fs::path contenitore = casa / "Library" / "Containers" / "com.kelvart.tavelo";
        fs::create_directories(caches);
        prova::scriviFile(contenitore / "Data" / "proprio", "della casa");
        fs::create_directories(contenitore / "Data" / "montato");
        if (mount(fuori.c_str(), caches.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(fuori.c_str(), (contenitore / "Data" / "montato").c_str(), nullptr, MS_BIND,
                  nullptr) != 0)
            return "no bind mount";
        const auto contenitorePrima = prova::albero(contenitore);

        const auto corsa = togli(casa, {caches / "com.kelvart.tavelo",
                                        caches / "com.kelvart.tavelo.plist", contenitore});
        std::ostringstream errori;
        if (prova::albero(contenitore) != contenitorePrima) errori << "container changed; ";
        umount2(caches.c_str(), MNT_DETACH);
        umount2((contenitore / "Data" / "montato").c_str(), MNT_DETACH);
        if (prova::albero(fuori) != sentinellaPrima) errori << "foreign data changed; ";
        if (!nelCestino(casa).empty()) errori << "something in the Trash; ";
        const std::string daFuori = " — e' su un volume montato da fuori della casa di prova";
        const std::vector<std::string> attesi = {
            "Resti di Tavelo: " + (caches / "com.kelvart.tavelo").string() + daFuori,
            "Resti di Tavelo: " + (caches / "com.kelvart.tavelo.plist").string() + daFuori,
            "Resti di Tavelo: " + contenitore.string() +
                " — contiene un volume montato, che non si sposta con il resto"};
        if (corsa.esito.nonTolti != attesi)
            for (const auto& riga : corsa.esito.nonTolti) errori << "[" << riga << "] ";
        if (std::find(corsa.registro.begin(), corsa.registro.end(),
                      "NON spostato: " + contenitore.string() +
                          attesi[2].substr(attesi[2].find(" — "))) == corsa.registro.end())
            errori << "no log line; ";
        return errori.str();
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "");
}

// A ".Trash" that is no folder of the home itself: nothing is moved anywhere, and the reason
// is said.
TEST(CestinoDiProva, UnCestinoCheNonEDellaCasaNonSiUsa) {
    prova::CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path casa = c / "casa", fuori = c / "fuori";
        std::ostringstream errori;
        const std::vector<std::pair<const char*, std::function<bool()>>> casi = {
            {"link",
             [&] {
                 fs::create_directory_symlink(fuori, casa / ".Trash");
                 return true;
             }},
            {"bind",
             [&] {
                 fs::create_directories(casa / ".Trash");
                 return mount(fuori.c_str(), (casa / ".Trash").c_str(), nullptr, MS_BIND,
                              nullptr) == 0;
             }},
        };
        for (const auto& [nome, prepara] : casi) {
            fs::create_directories(fuori);
            const fs::path voce = casa / "Library" / "Caches" / "com.kelvart.tavelo";
            prova::scriviFile(voce / "cache.db", "cache");
            if (!prepara()) return "no bind mount";
            const auto corsa = togli(casa, {voce});
            if (!fs::is_empty(fuori)) errori << nome << ": moved outside; ";
            if (prova::leggiFile(voce / "cache.db") != "cache") errori << nome << ": item lost; ";
            if (corsa.esito.nonTolti !=
                std::vector<std::string>{"Resti di Tavelo: " + voce.string() +
                                         " — il Cestino non e' una cartella propria (un "
                                         "collegamento, un file o un altro volume)"})
                errori << nome << ": no reason; ";
            umount2((casa / ".Trash").c_str(), MNT_DETACH);
            fs::remove_all(casa);
            fs::remove_all(fuori);
        }
        return errori.str();
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "");
}

// While the items are moved, another thread flips Library/Caches between the home's own
// folder and a link to a folder outside holding the same 400 names. Whatever the moment, an
// entry of the folder outside never reaches the Trash, the folder outside stays byte for
// byte, and every item is either moved or said to be left. For the test run's ".Trash" and
// for the freedesktop.org Trash of a normal run alike, with links on the way refused (no
// identity recorded) and followed once to an entry that must be the one the check saw.
TEST(CestinoDiProva, UnLinkCheCambiaDuranteLaCorsaNonPortaFuori) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa", fuori = c / "sentinella" / "Caches";
    const fs::path libreria = casa / "Library", trash = c / "dati" / "Trash";
    constexpr int voci = 400;
    for (int i = 0; i < voci; ++i)
        prova::scriviFile(fuori / ("com.kelvart.tavelo." + std::to_string(i)), "estraneo");
    const auto sentinellaPrima = prova::albero(c / "sentinella");
    fs::create_directories(libreria);
    fs::create_directory_symlink(fuori, libreria / "Caches-link");

    // What the check saw of each item, before the flips begin.
    std::map<std::string, piattaforma::IdentitaVoce> viste;
    const auto guarda = [&](const std::vector<fs::path>& elementi, piattaforma::Collegamenti via) {
        viste.clear();
        for (const auto& e : elementi)
            if (const auto vista = piattaforma::identitaVista(e, casa, via))
                viste.insert_or_assign(e.string(), *vista);
    };
    // Each way moves the items and gives how many it moved and where they went.
    using Modo = std::function<std::size_t(const std::vector<fs::path>&, std::size_t&)>;
    const auto normale = [&](const std::vector<fs::path>& elementi, std::size_t& lasciati,
                             bool conViste) {
        std::size_t spostati = 0;
        for (const auto& e : elementi) {
            const auto vista = conViste && viste.contains(e.string())
                                   ? std::optional(viste.at(e.string()))
                                   : std::nullopt;
            ++(piattaforma::spostaNelCestino(e, casa, trash, vista).arrivo ? spostati : lasciati);
        }
        return spostati;
    };
    const std::vector<
        std::tuple<const char*, Modo, fs::path, std::optional<piattaforma::Collegamenti>>>
        modi = {
            {"prova",
             [&](const std::vector<fs::path>& elementi, std::size_t& lasciati) {
                 const auto corsa = togli(casa, elementi);
                 lasciati = corsa.esito.nonTolti.size();
                 return corsa.esito.tolti.size();
             },
             casa / ".Trash", std::nullopt},
            {"prova, voci viste",
             [&](const std::vector<fs::path>& elementi, std::size_t& lasciati) {
                 const auto corsa = togli(casa, elementi, viste);
                 lasciati = corsa.esito.nonTolti.size();
                 return corsa.esito.tolti.size();
             },
             casa / ".Trash", piattaforma::Collegamenti::dentroCasa},
            {"normale",
             [&](const std::vector<fs::path>& elementi, std::size_t& lasciati) {
                 return normale(elementi, lasciati, false);
             },
             trash / "files", std::nullopt},
            {"normale, voci viste",
             [&](const std::vector<fs::path>& elementi, std::size_t& lasciati) {
                 return normale(elementi, lasciati, true);
             },
             trash / "files", piattaforma::Collegamenti::seguiti},
        };
    for (const auto& [modo, sposta, cestino, collegamenti] : modi) {
        std::size_t spostati = 0, lasciati = 0;
        const int giri =
            collegamenti ? 6 : 12;  // the ways with identities: fewer rounds, same meetings
        for (int giro = 0; giro < giri; ++giro) {
            std::vector<fs::path> elementi;
            fs::create_directories(libreria / "Caches");
            for (int i = 0; i < voci; ++i) {
                const std::string nome = "com.kelvart.tavelo." + std::to_string(i);
                prova::scriviFile(libreria / "Caches" / nome, "della casa");
                elementi.push_back(libreria / "Caches" / nome);
            }
            if (collegamenti) {
                guarda(elementi, *collegamenti);
                ASSERT_EQ(viste.size(), elementi.size()) << modo;
            }
            std::atomic<bool> fine = false;
            std::thread scambia([&] {
                while (!fine)  // "Caches" is the folder, then the link, then the folder, ...
                    renameat2(AT_FDCWD, (libreria / "Caches").c_str(), AT_FDCWD,
                              (libreria / "Caches-link").c_str(), RENAME_EXCHANGE);
            });
            std::size_t lasciatiQui = 0;
            const std::size_t spostatiQui = sposta(elementi, lasciatiQui);
            fine = true;
            scambia.join();
            if (fs::is_symlink(libreria / "Caches"))  // the folder back in its place
                renameat2(AT_FDCWD, (libreria / "Caches").c_str(), AT_FDCWD,
                          (libreria / "Caches-link").c_str(), RENAME_EXCHANGE);

            for (const auto& voce : support::contenuto(cestino))
                ASSERT_EQ(prova::leggiFile(voce), "della casa") << modo << " " << voce;
            ASSERT_EQ(prova::albero(c / "sentinella"), sentinellaPrima) << modo << " " << giro;
            ASSERT_EQ(spostatiQui + lasciatiQui, static_cast<std::size_t>(voci)) << modo;
            ASSERT_EQ(support::contenuto(cestino).size(), spostatiQui) << modo;
            spostati += spostatiQui;
            lasciati += lasciatiQui;
            fs::remove_all(casa / ".Trash");
            fs::remove_all(trash);
            fs::remove_all(libreria / "Caches");
        }
        std::printf("%s: moved %zu, left %zu of %d\n", modo, spostati, lasciati, giri * voci);
        EXPECT_GT(spostati, 0u) << modo;
        EXPECT_GT(lasciati, 0u) << modo;  // the flips did meet the moves
    }
}

// A name of 255 bytes still goes to the Trash: shortened so that the suffix fits, cut on a
// character boundary so that it stays valid UTF-8.
TEST(CestinoDiProva, UnNomeDi255ByteVaNelCestino) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa";
    std::vector<fs::path> elementi;
    for (const std::string riempitivo : {"a", "è", "€", "𝄞"}) {
        std::string nome = "com.kelvart.tavelo.";
        while (nome.size() + riempitivo.size() <= NAME_MAX) nome += riempitivo;
        nome.append(NAME_MAX - nome.size(), 'z');
        ASSERT_EQ(nome.size(), static_cast<std::size_t>(NAME_MAX));
        prova::scriviFile(casa / "Library" / "Caches" / nome, riempitivo);
        elementi.push_back(casa / "Library" / "Caches" / nome);
    }
    const auto corsa = togli(casa, elementi);
    EXPECT_EQ(corsa.esito.nonTolti, std::vector<std::string>{});
    const auto nomi = nelCestino(casa);
    ASSERT_EQ(nomi.size(), elementi.size());
    for (const auto& nome : nomi) {
        EXPECT_LE(nome.size(), static_cast<std::size_t>(NAME_MAX));
        EXPECT_EQ(support::utf8Valido(nome), nome);
        EXPECT_TRUE(nome.starts_with("com.kelvart.tavelo."));
        EXPECT_EQ(nome[nome.size() - 7], ' ');
    }
}

}  // namespace
