#pragma once
// A small test home for the window flows: one client app, its container and its queue
// databases, made of real files.

#include <filesystem>
#include <string>

#include "base/ambiente.h"
#include "tests/comune/cartella.h"

namespace prova {

class CasaFinestra {
  public:
    CasaFinestra();

    const std::filesystem::path& casa() const { return casa_; }
    base::Ambiente ambiente() const { return base::Ambiente::daVariabile(casa_.c_str(), {}, {}); }
    std::filesystem::path app() const { return casa_ / "Applications" / "Tavelo.app"; }
    std::filesystem::path documenti() const;

    /// A plain queue database with `modifiche` unsent CRM changes.
    void codaSemplice(const std::string& nome, int modifiche) const;
    /// A queue database that no library can read.
    void codaIllegibile(const std::string& nome) const;
    /// An encrypted queue database with `modifiche` unsent changes, Debian's SQLCipher in the
    /// app and the key in a test key file; returns that file.
    std::filesystem::path codaCifrata(const std::string& nome, const std::string& chiave,
                                      int modifiche) const;

  private:
    CartellaTemporanea cartella_;
    std::filesystem::path casa_;
};

}  // namespace prova
