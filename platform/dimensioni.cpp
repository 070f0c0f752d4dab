#include "platform/dimensioni.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/descrittore.h"

namespace piattaforma {
namespace {

std::int64_t byteAllocati(const struct stat& dati) {
    return static_cast<std::int64_t>(dati.st_blocks) * 512;
}

// Folders still to walk, shared by the walkers. Paths, not open descriptors: a wide tree
// would otherwise run out of descriptors and lose whole subtrees. Taken last-in first-out,
// so what waits stays about depth times breadth, never the number of files.
class Coda {
  public:
    void aggiungi(std::string cartella) {
        {
            std::lock_guard blocco(mutex_);
            cartelle_.push_back(std::move(cartella));
        }
        segnale_.notify_one();
    }

    bool vuota() {
        std::lock_guard blocco(mutex_);
        return cartelle_.empty();
    }

    /// The next folder, or none when every walker is idle and nothing is left.
    std::optional<std::string> prendi() {
        std::unique_lock blocco(mutex_);
        --attivi_;
        segnale_.wait(blocco, [&] { return !cartelle_.empty() || attivi_ == 0; });
        if (cartelle_.empty()) {
            segnale_.notify_all();
            return std::nullopt;
        }
        ++attivi_;
        std::string cartella = std::move(cartelle_.back());
        cartelle_.pop_back();
        return cartella;
    }

    void attiva(int quanti) { attivi_ = quanti; }

  private:
    std::mutex mutex_;
    std::condition_variable segnale_;
    std::vector<std::string> cartelle_;
    int attivi_ = 0;
};

// The mount of an open entry; 0 on kernels that cannot tell, where no folder is passed over.
std::uint64_t montaggioDi(int fd) {
    return montaggio(fd).value_or(0);
}

std::string figlia(const std::string& cartella, const char* nome) {
    std::string percorso = cartella;
    if (percorso.empty() || percorso.back() != '/') percorso += '/';
    return percorso += nome;
}

// Sums one folder's entries and queues its subfolders; a folder on another mount than
// `montaggio` (a mount point, a bind mount of the same file system too) is passed over.
std::int64_t leggiCartella(const std::string& percorso, std::uint64_t montaggio, Coda& coda) {
    const int fd = open(percorso.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;  // unreadable, or replaced by something else: passed over
    if (montaggioDi(fd) != montaggio) {
        std::ignore = close(fd);  // nothing to do if close fails here
        return 0;
    }
    DIR* cartella = fdopendir(fd);
    if (!cartella) {
        std::ignore = close(fd);  // nothing to do if close fails here
        return 0;
    }
    std::int64_t somma = 0;
    while (const dirent* voce = readdir(cartella)) {
        const char* nome = voce->d_name;
        if (nome[0] == '.' && (nome[1] == '\0' || (nome[1] == '.' && nome[2] == '\0'))) continue;
        if (voce->d_type == DT_DIR) {
            coda.aggiungi(figlia(percorso, nome));
            continue;
        }
        struct stat dati {};
        if (fstatat(dirfd(cartella), nome, &dati, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(dati.st_mode)) {  // the file system gave no type in the listing
            coda.aggiungi(figlia(percorso, nome));
            continue;
        }
        somma += byteAllocati(dati);
    }
    closedir(cartella);
    return somma;
}

}  // namespace

std::int64_t dimensioneAllocata(const std::filesystem::path& voce) {
    struct stat dati {};
    if (lstat(voce.c_str(), &dati) != 0) return 0;
    return byteAllocati(dati);
}

std::int64_t dimensioneAlbero(const std::filesystem::path& cartella) {
    const std::string radice = cartella.string();
    const Descrittore inizio = apri(cartella, O_PATH | O_DIRECTORY | O_NOFOLLOW);
    if (!inizio) return 0;
    const std::uint64_t suo = montaggioDi(inizio.fd());  // the walk stays on this mount
    Coda coda;
    std::atomic<std::int64_t> totale = leggiCartella(radice, suo, coda);
    if (coda.vuota()) return totale;  // a flat folder needs no helpers

    const int walkers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    coda.attiva(walkers);
    auto cammina = [&] {
        std::int64_t somma = 0;
        while (auto prossima = coda.prendi()) somma += leggiCartella(*prossima, suo, coda);
        totale += somma;
    };
    std::vector<std::jthread> aiutanti;
    for (int i = 1; i < walkers; ++i) aiutanti.emplace_back(cammina);
    cammina();
    aiutanti.clear();
    return totale;
}

}  // namespace piattaforma
