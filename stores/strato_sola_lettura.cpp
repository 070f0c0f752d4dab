#include "stores/strato_sola_lettura.h"

#include "platform/descrittore.h"
#include "platform/lettura.h"
#include "platform/posto.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace stores {

namespace {

// SQLite's lock bytes in the database file, the same on every system.
constexpr off_t bytePendente = 0x40000000;
constexpr off_t byteRiservato = bytePendente + 1;
constexpr off_t primoCondiviso = bytePendente + 2;
constexpr off_t byteCondivisi = 510;
// In the log's shared-memory file: the lock a reader of the first mark holds. A writer
// restarts the log from its start only once it holds this one exclusively.
constexpr off_t primaLettura = 120 + 3 + 1;
// How long one connection waits for locks in all, however often SQLite asks again.
constexpr auto attesaMassima = std::chrono::seconds(3);
constexpr auto passoAttesa = std::chrono::milliseconds(5);

bool blocca(int fd, short tipo, off_t inizio, off_t lunghezza) {
    struct flock blocco {};
    blocco.l_type = tipo;
    blocco.l_whence = SEEK_SET;
    blocco.l_start = inizio;
    blocco.l_len = lunghezza;
    while (fcntl(fd, F_SETLK, &blocco) != 0)
        if (errno != EINTR) return false;
    return true;
}

piattaforma::Risultato<piattaforma::Descrittore> apriReale(const char* percorso) {
    return piattaforma::apriFileRegolare(percorso);
}

// A real file whose bytes pieces of another stand for, open as long as one does.
struct Fonte {
    piattaforma::Descrittore fd;
};

// The last page read from a real journal, where it lies there.
struct PaginaLetta {
    std::shared_ptr<const Fonte> fonte;
    std::int64_t da = 0;
    std::string byte;
};

}  // namespace

struct StratoSolaLettura::Stato {
    sqlite3_vfs* base = nullptr;
    std::set<std::string> tolti;  // real files removed, in memory only
    std::set<std::string> fatti;  // files that exist in memory only
    std::int64_t memoria = 0;
    std::int64_t limite = StratoSolaLettura::memoriaMassima;
    Guasto guasto = Guasto::nessuno;
    std::set<std::string> senzaIndice;  // databases whose log was read with no real index
    std::string database;               // the one database opened, as SQLite names it
    std::optional<std::chrono::steady_clock::time_point> fineAttesa;  // from the first wait
    // A rollback writes back the pages it reads from the journal unchanged: the database then
    // keeps where such a page lies in the journal, not a copy of it.
    PaginaLetta ultimaPagina;
};

namespace {

using Stato = StratoSolaLettura::Stato;

// Tries `prendi` until it succeeds or the connection's one wait is over; a lock still held
// then is told as such.
template <typename Presa>
bool attendi(Stato& stato, Presa prendi) {
    while (!prendi()) {
        const auto adesso = std::chrono::steady_clock::now();
        if (!stato.fineAttesa) stato.fineAttesa = adesso + attesaMassima;
        if (adesso >= *stato.fineAttesa) {
            stato.guasto = StratoSolaLettura::Guasto::bloccato;
            return false;
        }
        std::this_thread::sleep_for(passoAttesa);
    }
    return true;
}

// Bytes written over a file: a copy of their own, or the same bytes where they lie in a real
// file (a page a rollback wrote back from its journal).
struct Pezzo {
    std::string copia;
    std::shared_ptr<const Fonte> fonte;
    std::int64_t da = 0;  // in `fonte`
    std::int64_t byte = 0;

    // Its bytes from `inizio` on, `n` of them, into `destinazione`.
    bool leggi(char* destinazione, std::int64_t inizio, std::int64_t n) const {
        if (!fonte) {
            std::memcpy(destinazione, copia.data() + inizio, static_cast<std::size_t>(n));
            return true;
        }
        for (std::int64_t letti = 0; letti < n;) {
            const ssize_t r =
                pread(fonte->fd.fd(), destinazione + letti, static_cast<std::size_t>(n - letti),
                      static_cast<off_t>(da + inizio + letti));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;  // the journal changed under the read
            letti += r;
        }
        return true;
    }

    Pezzo parte(std::int64_t inizio, std::int64_t n) const {
        if (fonte) return {{}, fonte, da + inizio, n};
        return {copia.substr(static_cast<std::size_t>(inizio), static_cast<std::size_t>(n)),
                nullptr, 0, n};
    }

