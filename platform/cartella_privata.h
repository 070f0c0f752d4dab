#pragma once
// A private folder of this program's own, for the files an outside tool reads or writes.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/descrittore.h"

namespace piattaforma {

/// A folder of this program's own for the files an outside tool reads or writes: made new,
/// mode 0700, in `$TMPDIR` when that names a folder, else in /tmp, and held by a descriptor;
/// checked to be a folder of this user with no access for others. Removed with what it holds
/// when the value goes. Empty when none could be made (nothing throws).
class CartellaPrivata {
  public:
    CartellaPrivata() = default;
    explicit CartellaPrivata(const std::string& prefisso);
    ~CartellaPrivata();
    CartellaPrivata(CartellaPrivata&&) = default;
    CartellaPrivata& operator=(CartellaPrivata&&) = delete;

    explicit operator bool() const { return static_cast<bool>(cartella_); }
    int fd() const { return cartella_.fd(); }
    /// The path an outside tool is given for the entry `nome` inside it.
    std::filesystem::path percorso(const std::string& nome) const { return percorso_ / nome; }
    /// The content of the regular file `nome` inside it (never a link), at most `massimo`
    /// bytes; none otherwise.
    std::optional<std::string> leggi(const std::string& nome, std::size_t massimo) const;

  private:
    Descrittore sopra_;
    Descrittore cartella_;
    std::string nome_;
    std::filesystem::path percorso_;
};

}  // namespace piattaforma
