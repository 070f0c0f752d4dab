// Folders the user may not read, seen by the built program run as a user without privileges:
// as root every folder is readable and the case would prove nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/comune/cartella.h"
#include "tests/comune/processo.h"
#include "tests/inspection/casa_finta.h"

namespace inspection {
namespace {
namespace fs = std::filesystem;

// Runs `--controlla` on `casa`, as nobody when the tests run as root.
prova::Risultato controllaSenzaPermessi(const fs::path& casa) {
    // Both branches below pass this same map, so the program sees the same home whichever user
    // starts it.
    const std::map<std::string, std::optional<std::string>> ambiente{
        {"TAVELO_DISINSTALLA_CASA", casa.string()}, {"HOME", casa.string()}};
    // A user without root's privileges is already bound by the permission bits, so the program can
    // be started directly.
    if (geteuid() != 0) return prova::esegui(ESEGUIBILE, {"--controlla"}, ambiente);
    // The user, the group and the supplementary groups all have to go: a group kept from root
    // could still open a folder through its group bits. setpriv then replaces itself with the
    // program, so the exit code is the program's own.
    return prova::esegui(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", ESEGUIBILE, "--controlla"}, ambiente);
}

// Sorted, so that the comparison does not depend on the order of the report. Elements without a
// path are skipped, but "elementi" itself must be there: on a const json, operator[] cannot add a
// missing key.
std::vector<std::string> percorsi(const nlohmann::json& rapporto) {
    std::vector<std::string> trovati;
    for (const auto& e : rapporto["elementi"])
        if (e.contains("percorso")) trovati.push_back(e["percorso"]);
    std::sort(trovati.begin(), trovati.end());
    return trovati;
}

TEST(Permessi, CartelleIlleggibiliNonDannoElementiEIlRapportoEsce) {
    // Root without setpriv has no way to drop its privileges here, and a run as root would read
    // everything.
    if (geteuid() == 0 && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is missing";
    prova::CartellaTemporanea cartella;
    const fs::path casa = cartella / "casa";
    const fs::path applicazioni = casa / "Applications";
    const fs::path libreria = casa / "Library";
    prova::creaBundle(applicazioni / "Tavelo.app", "com.kelvart.tavelo", "2.0");
    prova::creaBundle(applicazioni / "Chiusa.app", "com.kelvart.tavelo.demo", "1.0");
    prova::scriviFile(libreria / "Caches/com.kelvart.tavelo/Cache.db", "x");
    prova::scriviFile(libreria / "Preferences/com.kelvart.tavelo.plist", "x");
    // The size matters: 9000 bytes is the bound the check on the container's size uses further
    // down.
    prova::scriviFile(libreria / "Containers/com.kelvart.tavelo/Data/chiusa/segreto",
                      std::string(9000, 's'));
    prova::scriviFile(libreria / "Containers/com.kelvart.tavelo/Data/aperto", "x");
    prova::scriviFile(libreria / "Application Support/Tavelo Server/chiusa/tavelo.db", "x");

    // Everything is opened first, whatever the umask left, because the other user must be able to
    // pass through every parent folder. This has to come before the closing below, or it would
    // open those entries again.
    for (auto voce = fs::recursive_directory_iterator(cartella.percorso());
         voce != fs::recursive_directory_iterator(); ++voce)
        fs::permissions(voce->path(), voce->is_directory() ? fs::perms(0755) : fs::perms(0644));
    // The iterator visits what is inside the folder and not the folder itself, so the root gets
    // its mode separately.
    fs::permissions(cartella.percorso(), fs::perms(0755));
    // When root runs the tests it owns these files, so bits for the owner alone leave user 65534
    // with nothing.
    fs::permissions(applicazioni / "Chiusa.app/Contents/Info.plist", fs::perms::owner_read);
    fs::permissions(libreria / "Caches", fs::perms::owner_all);
    fs::permissions(libreria / "Containers/com.kelvart.tavelo/Data/chiusa", fs::perms::owner_all);
    fs::permissions(libreria / "Application Support/Tavelo Server/chiusa", fs::perms::owner_all);
    if (geteuid() != 0) {  // the owner reads its own files; take the bits from it too
        fs::permissions(applicazioni / "Chiusa.app/Contents/Info.plist", fs::perms::none);
        for (const char* chiusa : {"Caches", "Containers/com.kelvart.tavelo/Data/chiusa",
                                   "Application Support/Tavelo Server/chiusa"})
            fs::permissions(libreria / chiusa, fs::perms::none);
    }

    auto risultato = controllaSenzaPermessi(casa);
    ASSERT_EQ(risultato.codice, 0) << risultato.errori;
    const auto rapporto = nlohmann::json::parse(risultato.uscita);
    // What cannot be read is left out: Chiusa.app with its closed Info.plist, and the cache inside
    // the closed Caches. A readable folder with a closed one inside is still listed, as the
    // container and Tavelo Server show. The expected paths are written in sorted order, as
    // percorsi returns them.
    EXPECT_EQ(
        percorsi(rapporto),
        (std::vector<std::string>{(applicazioni / "Tavelo.app").string(),
                                  (libreria / "Application Support/Tavelo Server").string(),
                                  (libreria / "Containers/com.kelvart.tavelo").string(),
                                  (libreria / "Preferences/com.kelvart.tavelo.plist").string()}));
    for (const auto& e : rapporto["elementi"])
        if (e["id"] == "file:" + (libreria / "Containers/com.kelvart.tavelo").string()) {
            // The closed file alone has 9000 bytes, so a smaller total shows that it was not
            // counted.
            EXPECT_LT(e["byte"].get<std::int64_t>(), 9000);  // what could be read, no more
        }

    // An application folder that cannot be listed gives no app at all.
    fs::permissions(applicazioni, geteuid() == 0 ? fs::perms::owner_all : fs::perms::none);
    // Same tree, second run: only the mode of the applications folder has changed.
    risultato = controllaSenzaPermessi(casa);
    ASSERT_EQ(risultato.codice, 0) << risultato.errori;
    const auto senzaApp = nlohmann::json::parse(risultato.uscita);  // outlives the loop
    for (const auto& e : senzaApp["elementi"])
        EXPECT_FALSE(e["id"].get<std::string>().starts_with("app:")) << e["id"];
}

}  // namespace
}  // namespace inspection
