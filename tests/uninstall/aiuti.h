#pragma once
// Fixtures of the uninstall tests: trees compared by content, fake running apps.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace prova {

/// Every entry below `cartella` by relative path: "D" for a folder, "F:" + bytes for a file,
/// "L:" + target for a link (never followed).
std::map<std::string, std::string> albero(const std::filesystem::path& cartella);

/// Every entry below `cartella` by relative path with its type, permission bits and content
/// ("D:" + mode, "F:" + mode + ":" + bytes, "P:" + mode for a fifo, "L:" + target, never
/// followed), leaving out the entries named in `fuori` at the top.
std::map<std::string, std::string> fotografia(const std::filesystem::path& cartella,
                                              const std::set<std::string>& fuori = {});

/// One entry by content: "F:" + bytes, "L:" + target, or its folder's `albero` flattened;
/// "-" when nothing is there.
std::string impronta(const std::filesystem::path& voce);

/// A tree of `file` small files of varied sizes spread over folders, with a hidden file.
void riempi(const std::filesystem::path& cartella, int file, int perCartella = 100);

/// An app bundle `X.app` whose Info.plist has CFBundleIdentifier `id` (and CFBundleName when
/// `nome` is not empty), its executable a copy of `programma`. The executable's path.
std::filesystem::path bundleFinto(const std::filesystem::path& app, const std::string& id,
                                  const std::string& nome, const std::filesystem::path& programma);

/// Starts `eseguibile` with `argomenti` (its own name first) and waits until the platform
/// lists it as a running app. Its process id.
pid_t avviaApp(const std::filesystem::path& eseguibile, const std::vector<std::string>& argomenti);

/// Copies the tree `da` to the new entry `a` the way the safety copy does; the number of
/// entries left out.
std::int64_t copiaComeLaCopiaDiSicurezza(const std::filesystem::path& da,
                                         const std::filesystem::path& a);

/// The lines of a text split at line feeds; the piece after the last one is kept, even empty.
std::vector<std::string> righe(const std::string& testo);

}  // namespace prova
