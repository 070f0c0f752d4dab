#include "platform/albero.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/cartella.h"
#include "platform/descrittore.h"
#include "platform/voce.h"

namespace piattaforma {
namespace {

// Below this size a clone request costs more than the copy it would save.
constexpr off_t sogliaClone = 64 * 1024;

// What became of one entry: copied, or the errno that stopped it.
struct Fatto {
    int errore = 0;
    std::int64_t byte = 0;
    bool cambiato = false;  // its copy, read back, differed from it (`errore` is then set)
};

// How a plain file is written.
struct ModoFile {
    bool senzaNome = true;   // nameless until whole, where the file system allows
    bool confronta = false;  // read back and compared with its source once written
};

bool spazioFinito(int errore) {
    return errore == ENOSPC || errore == EDQUOT;
}

// The bytes [inizio, fine) of `da` at the same offsets of `a`: by the kernel's offload, else
// by reads and writes. 0 or the errno of the failure; a source that shrank meanwhile ends it.
int copiaIntervallo(int da, int a, off_t inizio, off_t fine) {
    off_t letto = inizio;
    off_t scritto = inizio;
    bool offload = true;
    std::vector<char> blocco;
    while (letto < fine) {
        const auto resto = static_cast<std::size_t>(fine - letto);
        if (offload) {
            const ssize_t n = copy_file_range(da, &letto, a, &scritto, resto, 0);
            if (n > 0) continue;  // both offsets moved on
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            // File systems or kernels without the offload: plain reads and writes go on.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                errno != EPERM)
                return errno;
            offload = false;
            blocco.resize(128 * 1024);
            continue;
        }
        const ssize_t letti = pread(da, blocco.data(), std::min(resto, blocco.size()), letto);
        if (letti < 0 && errno == EINTR) continue;
        if (letti < 0) return errno;
        if (letti == 0) return 0;
        for (ssize_t fatti = 0; fatti < letti;) {
            const ssize_t n =
                pwrite(a, blocco.data() + fatti, static_cast<std::size_t>(letti - fatti), scritto);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? errno : EIO;
            fatti += n;
            scritto += n;
        }
        letto += letti;
    }
    return 0;
}

// The whole content, holes left as holes: a clone where the file systems share extents, else
// each data extent on its own (the offload alone would write every hole on some file
// systems) and the length set at the end. 0 or the errno of the failure.
int copiaContenuto(int da, int a, const struct stat& dati) {
    const off_t dimensione = dati.st_size;
    if (dimensione >= sogliaClone && ioctl(a, FICLONE, da) == 0) return 0;
    // A file that takes at least its length has no hole worth looking for.
    if (static_cast<std::int64_t>(dati.st_blocks) * 512 >= dimensione)
        return copiaIntervallo(da, a, 0, dimensione);
    for (off_t posto = 0; posto < dimensione;) {
        const off_t inizio = lseek(da, posto, SEEK_DATA);
        if (inizio < 0 && errno == ENXIO) break;                           // only a hole is left
        if (inizio < 0) return copiaIntervallo(da, a, posto, dimensione);  // no extent map
        if (inizio >= dimensione) break;
        off_t fine = lseek(da, inizio, SEEK_HOLE);
        if (fine < 0 || fine > dimensione) fine = dimensione;
        if (const int errore = copiaIntervallo(da, a, inizio, fine)) return errore;
        posto = fine;
    }
    return ftruncate(a, dimensione) == 0 ? 0 : errno;
}

bool stesso(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Links the nameless file `fd` as `nome` of the held folder `in`, never replacing; 0 or the
// errno. Through /proc where linking by descriptor alone needs a privilege.
int daiNome(int fd, int in, const char* nome) {
    if (linkat(fd, "", in, nome, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return errno;
    const std::string proprio = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, proprio.c_str(), in, nome, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The extended attributes of the entry held by `da` given to the one held by `a`; those the
// user may not set (security.*, trusted.*) are left behind, as cp does.
void copiaAttributiEstesi(int da, int a) {
    const ssize_t lunghezza = flistxattr(da, nullptr, 0);
    if (lunghezza <= 0) return;
    std::string nomi(static_cast<std::size_t>(lunghezza), '\0');
    const ssize_t letti = flistxattr(da, nomi.data(), nomi.size());
    if (letti <= 0) return;
    nomi.resize(static_cast<std::size_t>(letti));
    for (std::size_t i = 0; i < nomi.size(); i += std::string(nomi.c_str() + i).size() + 1) {
        const char* nome = nomi.c_str() + i;
        const ssize_t dimensione = fgetxattr(da, nome, nullptr, 0);
        if (dimensione < 0) continue;
        std::string valore(static_cast<std::size_t>(dimensione), '\0');
        const ssize_t n = fgetxattr(da, nome, valore.data(), valore.size());
        // Attributes the user may not set (security.*, trusted.*) are left behind, as cp does.
        if (n >= 0) std::ignore = fsetxattr(a, nome, valore.data(), static_cast<std::size_t>(n), 0);
    }
}

Fatto copiaFile(int da, const char* nome, const struct stat& visto, int in, const char* nomeCopia,
                ModoFile modo = {}) {
    // Non-blocking, so that a fifo put in place of the file never hangs the copy; and the
    // file opened must be the one looked at.
    Descrittore sorgente(
        openat(da, nome, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat dati {};
    if (!sorgente) return {errno};
    if (fstat(sorgente.fd(), &dati) != 0 || !S_ISREG(dati.st_mode) || !stesso(dati, visto))
        return {EAGAIN};
    // Written as a file without a name, which gets one only when whole: a copy killed in the
    // middle leaves no file cut short. Where the file system cannot, under its name at once.
    bool anonima = modo.senzaNome;
    const int accesso = modo.confronta ? O_RDWR : O_WRONLY;
    Descrittore copia(anonima ? openat(in, ".", accesso | O_TMPFILE | O_CLOEXEC, 0600) : -1);
    if (!copia && (!anonima || (errno != ENOSPC && errno != EDQUOT))) {
        anonima = false;
        copia = Descrittore(
            openat(in, nomeCopia, accesso | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    }
    if (!copia) return {errno};
    int errore = copiaContenuto(sorgente.fd(), copia.fd(), dati);
    // Read back at once, while both are in the page cache; a file written meanwhile differs.
    const bool cambiato =
        !errore && modo.confronta && !stessiByte(sorgente.fd(), copia.fd(), dati.st_size);
    if (cambiato) errore = EIO;
    if (!errore) {
        copiaAttributiEstesi(sorgente.fd(), copia.fd());
        std::ignore = fchown(copia.fd(), dati.st_uid, dati.st_gid);  // allowed to root only
        const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
        if (fchmod(copia.fd(), dati.st_mode & 07777) != 0 || futimens(copia.fd(), tempi) != 0)
            errore = errno;
    }
    if (!errore && anonima) errore = daiNome(copia.fd(), in, nomeCopia);
    // Closed now, so that a late write error (full disk, network file system) is seen.
    if (const auto chiusa = copia.chiudi(); !chiusa && !errore) errore = chiusa.errore().numero;
    if (errore) {
        // A partial copy must not pass for a whole one (a nameless one goes with its close).
        if (!anonima) std::ignore = unlinkat(in, nomeCopia, 0);
        return {errore, 0, cambiato};
    }
    return {0, static_cast<std::int64_t>(dati.st_blocks) * 512};
}

Fatto copiaLink(int da, const char* nome, const struct stat& dati, int in, const char* nomeCopia) {
    const auto destinazione = leggiLink(da, nome, static_cast<std::size_t>(dati.st_size));
    if (!destinazione) return {destinazione.errore().numero};
    if (symlinkat(destinazione->c_str(), in, nomeCopia) != 0) return {errno};
    std::ignore = fchownat(in, nomeCopia, dati.st_uid, dati.st_gid, AT_SYMLINK_NOFOLLOW);
    const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
    std::ignore = utimensat(in, nomeCopia, tempi, AT_SYMLINK_NOFOLLOW);  // as cp -a
    return {};
}

Fatto copiaSpeciale(const struct stat& dati, int in, const char* nomeCopia) {
    if (mknodat(in, nomeCopia, dati.st_mode, dati.st_rdev) != 0) return {errno};
    std::ignore = fchownat(in, nomeCopia, dati.st_uid, dati.st_gid, AT_SYMLINK_NOFOLLOW);
    const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
    if (fchmodat(in, nomeCopia, dati.st_mode & 07777, 0) == 0 &&
        utimensat(in, nomeCopia, tempi, AT_SYMLINK_NOFOLLOW) == 0)
        return {};
    const int errore = errno;
    std::ignore = unlinkat(in, nomeCopia, 0);
    return {errore};
}

// One entry that is not a folder, as `dati` describes it.
Fatto copiaNonCartella(int da, const char* nome, const struct stat& dati, int in,
                       const char* nomeCopia) {
    if (S_ISREG(dati.st_mode)) return copiaFile(da, nome, dati, in, nomeCopia);
    if (S_ISLNK(dati.st_mode)) return copiaLink(da, nome, dati, in, nomeCopia);
    if (S_ISDIR(dati.st_mode)) return {EISDIR};
    return copiaSpeciale(dati, in, nomeCopia);
}

void attributiCartella(int copia, const struct stat& dati) {
    std::ignore = fchown(copia, dati.st_uid, dati.st_gid);  // allowed to root only
    const timespec tempi[2] = {dati.st_atim, dati.st_mtim};
    std::ignore = fchmod(copia, dati.st_mode & 07777);
    std::ignore = futimens(copia, tempi);
}

// The cores this process may run on (a restricted affinity counts), at least 1.
unsigned coriDisponibili() {
    cpu_set_t insieme;
    CPU_ZERO(&insieme);
    if (sched_getaffinity(0, sizeof insieme, &insieme) != 0) return 1;
    return static_cast<unsigned>(std::max(CPU_COUNT(&insieme), 1));
}

// Helper threads copying plain files; they finish what they were given before they end.
class Squadra {
  public:
    explicit Squadra(unsigned quanti) {
        try {
            for (unsigned i = 0; i < quanti; ++i) fili_.emplace_back([this] { lavora(); });
        } catch (const std::system_error&) {
            // Threads the system would not give: those that started suffice, or none.
        }
    }
    ~Squadra() {
        {
            const std::lock_guard blocco(mutex_);
            fine_ = true;
        }
        lavoro_.notify_all();
        for (auto& filo : fili_) filo.join();
    }
    Squadra(const Squadra&) = delete;
    Squadra& operator=(const Squadra&) = delete;

    bool vuota() const { return fili_.empty(); }
    void affida(std::function<void()> compito) {
        {
            const std::lock_guard blocco(mutex_);
            compiti_.push_back(std::move(compito));
        }
        lavoro_.notify_one();
    }

  private:
    void lavora() {
        for (;;) {
            std::function<void()> compito;
            {
                std::unique_lock blocco(mutex_);
                lavoro_.wait(blocco, [&] { return fine_ || !compiti_.empty(); });
                if (compiti_.empty()) return;
                compito = std::move(compiti_.front());
                compiti_.pop_front();
            }
            compito();
        }
    }

    std::mutex mutex_;
    std::condition_variable lavoro_;
    std::deque<std::function<void()>> compiti_;
    bool fine_ = false;
    std::vector<std::thread> fili_;
};

// A folder of the walk, source and copy, held while any entry of it waits to be retired.
struct Cartella {
    std::shared_ptr<Cartella> sopra;  // the folder holding it, none for the caller's
    Lista lista;
    int da = -1;     // the source folder
    int copia = -1;  // its copy, -1 when not made
    Descrittore copiaPropria;
    std::string nomeCopia;
    struct stat dati {};
    bool dovuta = true;  // made where a copy one entry at a time would have made it
};

// One step of the walk, retired in walk order: what the observer hears comes from these.
struct Evento {
    enum class Tipo {
        errore,    // an entry left out for the errno `errore`
        mancanza,  // an entry left out for `perche`
        voce,      // an entry that is not a folder: `errore`, or copied (`fatta`)
        inizio,    // the copy of `cartella` was made
        fine,      // everything inside `cartella` is walked
        pieno,     // the destination is full from here on
    };
    Tipo tipo = Tipo::errore;
    int errore = 0;
    Mancanza perche = Mancanza::illeggibile;
    std::shared_ptr<Cartella> cartella;
    std::string nome;
    std::string nomeCopia;
    struct stat dati {};
    Fatto fatto;
    bool fatta = false;     // something stands under `nomeCopia`
    bool aiutato = false;   // copied by a helper
    bool daRifare = false;  // to be copied again when retired, the destination being near full
    bool pronto = true;     // written by a helper: read only under the mutex once true
};

// The walk of one tree: the mount it keeps to, and whether the destination is full. One
// thread walks, makes folders, links and special files, and retires every entry in walk
// order; plain files are copied by helpers, a bounded number at a time.
class Albero {
  public:
    Albero(const OsservaCopia& osserva, std::optional<Identita> esclusa,
           std::optional<Identita> attesa)
        : osserva_(osserva), esclusa_(esclusa), attesa_(attesa) {}
    Albero(const Albero&) = delete;
    Albero& operator=(const Albero&) = delete;

    bool copia(int da, const std::string& nome, int in, const std::string& nomeCopia) {
        struct stat dati {};
        if (leggi(da, nome.c_str(), dati, montaggio_) && !montaggio_)
            dispositivo_ = dati.st_dev;  // kernels without mount ids: the file system at least
        auto cima = std::make_shared<Cartella>();
        cima->da = da;
        cima->copia = in;
        voce(cima, nome.c_str(), nomeCopia.c_str());
        ritira(Ritiro::tutti);
        return !fermato_;
    }

  private:
    // Enough files in flight to keep the helpers busy, few enough to bound the descriptors
    // held (two for each folder with entries waiting, one for each file written).
    static constexpr std::size_t finestra = 64;
    static constexpr unsigned aiutantiMassimi = 8;

    enum class Ritiro { pronti, tutti };

    ModoFile modoFile() const { return {osserva_.fileAnonimi, osserva_.confronta}; }

    void preso(const struct stat& dati) {
        if (osserva_.preso) osserva_.preso(Identita{dati.st_dev, dati.st_ino});
    }
    void manca(Mancanza perche) {
        if (osserva_.mancante) osserva_.mancante(perche);
    }
    void manca(int errore) {
        if (spazioFinito(errore)) pieno_ = pienoVisto_ = true;
        manca(spazioFinito(errore) ? Mancanza::senzaSpazio : Mancanza::illeggibile);
    }

    // The entry as the walk needs it, in one call, never following it; false when unreadable.
    static bool leggi(int da, const char* nome, struct stat& dati,
                      std::optional<std::uint64_t>& suMontaggio) {
        struct statx x {};
        if (statx(da, nome, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_MNT_ID,
                  &x) != 0)
            return false;
        dati.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
        dati.st_ino = x.stx_ino;
        dati.st_mode = x.stx_mode;
        dati.st_nlink = x.stx_nlink;
        dati.st_uid = x.stx_uid;
        dati.st_gid = x.stx_gid;
        dati.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
        dati.st_size = static_cast<off_t>(x.stx_size);
        dati.st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
        dati.st_atim = {static_cast<time_t>(x.stx_atime.tv_sec), x.stx_atime.tv_nsec};
        dati.st_mtim = {static_cast<time_t>(x.stx_mtime.tv_sec), x.stx_mtime.tv_nsec};
        if (x.stx_mask & STATX_MNT_ID) suMontaggio = x.stx_mnt_id;
        return true;
    }

    void metti(std::unique_ptr<Evento> evento) {
        {
            const std::lock_guard blocco(mutex_);
            coda_.push_back(std::move(evento));
        }
        ritira(Ritiro::pronti);
    }
    void metti(Evento::Tipo tipo, int errore = 0) {
        auto evento = std::make_unique<Evento>();
        evento->tipo = tipo;
        evento->errore = errore;
        metti(std::move(evento));
    }
    void metti(Mancanza perche) {
        auto evento = std::make_unique<Evento>();
        evento->tipo = Evento::Tipo::mancanza;
        evento->perche = perche;
        metti(std::move(evento));
    }
    void metti(Evento::Tipo tipo, std::shared_ptr<Cartella> cartella) {
        auto evento = std::make_unique<Evento>();
        evento->tipo = tipo;
        evento->cartella = std::move(cartella);
        metti(std::move(evento));
    }

    // Retires the entries at the head whose work is done, in walk order; waits for the head
    // when the window is full, or for every entry with `tutti`.
    void ritira(Ritiro quanti) {
        std::unique_lock blocco(mutex_);
        while (!coda_.empty()) {
            if (!coda_.front()->pronto) {
                if (quanti == Ritiro::pronti && coda_.size() < finestra) return;
                fatto_.wait(blocco, [&] { return coda_.front()->pronto; });
            }
            const std::unique_ptr<Evento> evento = std::move(coda_.front());
            coda_.pop_front();
            blocco.unlock();
            ritira(*evento);
            blocco.lock();
        }
    }

    // What a copy one entry at a time would have done at this point of the walk.
    void ritira(Evento& evento) {
        Cartella* cartella = evento.cartella.get();
        switch (evento.tipo) {
            case Evento::Tipo::errore:
                return manca(evento.errore);
            case Evento::Tipo::mancanza:
                return manca(evento.perche);
            case Evento::Tipo::pieno:
                pieno_ = pienoVisto_ = true;
                return;
            case Evento::Tipo::inizio:
                cartella->dovuta = !pieno_;
                return;
            case Evento::Tipo::fine:
                if (cartella->copia < 0) return;
                // Like cp -a, and only now: a read-only folder could not have been filled.
                if (cartella->dovuta) {
                    attributiCartella(cartella->copia, cartella->dati);
                    return preso(cartella->dati);
                }
                // Made while an earlier file was yet to find the destination full: emptied by now.
                cartella->copiaPropria = Descrittore();
                if (cartella->sopra && cartella->sopra->copia >= 0)
                    std::ignore =
                        unlinkat(cartella->sopra->copia, cartella->nomeCopia.c_str(), AT_REMOVEDIR);
                return;
            case Evento::Tipo::voce:
                if (!pieno_ &&
                    (evento.daRifare || (evento.aiutato && spazioFinito(evento.fatto.errore)))) {
                    if (!evento.daRifare) unoAllaVolta();
                    evento.fatto = copiaFile(cartella->da, evento.nome.c_str(), evento.dati,
                                             cartella->copia, evento.nomeCopia.c_str(), modoFile());
                    evento.fatta = !evento.fatto.errore;
                }
                if (pieno_) {
                    // Done after an earlier entry found the destination full: counted, not kept.
                    if (evento.fatta)
                        std::ignore = unlinkat(cartella->copia, evento.nomeCopia.c_str(), 0);
                    return manca(Mancanza::senzaSpazio);
                }
                if (evento.fatto.cambiato) return manca(Mancanza::cambiato);
                if (evento.fatto.errore) return manca(evento.fatto.errore);
                if (S_ISREG(evento.dati.st_mode) && osserva_.copiato)
                    osserva_.copiato(evento.fatto.byte);
                return preso(evento.dati);
        }
    }

    // A helper found the destination full, maybe for the space taken by files after it: from
    // here on one file at a time, from that file, so that what fits and what is counted is
    // what one thread would have found. Those after it give back their space, to be redone.
    void unoAllaVolta() {
        unoAllaVolta_ = true;
        std::unique_lock blocco(mutex_);
        fatto_.wait(blocco, [&] {
            return std::all_of(coda_.begin(), coda_.end(), [](const auto& e) { return e->pronto; });
        });
        for (const auto& dopo : coda_) {
            if (!dopo->aiutato) continue;
            if (dopo->fatta)
                std::ignore = unlinkat(dopo->cartella->copia, dopo->nomeCopia.c_str(), 0);
            dopo->fatta = false;
            dopo->daRifare = true;
        }
    }

    // A plain file to a helper when there are some, else copied here.
    void copiaFileDi(std::unique_ptr<Evento> evento) {
        if (!squadra_) {
            const unsigned cori = coriDisponibili();
            squadra_.emplace(cori > 1 ? std::min(cori, aiutantiMassimi) : 0);
        }
        if (squadra_->vuota() || unoAllaVolta_) {
            evento->fatto =
                copiaFile(evento->cartella->da, evento->nome.c_str(), evento->dati,
                          evento->cartella->copia, evento->nomeCopia.c_str(), modoFile());
            evento->fatta = !evento->fatto.errore;
            return metti(std::move(evento));
        }
        Evento* compito = evento.get();
        compito->pronto = false;
        compito->aiutato = true;
        {
            const std::lock_guard blocco(mutex_);
            coda_.push_back(std::move(evento));
        }
        // Handed out before anything waits for it.
        squadra_->affida([this, compito] {
            const Fatto fatto =
                copiaFile(compito->cartella->da, compito->nome.c_str(), compito->dati,
                          compito->cartella->copia, compito->nomeCopia.c_str(), modoFile());
            {
                const std::lock_guard blocco(mutex_);
                compito->fatto = fatto;
                compito->fatta = !fatto.errore;
                compito->pronto = true;
            }
            fatto_.notify_one();
        });
        ritira(Ritiro::pronti);
    }

    void voce(const std::shared_ptr<Cartella>& qui, const char* nome, const char* nomeCopia) {
        if (fermato_ || (osserva_.fermati && osserva_.fermati())) {
            fermato_ = true;
            return;
        }
        auto evento = std::make_unique<Evento>();
        std::optional<std::uint64_t> suMontaggio;
        if (!leggi(qui->da, nome, evento->dati, suMontaggio))
            return metti(Evento::Tipo::errore, errno);
        const struct stat& dati = evento->dati;
        // Only the top is expected; each open below checks it reached what it looked at.
        if (const auto attesa = std::exchange(attesa_, std::nullopt);
            attesa && *attesa != Identita{dati.st_dev, dati.st_ino})
            return metti(Mancanza::altraVoce);
        if ((montaggio_ && suMontaggio && *suMontaggio != *montaggio_) ||
            (dispositivo_ && dati.st_dev != *dispositivo_))
            return metti(Mancanza::altroMontaggio);
        if (S_ISDIR(dati.st_mode)) return cartella(qui, nome, dati, nomeCopia);
        evento->tipo = Evento::Tipo::voce;
        evento->cartella = qui;
        evento->nome = nome;
        evento->nomeCopia = nomeCopia;
        if (pienoVisto_ || qui->copia < 0) {
            evento->fatto.errore = ENOSPC;  // counted, not tried
            return metti(std::move(evento));
        }
        if (S_ISREG(dati.st_mode)) return copiaFileDi(std::move(evento));
        evento->fatto = copiaNonCartella(qui->da, nome, dati, qui->copia, nomeCopia);
        evento->fatta = !evento->fatto.errore;
        if (spazioFinito(evento->fatto.errore)) pienoVisto_ = true;
        metti(std::move(evento));
    }

    void cartella(const std::shared_ptr<Cartella>& qui, const char* nome, const struct stat& visto,
                  const char* nomeCopia) {
        Descrittore aperta(
            openat(qui->da, nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (!aperta) return metti(Evento::Tipo::errore, errno);
        const int fd = aperta.fd();
        auto nuova = std::make_shared<Cartella>();
        nuova->lista = listaDi(std::move(aperta));
        if (!nuova->lista) return metti(Evento::Tipo::errore, errno);
        nuova->da = fd;
        struct stat& dati = nuova->dati;
        if (fstat(fd, &dati) != 0 || !stesso(dati, visto) ||
            (montaggio_ && montaggio(fd) != montaggio_))
            return metti(Mancanza::illeggibile);
        if (esclusa_ && *esclusa_ == Identita{dati.st_dev, dati.st_ino})
            return metti(Mancanza::illeggibile);

        nuova->sopra = qui;
        nuova->nomeCopia = nomeCopia;
        if (!pienoVisto_) {
            if (mkdirat(qui->copia, nomeCopia, 0700) != 0) {
                if (!spazioFinito(errno)) return metti(Evento::Tipo::errore, errno);
                pienoVisto_ = true;  // its content is only counted
                metti(Evento::Tipo::pieno);
            } else {
                nuova->copiaPropria = Descrittore(
                    openat(qui->copia, nomeCopia, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!nuova->copiaPropria) return metti(Evento::Tipo::errore, errno);
                nuova->copia = nuova->copiaPropria.fd();
                metti(Evento::Tipo::inizio, nuova);
            }
        }
        for (;;) {
            errno = 0;
            const dirent* voce = readdir(nuova->lista.get());
            if (!voce) {
                if (errno != 0) metti(Evento::Tipo::errore, errno);  // the rest is missing
                break;
            }
            if (std::strcmp(voce->d_name, ".") == 0 || std::strcmp(voce->d_name, "..") == 0)
                continue;
            this->voce(nuova, voce->d_name, voce->d_name);
            if (fermato_) break;
        }
        metti(Evento::Tipo::fine, std::move(nuova));
    }

    const OsservaCopia& osserva_;
    std::optional<Identita> esclusa_;
    std::optional<Identita> attesa_;  // the top entry's, until it is looked at
    std::optional<std::uint64_t> montaggio_;
    std::optional<dev_t> dispositivo_;
    bool pieno_ = false;       // as retired: an entry before the one retired found it full
    bool pienoVisto_ = false;  // as walked: nothing more is tried
    bool fermato_ = false;
    bool unoAllaVolta_ = false;  // no more helpers for this tree
    std::mutex mutex_;
    std::condition_variable fatto_;
    std::deque<std::unique_ptr<Evento>> coda_;
    std::optional<Squadra> squadra_;  // last: its helpers end before what they use
};

}  // namespace

std::optional<std::int64_t> copiaVoce(const std::filesystem::path& da,
                                      const std::filesystem::path& a,
                                      const std::optional<Identita>& attesa) {
    const auto sopra =
        apri(da.parent_path().empty() ? "." : da.parent_path(), O_PATH | O_DIRECTORY);
    const auto dentro = apri(a.parent_path().empty() ? "." : a.parent_path(), O_PATH | O_DIRECTORY);
    struct stat dati {};
    if (!sopra || !dentro ||
        fstatat(sopra->fd(), da.filename().c_str(), &dati, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (attesa && (attesa->dispositivo != dati.st_dev || attesa->nodo != dati.st_ino))
        return std::nullopt;
    const Fatto fatto = copiaNonCartella(sopra->fd(), da.filename().c_str(), dati, dentro->fd(),
                                         a.filename().c_str());
    if (fatto.errore) return std::nullopt;
    return fatto.byte;
}

bool copiaAlbero(int da, const std::string& nome, int in, const std::string& nomeCopia,
                 const OsservaCopia& osserva, std::optional<Identita> esclusa,
                 std::optional<Identita> attesa) {
    return Albero(osserva, esclusa, attesa).copia(da, nome, in, nomeCopia);
}

}  // namespace piattaforma
