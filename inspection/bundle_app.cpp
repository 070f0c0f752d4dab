/*
 * Answers what a bundle's Info.plist says about its identity and version. Both answers come from
 * the platform reader; the version is put together here from two keys, with a missing key read as
 * empty text.
 */
#include "inspection/bundle_app.h"

#include <map>

#include "platform/info_plist.h"

namespace inspection {
namespace {

using Testi = std::map<std::string, std::string>;

std::optional<Testi> infoPlist(const std::filesystem::path& bundle) {
    return piattaforma::testiInfoPlist(bundle);
}

std::string testo(const Testi& testi, const std::string& chiave) {
    const auto trovato = testi.find(chiave);
    return trovato == testi.end() ? std::string() : trovato->second;
}

}  // namespace

std::optional<std::string> bundleId(const std::filesystem::path& bundle) {
    return piattaforma::identificativoDiBundle(bundle);
}

std::string versione(const std::filesystem::path& bundle) {
    const auto testi = infoPlist(bundle);
    if (!testi) return {};
    const std::string breve = testo(*testi, "CFBundleShortVersionString");
    const std::string build = testo(*testi, "CFBundleVersion");
    // The build is added only when it says something new: "2.1" with build "45" gives "2.1 (build
    // 45)", while "2.1" with build "2.1" stays "2.1".
    if (!build.empty() && build != breve) return breve + " (build " + build + ")";
    return breve;
}

}  // namespace inspection
