#include "platform/utenti.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <limits>
#include <mutex>

#include "platform/descrittore.h"
#include "platform/lettura.h"

namespace piattaforma {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t massimoPasswd = 4 * 1024 * 1024;
constexpr unsigned nessuno = 65534;
constexpr unsigned nessunoMac = 4294967294u;  // nobody is -2 on a Mac

std::optional<unsigned> numeroIntero(std::string_view testo) {
    if (testo.empty()) return std::nullopt;
    unsigned long long valore = 0;
    const auto fine = testo.data() + testo.size();
    const auto [resto, errore] = std::from_chars(testo.data(), fine, valore);
    if (errore != std::errc() || resto != fine || valore > std::numeric_limits<unsigned>::max())
        return std::nullopt;
    return static_cast<unsigned>(valore);
}

bool nomeAccettabile(std::string_view nome) {
    if (nome.empty() || nome == "." || nome == "..") return false;
    for (unsigned char c : nome)
        if (c < 0x20 || c == 0x7f || c == '/' || c == ',') return false;
    return true;
}

// The fields of one line split at ':'; the last holds the rest.
std::vector<std::string_view> campi(std::string_view riga) {
    std::vector<std::string_view> parti;
    for (std::size_t inizio = 0;;) {
        const auto due = riga.find(':', inizio);
        parti.push_back(
            riga.substr(inizio, due == std::string_view::npos ? riga.npos : due - inizio));
        if (due == std::string_view::npos || parti.size() == 7) break;
        inizio = due + 1;
    }
    return parti;
}

std::optional<unsigned> uidSessioneAttiva() {
    // systemd-logind's own record of the first seat: "ACTIVE_UID=N" once someone is on it.
    const auto testo = leggiFileRegolare("/run/systemd/seats/seat0", 65536, Collegamento::rifiuta);
    if (!testo) return std::nullopt;
    std::string_view resto = *testo;
    while (!resto.empty()) {
        const auto fine = resto.find('\n');
        const auto riga = resto.substr(0, fine);
        if (riga.starts_with("ACTIVE_UID=")) return numeroIntero(riga.substr(11));
        if (fine == std::string_view::npos) break;
        resto.remove_prefix(fine + 1);
    }
    return std::nullopt;
}

}  // namespace

std::vector<UtenteDiSistema> utentiDaPasswd(std::string_view testo) {
    std::vector<UtenteDiSistema> utenti;
    while (!testo.empty()) {
        const auto fine = testo.find('\n');
        std::string_view riga = testo.substr(0, fine);
        testo.remove_prefix(fine == std::string_view::npos ? testo.size() : fine + 1);
        if (riga.ends_with('\r')) riga.remove_suffix(1);
        if (riga.empty() || riga.front() == '#') continue;
        const auto parti = campi(riga);
        if (parti.size() < 6 || !nomeAccettabile(parti[0])) continue;
        const auto uid = numeroIntero(parti[2]);
        const auto gid = numeroIntero(parti[3]);
        if (!uid || !gid || !parti[5].starts_with('/')) continue;
        if (parti[5].find('\0') != std::string_view::npos) continue;
        utenti.push_back({std::string(parti[0]), *uid, *gid, fs::path(parti[5])});
    }
    return utenti;
}

std::vector<UtenteDiSistema> utentiDelSistema(const std::optional<fs::path>& radice) {
    if (radice) {
        const auto testo =
            leggiFileRegolare(*radice / "etc" / "passwd", massimoPasswd, Collegamento::rifiuta);
        if (!testo) return {};
        std::vector<UtenteDiSistema> dentro;
        for (auto& utente : utentiDaPasswd(*testo)) {
            // The home as written, beneath the root: "/Users/anna" is radice/Users/anna.
            const auto relativo = relativoSotto(*radice, *radice / utente.casa.relative_path());
            if (!relativo) continue;
            utente.casa = *radice / *relativo;
            dentro.push_back(std::move(utente));
        }
        return dentro;
    }
    // The user database is one iteration per process: no two readers at once.
    static std::mutex turno;
    const std::lock_guard<std::mutex> chiave(turno);
    std::vector<UtenteDiSistema> utenti;
    setpwent();
    while (const passwd* voce = getpwent()) {
        if (!voce->pw_name || !voce->pw_dir || voce->pw_dir[0] != '/' ||
            !nomeAccettabile(voce->pw_name))
            continue;
        utenti.push_back({voce->pw_name, voce->pw_uid, voce->pw_gid, voce->pw_dir});
    }
    endpwent();
    return utenti;
}

std::optional<unsigned> uidConsole(const std::optional<fs::path>& radice) {
    std::optional<unsigned> uid;
    if (radice) {
        const auto dev = apri(*radice / "dev", O_PATH | O_DIRECTORY | O_NOFOLLOW);
        struct stat dati {};
        if (dev && fstatat(dev->fd(), "console", &dati, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(dati.st_mode) || S_ISCHR(dati.st_mode)))
            uid = dati.st_uid;
    } else {
        uid = uidSessioneAttiva();
    }
    if (!uid || *uid == 0 || *uid == nessuno || *uid == nessunoMac) return std::nullopt;
    return uid;
}