    // What keeping it takes: its copy, if any, and its place in the map.
    std::int64_t inMemoria() const {
        return (fonte ? 0 : byte) + static_cast<std::int64_t>(sizeof(Pezzo)) + 48;
    }
};

// The bytes of one file as SQLite sees it: the real file's, then what was written over them.
class Contenuto {
  public:
    Contenuto(Stato& stato, int fd) : stato_(stato), fd_(fd) {}
    ~Contenuto() { stato_.memoria -= inMemoria_; }
    Contenuto(const Contenuto&) = delete;
    Contenuto& operator=(const Contenuto&) = delete;

    std::int64_t dimensione() const {
        if (fissata_) return *fissata_;
        struct stat dati {};
        if (fd_ < 0 || fstat(fd_, &dati) != 0) return 0;
        return dati.st_size;
    }

    // Nothing written over the real file yet.
    bool reale() const { return !fissata_; }

    // Until the file is changed in memory the real file alone says how much there is: no
    // size is asked for on each read.
    int leggi(void* destinazione, std::int64_t n, std::int64_t da) const {
        auto* byte = static_cast<char*>(destinazione);
        std::int64_t presenti = fissata_ ? std::clamp<std::int64_t>(*fissata_ - da, 0, n) : n;
        std::int64_t letti = 0;
        if (fd_ >= 0 && da < limiteReale_) {
            const std::int64_t reali = std::min(presenti, limiteReale_ - da);
            while (letti < reali) {
                const ssize_t r = pread(fd_, byte + letti, static_cast<std::size_t>(reali - letti),
                                        static_cast<off_t>(da + letti));
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) return SQLITE_IOERR_READ;
                if (r == 0) break;  // the end of the real file
                letti += r;
            }
        }
        if (!fissata_) presenti = letti;
        std::memset(byte + letti, 0, static_cast<std::size_t>(n - letti));
        const std::int64_t fine = da + presenti;
        auto pezzo = pezzi_.upper_bound(da);
        if (pezzo != pezzi_.begin()) --pezzo;
        for (; pezzo != pezzi_.end() && pezzo->first < fine; ++pezzo) {
            const std::int64_t inizio = std::max(pezzo->first, da);
            const std::int64_t termine = std::min(pezzo->first + pezzo->second.byte, fine);
            if (termine > inizio &&
                !pezzo->second.leggi(byte + (inizio - da), inizio - pezzo->first, termine - inizio))
                return SQLITE_IOERR_READ;
        }
        return presenti < n ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
    }

    // `n` bytes over the file from `da`: where they lie in the journal when they are the page
    // last read from it, else a copy.
    int scrivi(const void* origine, std::int64_t n, std::int64_t da, const PaginaLetta* pagina) {
        const bool riletta = pagina && pagina->fonte &&
                             static_cast<std::int64_t>(pagina->byte.size()) == n &&
                             std::memcmp(pagina->byte.data(), origine, pagina->byte.size()) == 0;
        Pezzo pezzo{{}, nullptr, 0, n};
        if (riletta) {
            pezzo.fonte = pagina->fonte;
            pezzo.da = pagina->da;
        }
        if (stato_.memoria + pezzo.inMemoria() > stato_.limite) {
            stato_.guasto = StratoSolaLettura::Guasto::spazio;
            return SQLITE_FULL;
        }
        if (!riletta)
            pezzo.copia.assign(static_cast<const char*>(origine), static_cast<std::size_t>(n));
        fissa();
        togliTra(da, da + n);
        metti(da, std::move(pezzo));
        *fissata_ = std::max(*fissata_, da + n);
        return SQLITE_OK;
    }

    void tronca(std::int64_t dimensione) {
        fissa();
        togliTra(dimensione, std::numeric_limits<std::int64_t>::max());
        *fissata_ = dimensione;
        limiteReale_ = std::min(limiteReale_, dimensione);
    }

  private:
    // From the first change on, the size is the one in memory, and the real file's bytes
    // past its size then can no longer show through.
    void fissa() {
        if (fissata_) return;
        fissata_ = dimensione();
        limiteReale_ = *fissata_;
    }

    void metti(std::int64_t da, Pezzo pezzo) {
        const std::int64_t n = pezzo.inMemoria();
        pezzi_.emplace(da, std::move(pezzo));
        inMemoria_ += n;
        stato_.memoria += n;
    }

