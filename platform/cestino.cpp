#include "platform/cestino.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

#include "platform/copia.h"
#include "platform/sistema.h"
#include "platform/scrittura.h"

namespace piattaforma {
namespace fs = std::filesystem;

namespace {

bool statSenzaLink(const fs::path& percorso, struct stat& dati) {
    return lstat(percorso.c_str(), &dati) == 0;
}

// --- Moving across file systems -------------------------------------------------------

bool copiaAlbero(const fs::path& da, const fs::path& a) {
    struct stat dati {};
    if (!statSenzaLink(da, dati)) return false;
    if (!S_ISDIR(dati.st_mode)) return copiaVoce(da, a).has_value();
    if (mkdir(a.c_str(), 0700) != 0) return false;
    std::error_code errore;
    fs::directory_iterator voce(da, errore);
    for (const fs::directory_iterator fine; !errore && voce != fine; voce.increment(errore))
        if (!copiaAlbero(voce->path(), a / voce->path().filename())) return false;
    return !errore && copiaAttributiCartella(da, a);
}

bool stessiByte(const fs::path& a, const fs::path& b) {
    const int fa = open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int fb = open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool uguali = fa >= 0 && fb >= 0;
    std::vector<char> ba(128 * 1024), bb(128 * 1024);
    while (uguali) {
        const ssize_t na = read(fa, ba.data(), ba.size());
        if (na < 0) {
            uguali = false;
            break;
        }
        ssize_t nb = 0;
        while (nb < na) {  // fill the same amount from the copy
            const ssize_t n = read(fb, bb.data() + nb, static_cast<std::size_t>(na - nb));
            if (n <= 0) break;
            nb += n;
        }
        uguali = nb == na && std::equal(ba.begin(), ba.begin() + na, bb.begin());
        if (na == 0) {
            char resto;
            uguali = uguali && read(fb, &resto, 1) == 0;
            break;
        }
    }
    if (fa >= 0) std::ignore = close(fa);  // read only: nothing to lose
    if (fb >= 0) std::ignore = close(fb);
    return uguali;
}

std::optional<std::string> destinazione(const fs::path& link) {
    std::error_code errore;
    auto testo = fs::read_symlink(link, errore);
    if (errore) return std::nullopt;
    return testo.string();
}

// The copy holds every entry of the original, of the same kind and with the same bytes.
bool stessoAlbero(const fs::path& originale, const fs::path& copia) {
    struct stat a {
    }, b{};
    if (!statSenzaLink(originale, a) || !statSenzaLink(copia, b)) return false;
    if ((a.st_mode & S_IFMT) != (b.st_mode & S_IFMT)) return false;
    if (S_ISREG(a.st_mode)) return a.st_size == b.st_size && stessiByte(originale, copia);
    if (S_ISLNK(a.st_mode)) {
        const auto da = destinazione(originale);
        return da && da == destinazione(copia);
    }
    if (!S_ISDIR(a.st_mode)) return true;
    std::size_t voci = 0;
    std::error_code errore;
    fs::directory_iterator voce(originale, errore);
    for (const fs::directory_iterator fine; !errore && voce != fine; voce.increment(errore), ++voci)
        if (!stessoAlbero(voce->path(), copia / voce->path().filename())) return false;
    if (errore) return false;
    std::size_t vociCopia = 0;
    for (fs::directory_iterator v(copia, errore), fine; !errore && v != fine; v.increment(errore))
        ++vociCopia;
    return !errore && voci == vociCopia;
}

std::string esadecimaleCasuale() {
    unsigned char byte[8] = {};
    if (getrandom(byte, sizeof byte, 0) != static_cast<ssize_t>(sizeof byte))
        for (auto& b : byte)
            b = static_cast<unsigned char>(std::rand());  // never reached on Linux ≥ 3.17
    std::string testo;
    char cifra[3];
    for (unsigned char b : byte) {
        std::snprintf(cifra, sizeof cifra, "%02x", b);
        testo += cifra;
    }
    return testo;
}

// --- The freedesktop.org Trash --------------------------------------------------------

struct Cestino {
    fs::path cartella;
    std::optional<fs::path> cima;  ///< the top folder of the volume, for relative paths
};

// The device of the path, or of the nearest folder above it that exists.
dev_t dispositivo(fs::path percorso) {
    struct stat dati {};
    while (!statSenzaLink(percorso, dati)) {
        if (percorso == percorso.parent_path()) return 0;
        percorso = percorso.parent_path();
    }
    return dati.st_dev;
}

// The highest folder that holds the item and is still on the item's file system; the item
// itself when it is the top of its volume.
fs::path cimaDelVolume(const fs::path& voce, dev_t volume) {
    fs::path cima = voce;
    struct stat dati {};
    while (cima != cima.parent_path() && statSenzaLink(cima.parent_path(), dati) &&
           dati.st_dev == volume)
        cima = cima.parent_path();
    return cima;
}

// A trash folder of this user: an existing or new real folder, no link, owned by the user.
bool cartellaPropria(const fs::path& cartella) {
    if (mkdir(cartella.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat dati {};
    return statSenzaLink(cartella, dati) && S_ISDIR(dati.st_mode) && dati.st_uid == getuid();
}

bool preparaCestino(const fs::path& cartella) {
    return cartellaPropria(cartella) && cartellaPropria(cartella / "files") &&
           cartellaPropria(cartella / "info");
}

std::optional<Cestino> cestinoPer(const fs::path& voce, dev_t volume, const fs::path& casa) {
    if (dispositivo(casa) == volume) {
        std::error_code errore;
        fs::create_directories(casa.parent_path(), errore);
        if (preparaCestino(casa)) return Cestino{casa, std::nullopt};
        return std::nullopt;
    }
    const fs::path cima = cimaDelVolume(voce, volume);
    if (cima == voce) return std::nullopt;  // a mount point: its trash would lie inside it
    const std::string uid = std::to_string(getuid());
    struct stat comune {};
    if (statSenzaLink(cima / ".Trash", comune) && S_ISDIR(comune.st_mode) &&
        (comune.st_mode & S_ISVTX) && preparaCestino(cima / ".Trash" / uid))
        return Cestino{cima / ".Trash" / uid, cima};
    if (preparaCestino(cima / (".Trash-" + uid))) return Cestino{cima / (".Trash-" + uid), cima};
    return std::nullopt;
}

std::string codificaPercorso(const std::string& percorso) {
    std::string testo;
    char codice[4];
    for (unsigned char c : percorso) {
        const bool libero = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                            c == '~' || c == '/';
        if (libero) {
            testo += static_cast<char>(c);
        } else {
            std::snprintf(codice, sizeof codice, "%%%02X", c);
            testo += codice;
        }
    }
    return testo;
}

std::string informazioni(const fs::path& voce, const Cestino& cestino) {
    const std::time_t adesso = std::time(nullptr);
    std::tm locale{};
    localtime_r(&adesso, &locale);
    char data[32];
    std::strftime(data, sizeof data, "%Y-%m-%dT%H:%M:%S", &locale);
    const fs::path percorso = cestino.cima ? voce.lexically_relative(*cestino.cima) : voce;
    return "[Trash Info]\nPath=" + codificaPercorso(percorso.string()) + "\nDeletionDate=" + data +
           "\n";
}

// The name NAME.trashinfo must fit in one directory entry.
std::string nomeNelCestino(const std::string& nome, int numero) {
    const std::string suffisso = numero == 1 ? "" : " " + std::to_string(numero);
    const std::size_t massimo = 255 - std::string(".trashinfo").size() - suffisso.size();
    return (nome.size() > massimo ? nome.substr(0, massimo) : nome) + suffisso;
}

// Reserves info/NAME.trashinfo for a name free in both halves and writes it; the name.
std::optional<std::string> prenota(const fs::path& voce, const Cestino& cestino) {
    const std::string testo = informazioni(voce, cestino);
    for (int numero = 1; numero < 10000; ++numero) {
        const std::string nome = nomeNelCestino(voce.filename().string(), numero);
        const fs::path info = cestino.cartella / "info" / (nome + ".trashinfo");
        const int fd =
            open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return std::nullopt;
        const bool scritto = piattaforma::scriviTutto(fd, testo);
        const bool chiuso = close(fd) == 0;
        struct stat dati {};
        const bool libero = !statSenzaLink(cestino.cartella / "files" / nome, dati);
        if (scritto && chiuso && libero) return nome;
        std::ignore = unlink(info.c_str());  // ours, just made: nothing else refers to it
        if (!libero) continue;
        return std::nullopt;
    }
    return std::nullopt;
}

fs::path senzaBarreFinali(fs::path percorso) {
    std::string testo = percorso.string();
    while (testo.size() > 1 && testo.back() == '/') testo.pop_back();
    return testo;
}

}  // namespace

bool sposta(const fs::path& da, const fs::path& a) {
    const std::error_code errore = rinominaSenzaSostituire(da, a);
    if (!errore) return true;
    if (errore.value() != EXDEV) return false;
    const fs::path arrivo = a.parent_path() / (".sposta-" + esadecimaleCasuale());
    std::error_code ignorato;
    if (!copiaAlbero(da, arrivo) || !stessoAlbero(da, arrivo) ||
        rinominaSenzaSostituire(arrivo, a)) {
        fs::remove_all(arrivo, ignorato);  // the original is still whole where it was
        return false;
    }
    fs::remove_all(da, ignorato);  // what cannot be removed stays; the caller sees it
    return true;
}

fs::path cestinoDiCasa() {
    if (auto dati = variabile("XDG_DATA_HOME"); dati && !dati->empty() && dati->front() == '/')
        return fs::path(*dati) / "Trash";
    return cartellaCasa() / ".local" / "share" / "Trash";
}

std::optional<fs::path> nelCestino(const fs::path& elemento, const fs::path& cestinoCasa) {
    std::error_code errore;
    const fs::path voce = senzaBarreFinali(fs::absolute(elemento, errore));
    struct stat dati {};
    if (errore || voce.filename().empty() || !statSenzaLink(voce, dati)) return std::nullopt;
    const auto cestino = cestinoPer(voce, dati.st_dev, cestinoCasa);
    if (!cestino) return std::nullopt;
    const auto nome = prenota(voce, *cestino);
    if (!nome) return std::nullopt;
    const fs::path arrivo = cestino->cartella / "files" / *nome;
    if (sposta(voce, arrivo)) return arrivo;
    std::ignore = unlink((cestino->cartella / "info" / (*nome + ".trashinfo")).c_str());
    return std::nullopt;
}

}  // namespace piattaforma
