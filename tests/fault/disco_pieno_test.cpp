// The safety copy on a full disk: Documents is a 2 MB file system of its own (a private mount
// namespace, so nobody else sees it) and the data to copy is several times that.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/comune/cartella.h"
#include "tests/comune/processo.h"
#include "tests/fault/originali.h"

namespace prova {
namespace {
namespace fs = std::filesystem;

TEST(DiscoPieno, LaCopiaSiFermaMaNessunOriginaleSiPerdeENessunaCopiaMente) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    CartellaTemporanea tmp;
    const fs::path casa = tmp / "casa";
    casaDemo(casa);
    // 6 MB of data in the client's container, in files of 100 KB that cannot all fit.
    const fs::path dati = casa / "Library/Containers/com.kelvart.tavelo/Data/Documents/grandi";
    for (int i = 0; i < 60; ++i)
        scriviFile(dati / ("f" + std::to_string(i)),
                   std::string(100 * 1024, static_cast<char>('A' + i % 26)));
    const auto scelti = sceltiDaRapporto(casa);
    ASSERT_FALSE(scelti.empty());
    fs::create_directories(casa / "Documents");
    fs::create_directories(tmp / "copiato");

    // In the namespace: mount, run, and bring out what Documents holds before it vanishes.
    const std::string passi =
        "mount -t tmpfs -o size=2m tmpfs \"$1\" || exit 77\n"
        "TAVELO_DISINSTALLA_CASA=\"$2\" \"$3\" --esegui-prova > \"$4/esito.json\"\n"
        "echo $? > \"$4/codice\"\n"
        "cp -a \"$1/.\" \"$4/documenti\"\n";
    const auto risultato =
        esegui("/usr/bin/unshare", {"--mount", "--propagation", "private", "/bin/sh", "-c", passi,
                                    "sh", (casa / "Documents").string(), casa.string(), ESEGUIBILE,
                                    (tmp / "copiato").string()});
    if (risultato.codice == 77 || !fs::exists(tmp / "copiato/codice"))
        GTEST_SKIP() << "this machine allows no private mount namespace or tmpfs: "
                     << risultato.errori;
    ASSERT_EQ(leggiFile(tmp / "copiato/codice"), "0\n") << risultato.errori;

    const auto esito = nlohmann::json::parse(leggiFile(tmp / "copiato/esito.json"), nullptr, false);
    ASSERT_FALSE(esito.is_discarded());
    // The outcome says the space ran out and how much was copied, not that files were
    // unreadable; the copy's name says it is incomplete, and so does the log.
    bool senzaSpazio = false;
    for (const auto& riga : esito["nonTolti"]) {
        const auto testo = riga.get<std::string>();
        senzaSpazio |= testo.starts_with(
                           "La copia di sicurezza si e' fermata perche' in Documenti non c'era "
                           "piu' spazio: copiati ") &&
                       testo.find(" MB di ") != std::string::npos &&
                       testo.find("; mancano ") != std::string::npos;
        EXPECT_EQ(testo.find("non si potevano leggere"), std::string::npos) << testo;
    }
    EXPECT_TRUE(senzaSpazio) << esito.dump(2);
    EXPECT_TRUE(esito["copia"].get<std::string>().ends_with(" (incompleta)")) << esito.dump(2);

    for (const auto& guasto : verificaOriginali(casa, scelti)) ADD_FAILURE() << guasto;
    // What the copy holds is whole: no file cut short by the full disk stays in it.
    fs::path copia;
    for (const auto& voce : fs::directory_iterator(tmp / "copiato/documenti"))
        if (voce.path().filename().string().starts_with(
                "Tavelo - copia prima della disinstallazione "))
            copia = voce.path();
    ASSERT_FALSE(copia.empty());
    EXPECT_TRUE(copia.filename().string().ends_with(" (incompleta)")) << copia;
    for (const auto& voce : fs::directory_iterator(tmp / "copiato/documenti"))
        if (voce.path().extension() == ".txt") {
            EXPECT_EQ(leggiFile(voce.path()).find(", file non copiati: 0"), std::string::npos);
        }
    std::size_t copiati = 0;
    std::error_code errore;
    for (const auto& voce :
         fs::directory_iterator(copia / "com.kelvart.tavelo/Data/Documents/grandi", errore))
        copiati += voce.is_regular_file();
    EXPECT_LT(copiati, 60u) << "the disk was never full";
    for (const auto& diversa : copieDiverse(casa, copia, scelti))
        ADD_FAILURE() << "in the copy but not as the original: " << diversa;
}

}  // namespace
}  // namespace prova
