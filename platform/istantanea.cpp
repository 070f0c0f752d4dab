#include "platform/istantanea.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "platform/descrittore.h"

namespace piattaforma {
namespace fs = std::filesystem;

namespace {

// SQLite's lock bytes (the same on every system): readers hold a read lock on the shared
// range, a writer needs a write lock on all of it before it changes the database file.
constexpr off_t primoCondiviso = 0x40000000 + 2;
constexpr off_t byteCondivisi = 510;
constexpr auto attesaMassima = std::chrono::seconds(3);
constexpr auto passoAttesa = std::chrono::milliseconds(20);

bool regolare(int fd, struct stat& dati) {
    return fstat(fd, &dati) == 0 && S_ISREG(dati.st_mode);
}

// The path of the file the descriptor holds, every link resolved.
std::optional<fs::path> percorsoReale(int fd) {
    std::error_code errore;
    const fs::path reale = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), errore);
    if (errore || !reale.is_absolute()) return std::nullopt;
    return reale;
}

bool bloccaInLettura(int fd) {
    struct flock blocco {};
    blocco.l_type = F_RDLCK;
    blocco.l_whence = SEEK_SET;
    blocco.l_start = primoCondiviso;
    blocco.l_len = byteCondivisi;
    const auto fine = std::chrono::steady_clock::now() + attesaMassima;
    for (;;) {
        if (fcntl(fd, F_SETLK, &blocco) == 0) return true;
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= fine) return false;
        std::this_thread::sleep_for(passoAttesa);
    }
}

bool copiaTutto(int da, int a) {
    for (;;) {
        const ssize_t copiati = copy_file_range(da, nullptr, a, nullptr, 1 << 30, 0);
        if (copiati == 0) return true;
        if (copiati > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        break;  // this pair of file systems cannot: plain reads and writes
    }
    char blocco[65536];
    for (;;) {
        const ssize_t letti = read(da, blocco, sizeof blocco);
        if (letti == 0) return true;
        if (letti < 0 && errno == EINTR) continue;
        if (letti < 0) return false;
        for (ssize_t scritti = 0; scritti < letti;) {
            const ssize_t n = write(a, blocco + scritti, static_cast<std::size_t>(letti - scritti));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            scritti += n;
        }
    }
}

bool copiaIn(int da, const fs::path& a) {
    const Descrittore copia = apri(a, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    return copia && copiaTutto(da, copia.fd());
}

enum class Accanto { copiato, assente, rifiutato };

// The file `nome` of the held folder, when there is one, copied to `a`: never followed if it
// is a link, never waited on if it is not a regular file.
Accanto copiaAccanto(int cartella, const std::string& nome, const fs::path& a) {
    const Descrittore fd = apriSotto(cartella, nome, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW,
                                     Montaggi::anche_altri);
    if (!fd) return errno == ENOENT ? Accanto::assente : Accanto::rifiutato;
    struct stat dati {};
    if (!regolare(fd.fd(), dati)) return Accanto::rifiutato;
    return copiaIn(fd.fd(), a) ? Accanto::copiato : Accanto::rifiutato;
}

// A new folder of our own for the copy, in the temporary folder, never inside `fuoriDa`.
std::optional<fs::path> cartellaPrivata(const fs::path& fuoriDa) {
    std::error_code errore;
    const fs::path casa = fs::weakly_canonical(fuoriDa, errore);
    for (fs::path base : {fs::temp_directory_path(errore), fs::path("/tmp")}) {
        if (base.empty()) continue;
        base = fs::weakly_canonical(base, errore);
        if (errore || !base.is_absolute()) continue;
        const auto dentro = base.lexically_relative(casa);
        if (!casa.empty() && (dentro.empty() || *dentro.begin() != "..")) continue;
        std::string modello = (base / "disinstalla-lettura-XXXXXX").string();
        if (mkdtemp(modello.data())) return fs::path(modello);
    }
    return std::nullopt;
}

}  // namespace

Istantanea::Istantanea(fs::path cartella)
    : cartella_(std::move(cartella)), database_(cartella_ / "copia.sqlite") {}

Istantanea::Istantanea(Istantanea&& altra) noexcept
    : cartella_(std::exchange(altra.cartella_, {})), database_(std::move(altra.database_)) {}

Istantanea& Istantanea::operator=(Istantanea&& altra) noexcept {
    if (this != &altra) {
        togli();
        cartella_ = std::exchange(altra.cartella_, {});
        database_ = std::move(altra.database_);
    }
    return *this;
}

Istantanea::~Istantanea() {
    togli();
}

void Istantanea::togli() {
    if (cartella_.empty()) return;
    std::error_code errore;
    fs::remove_all(cartella_, errore);  // a temporary folder: nothing to do if this fails
    cartella_.clear();
}

std::optional<Istantanea> Istantanea::di(const fs::path& database, const fs::path& fuoriDa) {
    // O_NONBLOCK: a fifo with no writer opens at once, and is then refused as not regular.
    const Descrittore fd = apri(database, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat dati {};
    if (!fd || !regolare(fd.fd(), dati)) return std::nullopt;
    const auto reale = percorsoReale(fd.fd());
    if (!reale || !reale->has_parent_path()) return std::nullopt;
    const Descrittore cartella = apri(reale->parent_path(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    // The folder is the one that holds the file just opened, not one put in its place since.
    struct stat qui {};
    if (!cartella ||
        fstatat(cartella.fd(), reale->filename().c_str(), &qui, AT_SYMLINK_NOFOLLOW) != 0 ||
        qui.st_dev != dati.st_dev || qui.st_ino != dati.st_ino)
        return std::nullopt;
    if (!bloccaInLettura(fd.fd())) return std::nullopt;

    auto privata = cartellaPrivata(fuoriDa);
    if (!privata) return std::nullopt;
    Istantanea copia(std::move(*privata));
    const std::string nome = reale->filename().string();
    auto accanto = [&](const char* suffisso) {
        fs::path destinazione = copia.database_;
        destinazione += suffisso;
        return copiaAccanto(cartella.fd(), nome + suffisso, destinazione);
    };
    // The log before the database: a checkpoint in between only copies into the database
    // pages the copied log still holds, and replaying them again changes nothing.
    if (accanto("-wal") == Accanto::rifiutato) return std::nullopt;
    if (!copiaIn(fd.fd(), copia.database_)) return std::nullopt;
    if (accanto("-journal") == Accanto::rifiutato) return std::nullopt;
    return copia;
}

}  // namespace piattaforma