namespace {

// A folder one step below `sopra`: only root may change what the names of `sopra` lead to
// (a sticky folder of root's only for an entry of root's, which nobody else may rename).
bool soloRootLoCambia(const struct stat& sopra, const struct stat& sotto) {
    const bool soloRoot = sopra.st_uid == 0 && (sopra.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    const bool appiccicosa = (sopra.st_mode & S_ISVTX) != 0;
    return soloRoot || (sopra.st_uid == 0 && appiccicosa && sotto.st_uid == 0);
}

}  // namespace

CasaAperta apriCasa(const fs::path& casa, unsigned uid) {
    const std::string nome = casa.string();
    if (!casa.is_absolute()) return {{}, "la casa " + nome + " non e' un percorso assoluto"};
    // Folders on the way only passed through (a user may lack the right to read them); the
    // home itself open for reading.
    auto radice = apri("/", O_PATH | O_DIRECTORY);
    struct stat dati {};
    if (!radice || fstat(radice->fd(), &dati) != 0) return {{}, "la casa " + nome + " non si apre"};
    Descrittore qui = std::move(*radice);
    std::vector<std::string> passi;
    for (const auto& parte : casa.relative_path())
        if (!parte.empty()) passi.push_back(parte.string());
    for (std::size_t i = 0; i < passi.size(); ++i) {
        const std::string& passo = passi[i];
        if (passo == "." || passo == "..")
            return {{}, "la casa " + nome + " contiene . o .. nel percorso"};
        const int lettura = i + 1 == passi.size() ? O_RDONLY : O_PATH;
        Descrittore dopo(
            openat(qui.fd(), passo.c_str(), lettura | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat suoi {};
        if (!dopo || fstat(dopo.fd(), &suoi) != 0)
            return {{}, "la casa " + nome + " non e' una cartella raggiunta senza collegamenti"};
        if (!soloRootLoCambia(dati, suoi))
            return {{},
                    "la casa " + nome + " sta in una cartella che altri utenti possono cambiare (" +
                        passo + " e' in una cartella non solo di root)"};
        qui = std::move(dopo);
        dati = suoi;
    }
    if (passi.empty()) return {{}, "la casa " + nome + " e' la radice"};
    if (dati.st_uid != uid)
        return {{},
                "la casa " + nome + " non appartiene all'utente (uid " + std::to_string(uid) + ")"};
    return {std::move(qui), {}};
}

Risultato<Descrittore> apriCartellaDiRoot(const fs::path& cartella) {
    if (!cartella.is_absolute()) return Errore{"percorso relativo", EINVAL};
    auto radice = apri("/", O_PATH | O_DIRECTORY);
    if (!radice) return radice.errore();
    Descrittore qui = std::move(*radice);
    struct stat dati {};
    if (fstat(qui.fd(), &dati) != 0) return erroreDi("fstat");
    for (const auto& parte : cartella.relative_path()) {
        const std::string passo = parte.string();
        if (passo.empty()) continue;
        if (passo == "." || passo == "..") return Errore{"percorso con . o ..", EINVAL};
        constexpr int flag = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        Descrittore dopo(openat(qui.fd(), passo.c_str(), flag));
        if (!dopo && errno == ENOENT) {
            if (mkdirat(qui.fd(), passo.c_str(), 0755) != 0 && errno != EEXIST)
                return erroreDi("mkdirat");
            dopo = Descrittore(openat(qui.fd(), passo.c_str(), flag));
        }
        if (!dopo) return erroreDi("openat");
        struct stat suoi {};
        if (fstat(dopo.fd(), &suoi) != 0) return erroreDi("fstat");
        if (!soloRootLoCambia(dati, suoi)) return Errore{"cartella non solo di root", EPERM};
        qui = std::move(dopo);
        dati = suoi;
    }
    // The folder itself too: nobody else may put an entry in it, or take one away.
    if (dati.st_uid != 0 || (dati.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Errore{"cartella non solo di root", EPERM};
    return qui;
}

std::optional<FileAperto> fileDi(int fd) {
    struct stat dati {};
    if (fstat(fd, &dati) != 0) return std::nullopt;
    return FileAperto{dati.st_dev, dati.st_ino};
}

bool stessoFile(int a, int b) {
    struct stat x {
    }, y{};
    return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool eAmministratore() {
    return geteuid() == 0;
}

unsigned uidReale() {
    return getuid();
}

std::optional<unsigned> proprietarioDi(const fs::path& percorso) {
    struct stat dati {};
    if (lstat(percorso.c_str(), &dati) != 0) return std::nullopt;
    return dati.st_uid;
}

}  // namespace piattaforma
