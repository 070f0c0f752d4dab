#pragma once
// A fake Mac with three users made by the demo generator (anna at the console and bruno
// with the client's data, carla clean), and the program run against it as root or as one
// of its users.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/comune/cartella.h"
#include "tests/comune/processo.h"

namespace prova {

class RadiceProva {
  public:
    /// Generates the root (as root: every home its user's), anna's uid `primo`, bruno's and
    /// carla's the next two. `pronta()` false when it failed.
    explicit RadiceProva(unsigned primo = primoUid);
    static constexpr unsigned primoUid = 3501;

    unsigned anna() const { return primo_; }
    unsigned bruno() const { return primo_ + 1; }
    bool pronta() const { return pronta_; }
    const std::filesystem::path& radice() const { return radice_; }
    std::filesystem::path casa(const std::string& utente) const {
        return radice_ / "Users" / utente;
    }
    /// Beside the root, never under it: where a planted link may try to lead.
    std::filesystem::path fuori() const { return tmp_ / "fuori"; }

    /// The program with `argomenti`, `TAVELO_DISINSTALLA_RADICE` the root, no test home.
    Risultato esegui(const std::vector<std::string>& argomenti) const;
    /// The same as the user `uid` (root's rights dropped).
    Risultato eseguiCome(unsigned uid, const std::vector<std::string>& argomenti) const;

    /// Writes a managed setting (XML plist body of a dict) for the machine (`utente` empty) or
    /// a user, owned by `proprietario` with mode `modo`.
    void imposta(const std::string& utente, const std::string& corpo, unsigned proprietario = 0,
                 unsigned modo = 0644) const;

  private:
    CartellaTemporanea tmp_;
    unsigned primo_;
    std::filesystem::path radice_;
    bool pronta_ = false;
};

/// The whole plist text of a dict with `corpo` inside.
std::string plistDi(const std::string& corpo);

}  // namespace prova
