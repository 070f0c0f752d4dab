#pragma once
// The running program's own bundle and its resources.

#include <filesystem>
#include <optional>
#include <string>

namespace piattaforma {

/// The main bundle: the `X.app` folder around the resolved executable when it stands in
/// `X.app/Contents/MacOS/`, otherwise the executable's own folder.
std::filesystem::path percorsoBundle();

/// The resource `nome.estensione`: inside `Contents/Resources` of a bundle, beside the
/// executable otherwise. None when no such file exists.
std::optional<std::filesystem::path> risorsa(const std::string& nome,
                                             const std::string& estensione);

/// The module file `nome` of the main bundle: in its `Contents/Frameworks` when the program
/// runs inside a bundle, beside the executable otherwise.
std::filesystem::path moduloNelBundle(const std::string& nome);

/// CFBundleIdentifier of the main bundle's Info.plist, when it has one as text.
std::optional<std::string> identificativoBundle();

/// The bundle folder around an executable at `X.app/Contents/MacOS/NAME`, if it stands there.
std::optional<std::filesystem::path> bundleAttorno(const std::filesystem::path& eseguibile);

}  // namespace piattaforma
