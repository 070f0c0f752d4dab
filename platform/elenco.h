#pragma once
// Reading a held folder's entries one by one, the stream owned like a descriptor.

#include <dirent.h>

#include <memory>

namespace piattaforma {

/// The entries of a held folder as readdir gives them, "." and ".." left out, from a
/// descriptor of its own (opened again beneath the held one, so that its reading position is
/// its own); the stream is closed when the value goes. Empty when the folder cannot be read.
class Elenco {
  public:
    explicit Elenco(int cartella);

    explicit operator bool() const noexcept { return static_cast<bool>(flusso_); }
    /// The next entry's name; null at the end or on a read error.
    const char* prossimo();

  private:
    struct Chiusura {
        void operator()(DIR* flusso) const noexcept;
    };
    std::unique_ptr<DIR, Chiusura> flusso_;
};

}  // namespace piattaforma
