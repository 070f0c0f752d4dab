// The safety copy of the uninstall: where it may go, what it leaves out and how it says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/posto.h"
#include "support/file.h"
#include "support/formati.h"
#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/isolato.h"
#include "tests/comune/processo.h"
#include "tests/platform/alberi_di_prova.h"
#include "uninstall/disinstallazione.h"

namespace {
namespace fs = std::filesystem;
using prova::alberoVario;
using prova::CartellaTemporanea;
using prova::suUnCore;

// The uninstall of a test home with its data items chosen and the copy asked for.
struct Corsa {
    records::Esito esito;
    std::vector<std::string> registro;
    std::vector<std::string> fasi;  // the progress texts, in order
};

Corsa disinstalla(const fs::path& casa, const std::vector<fs::path>& dati, bool prova = true,
                  uninstall::Fermata fermati = {},
                  const std::map<std::string, piattaforma::IdentitaVoce>& viste = {}) {
    records::Rapporto rapporto;
    records::Scelte scelte{{}, true, true};
    for (const auto& d : dati) {
        rapporto.elementi.push_back({"file:" + d.string(), records::Gruppo::dati, "Dati locali", "",
                                     d.string(), support::peso(d), true});
        scelte.elementi.push_back(rapporto.elementi.back().id);
    }
    const base::Ambiente ambiente{casa, {}, prova ? base::Casa::prova : base::Casa::reale};
    support::Strumenti strumenti;
    strumenti.defaults = "/bin/true";
    uninstall::Visto visto;
    visto.identita = viste;
    uninstall::Disinstallazione d(ambiente, rapporto, visto, scelte, strumenti);
    Corsa corsa;
    corsa.esito = d.esegui(
        [&](const std::string& fase, std::optional<double>) { corsa.fasi.push_back(fase); },
        std::move(fermati));
    corsa.registro = d.registro();
    return corsa;
}

std::vector<std::string> copieIn(const fs::path& cartella) {
    std::vector<std::string> nomi;
    for (const auto& v : support::contenuto(cartella))
        if (v.filename().string().starts_with("Tavelo - copia")) nomi.push_back(v.filename());
    return nomi;
}

bool haRiga(const std::vector<std::string>& righe, const std::string& inizio) {
    return std::any_of(righe.begin(), righe.end(),
                       [&](const std::string& r) { return r.starts_with(inizio); });
}

TEST(CopiaDiSicurezza, InProvaDocumentsCheEsceDallaCasaNonSiUsa) {
    CartellaTemporanea cartella;
    const fs::path casa = cartella / "casa";
    const fs::path dati = casa / "Library/Containers/com.kelvart.tavelo";
    prova::riempi(dati, 20);
    fs::create_directories(cartella / "fuori");
    fs::create_directory_symlink(cartella / "fuori", casa / "Documents");
    const auto corsa = disinstalla(casa, {dati});
    EXPECT_EQ(corsa.esito.nonTolti.at(0),
              "Copia di sicurezza non creata: Documents e' un link, e in prova la copia si fa "
              "solo dentro la casa di prova");
    EXPECT_FALSE(corsa.esito.copia);
    EXPECT_EQ(copieIn(cartella / "fuori"), std::vector<std::string>{});
}

// Outside test mode Documents may be a link, but never into what is copied: the copy would
// copy itself.
TEST(CopiaDiSicurezza, MaiDentroCioCheCopia) {
    CartellaTemporanea cartella;
    const fs::path casa = cartella / "casa";
    const fs::path dati = casa / "Library/Containers/com.kelvart.tavelo";
    const auto esito = prova::inIsolamento([&]() -> std::string {
        setenv("HOME", casa.c_str(), 1);
        setenv("XDG_DATA_HOME", (cartella / "xdg").c_str(), 1);
        prova::riempi(dati / "Data/Library", 20);
        fs::create_directories(dati / "Data/Documents");
        fs::create_directory_symlink(dati / "Data/Documents", casa / "Documents");
        const auto corsa = disinstalla(casa, {dati}, false);
        std::string testo = corsa.esito.nonTolti.empty() ? "" : corsa.esito.nonTolti[0];
        testo += corsa.esito.copia ? " copia: " + *corsa.esito.copia : "";
        const fs::path documenti = fs::exists(dati) ? dati / "Data/Documents" : casa / "Documents";
        for (const auto& nome : copieIn(documenti)) testo += " trovata: " + nome;
        return testo;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(
        *esito,
        "Copia di sicurezza non creata: la cartella Documents sta dentro i dati da copiare (" +
            dati.string() + ")");
}

// What the copy could not take is said in the outcome and the log; a copy that ran to its end
// takes its dated name all the same (only a stop, a kill or a full disk leave it "incompleta").
TEST(CopiaDiSicurezza, UnaCopiaFinitaConMancanzePrendeIlSuoNome) {
    CartellaTemporanea cartella;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        const fs::path casa = cartella / "casa";
        const fs::path dati = casa / "Library/Containers/com.kelvart.tavelo";
        prova::riempi(dati / "Data", 30);
        fs::create_directories(dati / "Data/volume");
        if (!prova::montaTmpfs((dati / "Data/volume").string(), "1m")) return "no tmpfs";
        prova::scriviFile(dati / "Data/volume/f", "x");
        const auto corsa = disinstalla(casa, {dati});
        std::string testo;
        for (const auto& r : corsa.esito.nonTolti) testo += r + "\n";
        testo += fs::path(corsa.esito.copia.value_or("")).filename().string() + "\n";
        for (const auto& r : corsa.registro)
            if (r.starts_with("Copia di sicurezza")) testo += r.substr(r.find(" — ")) + "\n";
        return testo;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    const std::string nome = "Tavelo - copia prima della disinstallazione ";
    EXPECT_NE(esito->find("Nella copia di sicurezza mancano 1 voci che stanno su un altro "
                          "volume: non sono state copiate.\n"),
              std::string::npos)
        << *esito;
    EXPECT_NE(esito->find("\n" + nome), std::string::npos) << *esito;
    // The item holds a mount point, so it is not moved either.
    EXPECT_NE(esito->find(" — contiene un volume montato, che non si sposta con il resto\n"),
              std::string::npos)
        << *esito;
    EXPECT_EQ(esito->find("(incompleta)"), std::string::npos) << *esito;
    EXPECT_NE(esito->find("\n" + nome + support::dataPerNomi() + "\n"), std::string::npos)
        << *esito << "unless the minute just changed";
    EXPECT_NE(esito->find(", file non copiati: 1\n"), std::string::npos) << *esito;

    const fs::path casa = cartella / "intera";
    prova::riempi(casa / "Library/Containers/com.kelvart.tavelo", 30);
    const auto intera = disinstalla(casa, {casa / "Library/Containers/com.kelvart.tavelo"});
    ASSERT_TRUE(intera.esito.copia);
    EXPECT_EQ(intera.esito.nonTolti, std::vector<std::string>{});
    EXPECT_EQ(fs::path(*intera.esito.copia).filename(), nome + support::dataPerNomi())
        << "unless the minute just changed";
    EXPECT_EQ(copieIn(casa / "Documents").size(), 1u);
}

// An item whose entry is not the one the check saw by the time of the copy (another folder put
// under its name, or its folder reached through a link that now leads to another Library) is
// left out of the copy and said, and the other items are copied; nothing of the other entry
// is in the copy, which the restore would put back in the item's place.
TEST(CopiaDiSicurezza, CopiaSoloLeVociVisteNelControllo) {
    struct Caso {
        const char* nome;
        std::function<void(const fs::path& casa, const fs::path& voce)> cambia;
    };
    const Caso casi[] = {
        {"another folder under the name",
         [](const fs::path&, const fs::path& voce) {
             fs::rename(voce, voce.string() + ".vero");
             prova::scriviFile(voce / "altro", "di un altro");
         }},
        {"the Library link turned",
         [](const fs::path& casa, const fs::path&) {
             fs::remove(casa / "Library");
             fs::create_directory_symlink(casa / "AltraLibrary", casa / "Library");
         }},
    };
    for (const auto& caso : casi) {
        CartellaTemporanea cartella;
        const fs::path casa = cartella / "casa";
        fs::create_directories(casa / "VeraLibrary");
        fs::create_directory_symlink(casa / "VeraLibrary", casa / "Library");
        const fs::path voce = casa / "Library/Containers/com.kelvart.tavelo";
        const fs::path resta = casa / "Documenti-tavelo";
        prova::riempi(voce, 5);
        prova::riempi(resta, 3);
        prova::scriviFile(casa / "AltraLibrary/Containers/com.kelvart.tavelo/altro", "di un altro");
        std::map<std::string, piattaforma::IdentitaVoce> viste;
        for (const auto& p : {voce, resta})
            viste.emplace(p.string(), *piattaforma::identitaVista(
                                          p, casa, piattaforma::Collegamenti::dentroCasa));
        caso.cambia(casa, voce);
        const auto corsa = disinstalla(casa, {voce, resta}, true, {}, viste);
        ASSERT_TRUE(corsa.esito.copia) << caso.nome;
        const auto copia = prova::albero(*corsa.esito.copia);
        for (const auto& [nome, contenuto] : copia)
            EXPECT_EQ(contenuto.find("di un altro"), std::string::npos) << caso.nome << " " << nome;
        EXPECT_TRUE(fs::exists(fs::path(*corsa.esito.copia) / "Documenti-tavelo")) << caso.nome;
        EXPECT_NE(std::find(corsa.esito.nonTolti.begin(), corsa.esito.nonTolti.end(),
                            "Nella copia di sicurezza mancano 1 elementi che non sono piu' quelli "
                            "visti nel controllo: non sono stati copiati (" +
                                voce.string() + ")."),
                  corsa.esito.nonTolti.end())
            << caso.nome;
    }
}

// A stop asked during the copy: nothing goes to the Trash, the copy is named incomplete, the
// outcome and the log say it was interrupted, and the log is written.
TEST(CopiaDiSicurezza, UnaFermataDuranteLaCopia) {
    CartellaTemporanea cartella;
    const fs::path casa = cartella / "casa";
    const fs::path dati = casa / "Library/Containers/com.kelvart.tavelo";
    prova::riempi(dati, 200, 20);
    const auto prima = prova::albero(dati);
    int chiesto = 0;
    const auto corsa = disinstalla(casa, {dati}, true, [&] { return ++chiesto > 50; });
    EXPECT_EQ(prova::albero(dati), prima);
    EXPECT_FALSE(fs::exists(casa / ".Trash") && !fs::is_empty(casa / ".Trash"));
    ASSERT_TRUE(corsa.esito.copia);
    EXPECT_TRUE(corsa.esito.copia->ends_with(" (incompleta)")) << *corsa.esito.copia;
    EXPECT_EQ(corsa.esito.tolti, std::vector<std::string>{});
    EXPECT_TRUE(haRiga(corsa.esito.nonTolti, "Disinstallazione interrotta: "));
    EXPECT_TRUE(haRiga(corsa.esito.nonTolti, "Copia di sicurezza interrotta: copiati "));
    EXPECT_TRUE(haRiga(corsa.registro, "Disinstallazione interrotta"));
    ASSERT_TRUE(corsa.esito.registro);
    EXPECT_NE(prova::leggiFile(*corsa.esito.registro).find("interrotta"), std::string::npos);
}

// The lines with the home's path taken out.
std::vector<std::string> senzaCasa(std::vector<std::string> righe, const fs::path& casa) {
    for (auto& riga : righe)
        for (auto dove = riga.find(casa.string()); dove != std::string::npos;
             dove = riga.find(casa.string()))
            riga.replace(dove, casa.string().size(), "CASA");
    return righe;
}

// The uninstall's own account of a copy that fills Documents: the same progress texts in the
// same order and the same outcome lines with helpers as with one thread.
TEST(CopiaDiSicurezza, DocumentsPienaLaStessaStoriaConUnFiloOConMolti) {
    CartellaTemporanea cartella;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        std::vector<Corsa> corse;
        for (const char* nome : {"uno", "molti"}) {
            const fs::path casa = cartella / nome;
            const fs::path dati = casa / "Library/Containers/com.kelvart.tavelo";
            alberoVario(dati / "Data", 20);
            fs::create_directories(casa / "Documents");
            if (!prova::montaTmpfs((casa / "Documents").string(), "6m")) return "no tmpfs";
            corse.push_back(nome == std::string("uno")
                                ? suUnCore([&] { return disinstalla(casa, {dati}); })
                                : disinstalla(casa, {dati}));
        }
        std::string guasti;
        if (corse[0].fasi != corse[1].fasi) guasti += "progress told differently; ";
        if (senzaCasa(corse[0].esito.nonTolti, cartella / "uno") !=
            senzaCasa(corse[1].esito.nonTolti, cartella / "molti"))
            guasti += "other outcome lines; ";
        if (!haRiga(corse[1].esito.nonTolti,
                    "La copia di sicurezza si e' fermata perche' in Documenti non c'era piu' "
                    "spazio: copiati "))
            guasti += "Documents did not fill up; ";
        if (std::count_if(corse[1].fasi.begin(), corse[1].fasi.end(), [](const std::string& f) {
                return f.starts_with("Copio i dati locali in Documenti… ");
            }) < 50)
            guasti += "too few progress texts; ";
        return guasti;
    });
    if (!esito) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*esito, "");
}

}  // namespace
