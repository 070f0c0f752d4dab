#pragma once
// The environment of a run: which home is inspected and cleaned, where apps are looked for,
// and whether it is a test home.

#include <filesystem>
#include <vector>

namespace app {

struct Ambiente {
    std::filesystem::path casa;
    std::vector<std::filesystem::path> applicazioni;
    bool prova = false;

    std::filesystem::path libreria() const { return casa / "Library"; }
    std::filesystem::path documenti() const { return casa / "Documents"; }

    /// The environment of this run, computed once from the process environment on first
    /// use (thread-safe); later changes of the variables have no effect.
    static Ambiente corrente();

    /// The environment for a given test-home variable value (none: unset) and real home.
    static Ambiente daVariabile(const char* casaProva, const std::filesystem::path& casaUtente);
};

}  // namespace app