    // Leaves no written byte in [inizio, fine): pieces across its ends are cut.
    void togliTra(std::int64_t inizio, std::int64_t fine) {
        auto pezzo = pezzi_.upper_bound(inizio);
        if (pezzo != pezzi_.begin()) --pezzo;
        while (pezzo != pezzi_.end() && pezzo->first < fine) {
            const std::int64_t s = pezzo->first;
            const std::int64_t e = s + pezzo->second.byte;
            if (e <= inizio) {
                ++pezzo;
                continue;
            }
            const Pezzo tolto = std::move(pezzo->second);
            pezzo = pezzi_.erase(pezzo);
            inMemoria_ -= tolto.inMemoria();
            stato_.memoria -= tolto.inMemoria();
            if (s < inizio) metti(s, tolto.parte(0, inizio - s));
            if (e > fine) metti(fine, tolto.parte(fine - s, e - fine));
        }
    }

    Stato& stato_;
    int fd_;
    std::optional<std::int64_t> fissata_;
    std::int64_t limiteReale_ = std::numeric_limits<std::int64_t>::max();
    std::map<std::int64_t, Pezzo> pezzi_;
    std::int64_t inMemoria_ = 0;
};

// One open file of the layer.
struct File {
    Stato* stato;
    piattaforma::Descrittore fd;  // empty for a file that exists in memory only
    bool database;
    bool giornale = false;               // a real journal
    std::shared_ptr<const Fonte> fonte;  // this journal, for pages that stand for its bytes
    std::string percorso;
    Contenuto contenuto;
    int livello = SQLITE_LOCK_NONE;  // the lock SQLite believes it holds
    std::vector<std::unique_ptr<char[]>> indice;
    // The real shared-memory file once looked for (empty: there is none); closed before the
    // file, and its locks go with it.
    std::optional<piattaforma::Descrittore> indiceReale;

    File(Stato& s, piattaforma::Descrittore descrittore, bool principale, std::string nome)
        : stato(&s),
          fd(std::move(descrittore)),
          database(principale),
          percorso(std::move(nome)),
          contenuto(s, fd.fd()) {}
};

// What SQLite holds of a file: its part first, as it requires, then ours.
struct Involucro {
    sqlite3_file base;
    File* file;
};

File& comeFile(sqlite3_file* f) {
    return *reinterpret_cast<Involucro*>(f)->file;
}

Stato& statoDi(sqlite3_vfs* vfs) {
    return *static_cast<Stato*>(vfs->pAppData);
}

int chiudi(sqlite3_file* f) {
    delete &comeFile(f);
    return SQLITE_OK;
}

int leggi(sqlite3_file* f, void* destinazione, int n, sqlite3_int64 da) {
    File& file = comeFile(f);
    const int esito = file.contenuto.leggi(destinazione, n, da);
    // A page of a journal as it lies on disk: a rollback may write it back next.
    if (esito == SQLITE_OK && file.giornale && n >= 512 && file.contenuto.reale()) {
        if (!file.fonte) {
            piattaforma::Descrittore copia(fcntl(file.fd.fd(), F_DUPFD_CLOEXEC, 0));
            if (copia) file.fonte = std::make_shared<const Fonte>(Fonte{std::move(copia)});
        }
        if (file.fonte) {
            PaginaLetta& pagina = file.stato->ultimaPagina;
            pagina.fonte = file.fonte;
            pagina.da = da;
            pagina.byte.assign(static_cast<const char*>(destinazione), static_cast<std::size_t>(n));
        }
    }
    return esito;
}

int scrivi(sqlite3_file* f, const void* origine, int n, sqlite3_int64 da) {
    File& file = comeFile(f);
    return file.contenuto.scrivi(origine, n, da,
                                 file.database ? &file.stato->ultimaPagina : nullptr);
}

int tronca(sqlite3_file* f, sqlite3_int64 dimensione) {
    comeFile(f).contenuto.tronca(dimensione);
    return SQLITE_OK;
}

int sincronizza(sqlite3_file*, int) {
    return SQLITE_OK;
}

int dimensione(sqlite3_file* f, sqlite3_int64* risultato) {
    *risultato = comeFile(f).contenuto.dimensione();
    return SQLITE_OK;
}

