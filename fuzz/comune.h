#pragma once
// What every fuzz target shares: stopping on a broken property, and a private scratch folder.

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

/// Stops the run when a property does not hold, so that libFuzzer keeps the input.
inline void verifica(bool condizione, const char* cosa) {
    if (condizione) return;
    std::fprintf(stderr, "proprietà violata: %s\n", cosa);
    std::abort();
}

/// A folder of this process's own below the system's temporary folder, made on first use and
/// removed when the target exits normally.
inline const std::filesystem::path& cartellaDiLavoro() {
    static const std::filesystem::path cartella = [] {
        std::error_code errore;
        auto percorso = std::filesystem::temp_directory_path(errore) /
                        ("disinstalla-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(percorso, errore);
        return percorso;
    }();
    // Registered once the path exists, so that it runs before the path is destroyed.
    static const bool pulizia = std::atexit([] {
                                    std::error_code errore;
                                    std::filesystem::remove_all(cartellaDiLavoro(), errore);
                                }) == 0;
    (void)pulizia;
    return cartella;
}

}  // namespace fuzz
