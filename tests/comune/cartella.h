#pragma once
// A fresh temporary folder per test, removed at the end, and small writers for fixtures.

#include <filesystem>
#include <string>
#include <string_view>

namespace prova {

class CartellaTemporanea {
  public:
    CartellaTemporanea();
    ~CartellaTemporanea();
    CartellaTemporanea(const CartellaTemporanea&) = delete;
    CartellaTemporanea& operator=(const CartellaTemporanea&) = delete;

    const std::filesystem::path& percorso() const { return percorso_; }
    std::filesystem::path operator/(const std::filesystem::path& resto) const {
        return percorso_ / resto;
    }

  private:
    std::filesystem::path percorso_;
};

/// Writes `contenuto` to `file`, creating the folders above it.
void scriviFile(const std::filesystem::path& file, std::string_view contenuto);

/// The whole content of a file; empty when it cannot be read.
std::string leggiFile(const std::filesystem::path& file);

/// Writes an executable shell script (`#!/bin/sh` is added in front).
void scriviScript(const std::filesystem::path& file, std::string_view corpo);

/// A tree of `file` small files of varied sizes spread over folders, with a hidden file.
void riempi(const std::filesystem::path& cartella, int file, int perCartella = 100);

}  // namespace prova