// Shared: SQLite's own read lock on the real file (through the pending byte, which a writer
// waiting for its exclusive lock holds). Anything above stays in memory: the real file is
// never written, and holding the shared lock keeps every other writer out of it meanwhile.
int bloccaLivello(sqlite3_file* f, int livello) {
    File& file = comeFile(f);
    if (livello <= file.livello) return SQLITE_OK;
    if (file.livello == SQLITE_LOCK_NONE && file.fd && file.database) {
        const bool preso = attendi(*file.stato, [&] {
            if (!blocca(file.fd.fd(), F_RDLCK, bytePendente, 1)) return false;
            const bool condiviso = blocca(file.fd.fd(), F_RDLCK, primoCondiviso, byteCondivisi);
            blocca(file.fd.fd(), F_UNLCK, bytePendente, 1);
            return condiviso;
        });
        if (!preso) return SQLITE_BUSY;
        if (file.stato->guasto == StratoSolaLettura::Guasto::bloccato)
            file.stato->guasto = StratoSolaLettura::Guasto::nessuno;
    }
    file.livello = livello;
    return SQLITE_OK;
}

int sblocca(sqlite3_file* f, int livello) {
    File& file = comeFile(f);
    if (livello >= file.livello) return SQLITE_OK;
    if (livello == SQLITE_LOCK_NONE && file.fd && file.database)
        blocca(file.fd.fd(), F_UNLCK, primoCondiviso, byteCondivisi);
    file.livello = livello;
    return SQLITE_OK;
}

// Whether a writer holds the reserved lock: then its journal is in use, not hot.
int riservato(sqlite3_file* f, int* risultato) {
    File& file = comeFile(f);
    *risultato = file.livello >= SQLITE_LOCK_RESERVED;
    if (*risultato || !file.fd || !file.database) return SQLITE_OK;
    struct flock blocco {};
    blocco.l_type = F_WRLCK;
    blocco.l_whence = SEEK_SET;
    blocco.l_start = byteRiservato;
    blocco.l_len = 1;
    if (fcntl(file.fd.fd(), F_GETLK, &blocco) != 0) return SQLITE_IOERR_CHECKRESERVEDLOCK;
    *risultato = blocco.l_type != F_UNLCK;
    return SQLITE_OK;
}

int controllo(sqlite3_file*, int, void*) {
    return SQLITE_NOTFOUND;
}

int settore(sqlite3_file*) {
    return 4096;
}

int caratteristiche(sqlite3_file*) {
    return 0;
}

// While the log is read from its start, a client writing it must not start it over: a reader
// of the first mark holds that lock shared in the real index, and so does this layer. With no
// real index no client has the log open.
bool tieniIlLog(File& file) {
    if (file.indiceReale) return true;
    auto aperto = apriReale((file.percorso + "-shm").c_str());
    file.indiceReale.emplace(aperto ? std::move(*aperto) : piattaforma::Descrittore{});
    if (!*file.indiceReale) {
        file.stato->senzaIndice.insert(file.percorso);
        return true;
    }
    if (!attendi(*file.stato,
                 [&] { return blocca(file.indiceReale->fd(), F_RDLCK, primaLettura, 1); })) {
        file.indiceReale.reset();
        return false;
    }
    return true;
}

// The log's index, in memory only: rebuilt from the log by this connection alone.
int mappaIndice(sqlite3_file* f, int regione, int byte, int estendi, void volatile** risultato) {
    File& file = comeFile(f);
    *risultato = nullptr;
    // Not busy: SQLite would take that for a client rebuilding the index, and ask again
    // about a hundred times.
    if (!tieniIlLog(file)) return SQLITE_IOERR_SHMMAP;
    const auto i = static_cast<std::size_t>(regione);
    if (i >= file.indice.size()) {
        if (!estendi) return SQLITE_OK;
        file.indice.resize(i + 1);
    }
    if (!file.indice[i]) {
        if (!estendi) return SQLITE_OK;
        file.indice[i].reset(new (std::nothrow) char[static_cast<std::size_t>(byte)]());
        if (!file.indice[i]) return SQLITE_NOMEM;
    }
    *risultato = file.indice[i].get();
    return SQLITE_OK;
}

int bloccaIndice(sqlite3_file*, int, int, int) {
    return SQLITE_OK;  // one connection uses this index: every lock is its own
}

void barriera(sqlite3_file*) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int smappaIndice(sqlite3_file* f, int) {
    comeFile(f).indice.clear();
    return SQLITE_OK;
}

const sqlite3_io_methods metodi = {
    2,           chiudi,       leggi,           scrivi,      tronca,
    sincronizza, dimensione,   bloccaLivello,   sblocca,     riservato,
    controllo,   settore,      caratteristiche, mappaIndice, bloccaIndice,
    barriera,    smappaIndice, nullptr,         nullptr,
};

