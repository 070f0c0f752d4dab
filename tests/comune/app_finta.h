#pragma once
// Fake running apps: a bundle whose executable is a copy of a real program, started and
// waited for until the platform lists it among the running apps.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/comune/info_plist.h"

namespace prova {

/// A copy of `programma` as the executable `Contents/MacOS/<nome>` of the bundle `app`
/// (folders made), which every user may run. Its path.
std::filesystem::path eseguibileFinto(const std::filesystem::path& app,
                                      const std::filesystem::path& programma,
                                      const std::string& nome = "programma");

/// An app bundle `app` whose Info.plist has CFBundleIdentifier `id` (and CFBundleName when
/// `nome` is not empty), its executable a copy of `programma`. The executable's path.
std::filesystem::path bundleFinto(const std::filesystem::path& app, const std::string& id,
                                  const std::string& nome, const std::filesystem::path& programma);

/// Starts `eseguibile` with `argomenti` (its own name first) and waits until the platform
/// lists it as a running app. Its process id; -1 when it ended before being listed.
pid_t avviaApp(const std::filesystem::path& eseguibile, const std::vector<std::string>& argomenti);

}  // namespace prova
