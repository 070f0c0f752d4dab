/*
 * Builds app bundles and tool paths for the inspection tests, runs the check and picks items out
 * of its report.
 */
#include "tests/inspection/casa_finta.h"

#include "tests/comune/cartella.h"

namespace prova {
namespace fs = std::filesystem;

fs::path creaBundle(const fs::path& bundle, const std::string& id, const std::string& breve,
                    const std::string& build, Formato formato) {
    ValoriPlist valori{{"CFBundleIdentifier", id}};
    // An empty argument leaves the key out altogether, so a list with an empty value has to be
    // written with scriviInfoPlist.
    if (!breve.empty()) valori.emplace_back("CFBundleShortVersionString", breve);
    if (!build.empty()) valori.emplace_back("CFBundleVersion", build);
    scriviInfoPlist(bundle, valori, formato);
    // These 10,000 bytes give the bundle a weight well above that of a link to it.
    scriviFile(bundle / "Contents" / "MacOS" / "eseguibile", std::string(10000, 'x'));
    return bundle;
}

// Only paths are set and nothing is created; a script written later at one of them is what the
// check will run.
support::Strumenti strumentiAssenti(const fs::path& cartella) {
    support::Strumenti strumenti;
    strumenti.mdfind = (cartella / "mdfind").string();
    strumenti.profiles = (cartella / "profiles").string();
    strumenti.defaults = (cartella / "defaults").string();
    strumenti.docker = {(cartella / "docker").string()};
    strumenti.dockerDesktop = (cartella / "Docker.app").string();
    return strumenti;
}

records::Rapporto controlla(inspection::Controllo& controllo) {
    // The check is taken by reference, so a test can read what it gathered, such as appClient,
    // after the run.
    return controllo.esegui([](const std::string&, std::optional<double>) {});
}

std::vector<records::Elemento> delGruppo(const records::Rapporto& rapporto,
                                         records::Gruppo gruppo) {
    std::vector<records::Elemento> trovati;
    for (const auto& e : rapporto.elementi)
        if (e.gruppo == gruppo) trovati.push_back(e);
    return trovati;
}

}  // namespace prova
