#pragma once
// Space occupied on disk: allocated blocks, never following a symbolic link.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace piattaforma {

/// The allocated size of one entry itself (a link is measured as the link); 0 when it
/// cannot be read.
std::int64_t dimensioneAllocata(const std::filesystem::path& voce);

/// The cores this process may run on (its CPU affinity), at least 1.
int coriUtilizzabili();

/// How many walkers suit this process: 1 on one core (no thread at all, so the walk costs
/// what a plain walk does), otherwise the cores but never fewer than 8.
int camminatoriAdatti();

/// Walkers shared by every tree measured through them: one pool for a whole run, so that
/// items are walked together instead of each starting threads of its own. The threads
/// start with the first tree that has subfolders and end with the object.
class Camminatori {
  public:
    /// `quanti` walkers, the calling thread counted among them: 1 starts no thread at all.
    explicit Camminatori(int quanti = camminatoriAdatti());
    /// Ends the pool's threads; no `alberi` may still be running.
    ~Camminatori();
    Camminatori(const Camminatori&) = delete;
    Camminatori& operator=(const Camminatori&) = delete;

    /// The size of each folder, in the order given, each as `dimensioneAlbero` gives it; the
    /// folders are walked together, the calling thread walking too until all are done. May
    /// be called from several threads at once.
    std::vector<std::int64_t> alberi(const std::vector<std::filesystem::path>& cartelle);

  private:
    struct Stato;
    std::unique_ptr<Stato> stato_;
};

/// The allocated size of every entry below the folder, at every depth, links met as entries
/// of their own and never followed; folders add nothing, the folder itself is not counted.
/// Unreadable subfolders are passed over, and so is every folder on another mount than the
/// folder's own (a mount point below it, a bind mount of the same file system included); 0
/// when the folder cannot be opened or is itself a symbolic link. Walks on a pool of its
/// own (see `Camminatori`); memory grows with the number of folders waiting, not of files.
std::int64_t dimensioneAlbero(const std::filesystem::path& cartella);

}  // namespace piattaforma
