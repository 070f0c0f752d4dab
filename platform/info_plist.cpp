#include "platform/info_plist.h"

#include "platform/plist.h"

namespace piattaforma {

std::optional<std::map<std::string, std::string>> testiInfoPlist(
    const std::filesystem::path& bundle) {
    return testiPlist(bundle / "Contents" / "Info.plist");
}

std::optional<std::string> identificativoIn(const std::map<std::string, std::string>& testi) {
    const auto trovato = testi.find("CFBundleIdentifier");
    if (trovato == testi.end()) return std::nullopt;
    return trovato->second;
}

std::optional<std::string> identificativoDiBundle(const std::filesystem::path& bundle) {
    const auto testi = testiInfoPlist(bundle);
    if (!testi) return std::nullopt;
    return identificativoIn(*testi);
}

}  // namespace piattaforma
