#include "platform/dimensioni.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>

#include "platform/cartella.h"
#include "platform/descrittore.h"

namespace piattaforma {
namespace {

std::int64_t byteAllocati(const struct stat& dati) {
    return static_cast<std::int64_t>(dati.st_blocks) * 512;
}

// One tree being measured: the mount its walk stays on and the bytes counted so far.
struct Albero {
    std::uint64_t montaggio = 0;
    std::int64_t byte = 0;
};

// One call of `alberi`: how many of its folders are queued or being read.
struct Lotto {
    std::size_t inSospeso = 0;
};

// A folder still to walk. A path, not an open descriptor: a wide tree would otherwise run
// out of descriptors and lose whole subtrees.
struct Compito {
    std::string percorso;
    Albero* albero;
    Lotto* lotto;
};

struct Letta {
    std::int64_t byte = 0;
    std::vector<std::string> sottocartelle;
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

// Sums one folder's entries and lists its subfolders; a folder on another mount than
// `montaggio` (a mount point, a bind mount of the same file system too) is passed over.
Letta leggiCartella(const std::string& percorso, std::uint64_t montaggio) {
    Letta letta;
    Descrittore fd(open(percorso.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Unreadable, replaced by something else, or on another mount: passed over.
    if (!fd || montaggioDi(fd.fd()) != montaggio) return letta;
    const Lista lista = listaDi(std::move(fd));
    if (!lista) return letta;
    DIR* cartella = lista.get();
    while (const dirent* voce = readdir(cartella)) {
        const char* nome = voce->d_name;
        if (nome[0] == '.' && (nome[1] == '\0' || (nome[1] == '.' && nome[2] == '\0'))) continue;
        if (voce->d_type == DT_DIR) {
            letta.sottocartelle.push_back(figlia(percorso, nome));
            continue;
        }
        struct stat dati {};
        if (fstatat(dirfd(cartella), nome, &dati, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(dati.st_mode)) {  // the file system gave no type in the listing
            letta.sottocartelle.push_back(figlia(percorso, nome));
            continue;
        }
        letta.byte += byteAllocati(dati);
    }
    return letta;
}

}  // namespace

// One queue for every tree of the pool, taken last-in first-out so that what waits stays
// about depth times breadth of the trees being walked, never the number of files.
struct Camminatori::Stato {
    int quanti;
    std::mutex mutex;
    std::condition_variable segnale;
    std::vector<Compito> coda;
    int inAttesa = 0;  // threads blocked on `segnale`
    bool fine = false;
    std::vector<std::thread> aiutanti;

    // Wakes up to `nuovi` waiting threads for new folders. The lock is held.
    void sveglia(std::size_t nuovi) {
        const auto quantiSvegliare =
            std::min<std::size_t>(nuovi, static_cast<std::size_t>(inAttesa));
        for (std::size_t i = 0; i < quantiSvegliare; ++i) segnale.notify_one();
    }

    // Starts the helpers once there is more than one folder to share. The lock is held; a
    // thread the system refuses leaves fewer walkers, never a wrong sum.
    void avviaSeServe() {
        if (coda.size() < 2 || !aiutanti.empty() || quanti <= 1) return;
        try {
            for (int i = 1; i < quanti; ++i) aiutanti.emplace_back([this] { aiuta(); });
        } catch (const std::system_error&) {
        }
    }

    // Reads the newest queued folder, the lock released meanwhile, and hands in what it found.
    void cammina(std::unique_lock<std::mutex>& blocco) {
        const Compito compito = std::move(coda.back());
        coda.pop_back();
        blocco.unlock();
        Letta letta = leggiCartella(compito.percorso, compito.albero->montaggio);
        blocco.lock();
        compito.albero->byte += letta.byte;
        const std::size_t nuove = letta.sottocartelle.size();
        for (auto& sotto : letta.sottocartelle)
            coda.push_back({std::move(sotto), compito.albero, compito.lotto});
        compito.lotto->inSospeso += nuove;
        if (--compito.lotto->inSospeso == 0)
            segnale.notify_all();  // its caller may be waiting, whichever thread it is
        else
            sveglia(nuove);
        avviaSeServe();
    }

    void aiuta() {
        std::unique_lock blocco(mutex);
        for (;;) {
            ++inAttesa;
            segnale.wait(blocco, [&] { return fine || !coda.empty(); });
            --inAttesa;
            if (coda.empty()) return;
            cammina(blocco);
        }
    }
};

int coriUtilizzabili() {
    cpu_set_t cori;
    CPU_ZERO(&cori);
    int quanti = sched_getaffinity(0, sizeof cori, &cori) == 0
                     ? CPU_COUNT(&cori)
                     : static_cast<int>(std::thread::hardware_concurrency());
    // Past a few dozen walkers one queue under one lock gains nothing more.
    return std::clamp(quanti, 1, 32);
}

// On a few cores more walkers than cores keep them busy while some wait in the kernel: 8 on
// two cores walk a fifth faster than 2; on one core every extra thread only costs.
int camminatoriAdatti() {
    const int cori = coriUtilizzabili();
    return cori == 1 ? 1 : std::max(cori, 8);
}

Camminatori::Camminatori(int quanti) : stato_(std::make_unique<Stato>()) {
    stato_->quanti = std::max(quanti, 1);
}

Camminatori::~Camminatori() {
    {
        std::lock_guard blocco(stato_->mutex);
        stato_->fine = true;
    }
    stato_->segnale.notify_all();
    for (auto& aiutante : stato_->aiutanti) aiutante.join();
}

std::vector<std::int64_t> Camminatori::alberi(const std::vector<std::filesystem::path>& cartelle) {
    std::vector<Albero> misurati(cartelle.size());
    std::vector<Compito> radici;
    Lotto lotto;
    for (std::size_t i = 0; i < cartelle.size(); ++i) {
        const auto inizio = apri(cartelle[i], O_PATH | O_DIRECTORY | O_NOFOLLOW);
        if (!inizio) continue;                              // missing, not a folder, or a link: 0
        misurati[i].montaggio = montaggioDi(inizio->fd());  // the walk stays on this mount
        radici.push_back({cartelle[i].string(), &misurati[i], &lotto});
    }

    Stato& stato = *stato_;
    std::unique_lock blocco(stato.mutex);
    lotto.inSospeso = radici.size();
    for (auto& radice : radici) stato.coda.push_back(std::move(radice));
    stato.sveglia(radici.size());
    stato.avviaSeServe();
    while (lotto.inSospeso > 0) {
        if (!stato.coda.empty()) {
            stato.cammina(blocco);  // maybe another call's folder: it all has to be walked
            continue;
        }
        ++stato.inAttesa;
        stato.segnale.wait(blocco, [&] { return lotto.inSospeso == 0 || !stato.coda.empty(); });
        --stato.inAttesa;
    }
    // A wake-up this thread took for a queued folder goes on to someone who walks it.
    if (!stato.coda.empty()) stato.segnale.notify_one();
    blocco.unlock();

    std::vector<std::int64_t> byte;
    byte.reserve(misurati.size());
    for (const auto& albero : misurati) byte.push_back(albero.byte);
    return byte;
}

std::int64_t dimensioneAllocata(const std::filesystem::path& voce) {
    struct stat dati {};
    if (lstat(voce.c_str(), &dati) != 0) return 0;
    return byteAllocati(dati);
}

std::int64_t dimensioneAlbero(const std::filesystem::path& cartella) {
    return Camminatori().alberi({cartella}).front();
}

}  // namespace piattaforma
