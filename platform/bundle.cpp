#include "platform/bundle.h"

#include "platform/info_plist.h"

namespace piattaforma {
namespace fs = std::filesystem;

namespace {

fs::path eseguibileProprio() {
    std::error_code errore;
    fs::path percorso = fs::read_symlink("/proc/self/exe", errore);
    return errore ? fs::path() : percorso;
}

bool dentroUnBundle(const fs::path& bundle) {
    return bundle.extension() == ".app";
}

}  // namespace

std::optional<fs::path> bundleAttorno(const fs::path& eseguibile) {
    const fs::path macos = eseguibile.parent_path();
    const fs::path contents = macos.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
    const fs::path bundle = contents.parent_path();
    if (!dentroUnBundle(bundle)) return std::nullopt;
    return bundle;
}

fs::path percorsoBundle() {
    const fs::path eseguibile = eseguibileProprio();
    if (auto bundle = bundleAttorno(eseguibile)) return *bundle;
    return eseguibile.parent_path();
}

std::optional<fs::path> risorsa(const std::string& nome, const std::string& estensione) {
    const fs::path eseguibile = eseguibileProprio();
    const fs::path cartella = bundleAttorno(eseguibile)
                                  ? *bundleAttorno(eseguibile) / "Contents" / "Resources"
                                  : eseguibile.parent_path();
    const fs::path file = cartella / (nome + "." + estensione);
    std::error_code errore;
    if (!fs::is_regular_file(file, errore)) return std::nullopt;
    return file;
}

fs::path moduloNelBundle(const std::string& nome) {
    const fs::path bundle = percorsoBundle();
    if (dentroUnBundle(bundle)) return bundle / "Contents" / "Frameworks" / nome;
    return bundle / nome;
}

std::optional<std::string> identificativoBundle() {
    const auto bundle = bundleAttorno(eseguibileProprio());
    if (!bundle) return std::nullopt;
    return identificativoDiBundle(*bundle);
}

}  // namespace piattaforma