// Only the database and its journal and log beside it: a name read from a file (the record of
// a commit across databases that a hot journal may end with) could lead anywhere, and SQLite
// would read that whole file into its own memory. Such a rollback is refused rather than
// followed.
bool ammesso(Stato& stato, const std::string& percorso, int flag) {
    if (flag & SQLITE_OPEN_MAIN_DB) {
        if (stato.database.empty()) stato.database = percorso;
        return percorso == stato.database;
    }
    if (stato.database.empty()) return false;
    if (flag & SQLITE_OPEN_MAIN_JOURNAL) return percorso == stato.database + "-journal";
    if (flag & SQLITE_OPEN_WAL) return percorso == stato.database + "-wal";
    return false;
}

int apriFile(sqlite3_vfs* vfs, sqlite3_filename nome, sqlite3_file* f, int flag, int* uscita) {
    Stato& stato = statoDi(vfs);
    f->pMethods = nullptr;
    const bool principale = (flag & SQLITE_OPEN_MAIN_DB) != 0;
    // A file SQLite may make (a log for a database that has none) is made in memory; the
    // database itself never is.
    const bool creabile = (flag & SQLITE_OPEN_CREATE) != 0 && !principale;
    piattaforma::Descrittore fd;
    if (nome) {
        const std::string percorso = nome;
        if (!ammesso(stato, percorso, flag)) return SQLITE_CANTOPEN;
        const bool inMemoria = stato.fatti.contains(percorso);
        if (!inMemoria && !stato.tolti.contains(percorso)) {
            auto aperto = apriReale(nome);
            if (!aperto && aperto.errore().numero != ENOENT) return SQLITE_CANTOPEN;
            if (aperto) fd = std::move(*aperto);
        }
        if (!fd && !inMemoria) {
            if (!creabile) return SQLITE_CANTOPEN;
            stato.fatti.insert(percorso);
            stato.tolti.erase(percorso);
        }
    }
    const bool reale = static_cast<bool>(fd);
    auto* file = new (std::nothrow) File(stato, std::move(fd), principale, nome ? nome : "");
    if (!file) return SQLITE_NOMEM;  // the descriptor went with the failed making
    file->giornale = (flag & SQLITE_OPEN_MAIN_JOURNAL) != 0 && reale;
    auto* involucro = reinterpret_cast<Involucro*>(f);
    involucro->file = file;
    f->pMethods = &metodi;
    if (uscita) {
        // The log is given as read-only: SQLite then never checkpoints it when it closes.
        *uscita = flag;
        if (flag & SQLITE_OPEN_WAL)
            *uscita = (flag & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    return SQLITE_OK;
}

int cancella(sqlite3_vfs* vfs, const char* nome, int) {
    Stato& stato = statoDi(vfs);
    stato.fatti.erase(nome);
    stato.tolti.insert(nome);
    return SQLITE_OK;
}

int accesso(sqlite3_vfs* vfs, const char* nome, int, int* risultato) {
    Stato& stato = statoDi(vfs);
    if (stato.fatti.contains(nome)) {
        *risultato = 1;
    } else if (stato.tolti.contains(nome)) {
        *risultato = 0;
    } else {
        // As SQLite's own layer: an empty regular file counts as absent.
        struct stat dati {};
        *risultato = lstat(nome, &dati) == 0 && (!S_ISREG(dati.st_mode) || dati.st_size > 0);
    }
    return SQLITE_OK;
}

// Every link resolved, so that the journal and the log are the ones beside the real file.
// The file a link names is the one read, and the journal and log beside it are that file's. A
// name given through a held folder is kept as it stands: resolved by its text, it would name
// whatever lies at the folder's old place now (its link followed, or a folder removed
// meanwhile looked up under the kernel's name for it).
int percorsoCompleto(sqlite3_vfs*, const char* nome, int n, char* risultato) {
    const bool comeDato = piattaforma::nominatoTramite(nome);
    char* reale = comeDato ? nullptr : realpath(nome, nullptr);
    if (!comeDato && !reale) return SQLITE_CANTOPEN;
    const char* completo = reale ? reale : nome;
    const std::size_t lunghezza = std::strlen(completo);
    const bool entra = lunghezza < static_cast<std::size_t>(n);
    if (entra) std::memcpy(risultato, completo, lunghezza + 1);
    std::free(reale);
    return entra ? SQLITE_OK : SQLITE_CANTOPEN;
}

// Loading code, randomness, sleep and time are the library's default layer's.
void* apriLibreria(sqlite3_vfs* vfs, const char* nome) {
    sqlite3_vfs* base = statoDi(vfs).base;
    return base->xDlOpen(base, nome);
}
void erroreLibreria(sqlite3_vfs* vfs, int n, char* testo) {
    sqlite3_vfs* base = statoDi(vfs).base;
    base->xDlError(base, n, testo);
}
void (*simbolo(sqlite3_vfs* vfs, void* libreria, const char* nome))(void) {
    sqlite3_vfs* base = statoDi(vfs).base;
    return base->xDlSym(base, libreria, nome);
}
void chiudiLibreria(sqlite3_vfs* vfs, void* libreria) {
    sqlite3_vfs* base = statoDi(vfs).base;
    base->xDlClose(base, libreria);
}
int casuale(sqlite3_vfs* vfs, int n, char* byte) {
    sqlite3_vfs* base = statoDi(vfs).base;
    return base->xRandomness(base, n, byte);
}
int dormi(sqlite3_vfs* vfs, int microsecondi) {
    sqlite3_vfs* base = statoDi(vfs).base;
    return base->xSleep(base, microsecondi);
}
int adesso(sqlite3_vfs* vfs, double* giorni) {
    sqlite3_vfs* base = statoDi(vfs).base;
    return base->xCurrentTime(base, giorni);
}
int ultimoErrore(sqlite3_vfs* vfs, int n, char* testo) {
    sqlite3_vfs* base = statoDi(vfs).base;
    return base->xGetLastError ? base->xGetLastError(base, n, testo) : 0;
}
int adessoIntero(sqlite3_vfs* vfs, sqlite3_int64* millisecondi) {
    sqlite3_vfs* base = statoDi(vfs).base;
    if (base->iVersion >= 2 && base->xCurrentTimeInt64)
        return base->xCurrentTimeInt64(base, millisecondi);
    double giorni = 0;
    const int esito = base->xCurrentTime(base, &giorni);
    *millisecondi = static_cast<sqlite3_int64>(giorni * 86400000.0);
    return esito;
}

}  // namespace

StratoSolaLettura::StratoSolaLettura(const Registro& registro)
    : registro_(registro), stato_(std::make_unique<Stato>()) {}

std::unique_ptr<StratoSolaLettura> StratoSolaLettura::registra(const Registro& registro,
                                                               std::int64_t memoria) {
    if (!registro.trova || !registro.registra || !registro.togli) return nullptr;
    sqlite3_vfs* base = registro.trova(nullptr);
    if (!base) return nullptr;
    std::unique_ptr<StratoSolaLettura> strato(new StratoSolaLettura(registro));
    strato->stato_->base = base;
    strato->stato_->limite = memoria;
    // A name of its own for each layer: each connection's files are its alone.
    strato->nome_ = "disinstalla-sola-lettura-" +
                    std::to_string(reinterpret_cast<std::uintptr_t>(strato.get()));
    strato->vfs_ = std::make_unique<sqlite3_vfs>(sqlite3_vfs{
        2,
        static_cast<int>(sizeof(Involucro)),
        base->mxPathname,
        nullptr,
        strato->nome_.c_str(),
        strato->stato_.get(),
        apriFile,
        cancella,
        accesso,
        percorsoCompleto,
        apriLibreria,
        erroreLibreria,
        simbolo,
        chiudiLibreria,
        casuale,
        dormi,
        adesso,
        ultimoErrore,
        adessoIntero,
        nullptr,
        nullptr,
        nullptr,
    });
    if (registro.registra(strato->vfs_.get(), 0) != SQLITE_OK) {
        strato->vfs_.reset();
        return nullptr;
    }
    return strato;
}

StratoSolaLettura::~StratoSolaLettura() {
    if (vfs_) registro_.togli(vfs_.get());
}

StratoSolaLettura::Guasto StratoSolaLettura::guasto() const {
    return stato_->guasto;
}

bool StratoSolaLettura::disturbata() const {
    for (const auto& database : stato_->senzaIndice) {
        struct stat dati {};
        if (lstat((database + "-shm").c_str(), &dati) == 0 && S_ISREG(dati.st_mode)) return true;
    }
    return false;
}

}  // namespace stores
