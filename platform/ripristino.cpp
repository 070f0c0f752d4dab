/*
 * Works on directory entries given as a held folder descriptor plus one name, so renaming a path
 * above the folder does not redirect the work. Trees are compared and removed by local recursive
 * helpers that open each level relative to its parent's descriptor without following links, and
 * that go no deeper than 4096 levels. Tree removal also checks each folder's mount before entering
 * it, and the marked folders and the private temporary folder rely on it for their cleanup.
 * Failures come back as empty descriptors, false or none, several of them explained only by errno,
 * so read it before making another call.
 */
#include "platform/ripristino.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/copia.h"
#include "platform/nomi.h"
#include "platform/scrittura.h"

namespace piattaforma {
namespace {

// Errno must survive this call: rimuoviVoce, occupato and togliCartellaSegnata tell ENOENT
// (nothing there) apart from other failures by it.
bool statVoce(int cartella, const std::string& nome, struct stat& dati) {
    return fstatat(cartella, nome.c_str(), &dati, AT_SYMLINK_NOFOLLOW) == 0;
}

// O_NOFOLLOW guards just the last component, so `nome` has to be a single name. With O_PATH alone
// a link is opened as itself; with the other flags used here the open fails on a link.
Descrittore apriIn(int cartella, const std::string& nome, int flag) {
    for (;;) {
        const int fd = openat(cartella, nome.c_str(), flag | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return Descrittore(fd);
    }
}

// The names of a folder, "." and ".." left out, sorted; none when it cannot be read.
std::optional<std::vector<std::string>> nomi(int cartella) {
    // fdopendir takes over the descriptor it gets and closedir closes it, so the listing runs on a
    // duplicate and the caller's stays open.
    const int copia = fcntl(cartella, F_DUPFD_CLOEXEC, 0);
    if (copia < 0) return std::nullopt;
    DIR* elenco = fdopendir(copia);
    if (!elenco) {
        std::ignore = close(copia);  // read only
        return std::nullopt;
    }
    rewinddir(elenco);  // the copy shares the offset of a folder listed before
    std::vector<std::string> voci;
    // readdir returns null both at the end and on an error, and only errno tells which. It is
    // cleared before each call because the work on the previous name may have set it.
    errno = 0;
    while (const dirent* voce = readdir(elenco)) {
        const std::string nome = voce->d_name;
        if (nome != "." && nome != "..") voci.push_back(nome);
        errno = 0;
    }
    const bool letto = errno == 0;
    std::ignore = closedir(elenco);  // read only
    if (!letto) return std::nullopt;
    // File systems list names in their own order; sorted, two listings can be compared whole by
    // stessaVoce.
    std::sort(voci.begin(), voci.end());
    return voci;
}

// readlinkat cuts a long target without saying so, so only a result shorter than the buffer is
// known to be whole. For a stated length of 10 the buffer has 65 bytes: a target of 64 is
// accepted, one of 65 fills it and is read again with 130. The floor of 64 also serves links whose
// stated length is 0.
std::optional<std::string> destinazione(int cartella, const std::string& nome, off_t dimensione) {
    std::string testo(static_cast<std::size_t>(std::max<off_t>(dimensione, 64)) + 1, '\0');
    for (;;) {
        const ssize_t n = readlinkat(cartella, nome.c_str(), testo.data(), testo.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < testo.size()) {
            testo.resize(static_cast<std::size_t>(n));
            return testo;
        }
        testo.resize(testo.size() * 2);  // the link grew meanwhile
    }
}

// Two read buffers for a whole tree's comparison, made once: not zeroed for every file.
struct Blocchi {
    static constexpr std::size_t misura = 128 * 1024;
    std::unique_ptr<char[]> a{new char[misura]}, b{new char[misura]};
};

// Takes one block from `a`, then reads `b` until it has given the same number of bytes, so short
// reads on either side never misalign the two. If `a` gives 100 bytes and `b` first gives 60, the
// next read of `b` asks for 40.
bool stessiByte(int a, int b, Blocchi& blocchi) {
    char* ba = blocchi.a.get();
    char* bb = blocchi.b.get();
    for (;;) {
        const ssize_t na = read(a, ba, Blocchi::misura);
        if (na < 0 && errno == EINTR) continue;
        if (na < 0) return false;
        ssize_t nb = 0;
        while (nb < na) {
            const ssize_t n = read(b, bb + nb, static_cast<std::size_t>(na - nb));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            nb += n;
        }
        if (!std::equal(ba, ba + na, bb)) return false;
        // `a` has ended, and `b` must end here too: it may have grown since stessaVoce compared
        // the lengths.
        if (na == 0) {
            char resto;
            return read(b, &resto, 1) == 0;
        }
    }
}

// Whether `b`, a copy given the modification time of `a`, still has it: exactly on the same
// file system; on another, within the coarsest time a file system keeps (2 s), which a copy
// may have rounded down. A write to `a` since moves its time on.
bool stessaModifica(const struct stat& a, const struct stat& b) {
    const auto ns = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    // Positive when the copy `b` is the older. Across file systems, a source at 7.9 s whose copy
    // was stored as 6 s leads by 1.9 s and passes; a lead of exactly 2 s, or a copy newer than its
    // source, does not.
    const std::int64_t avanti = ns(a.st_mtim) - ns(b.st_mtim);
    if (a.st_dev == b.st_dev) return avanti == 0;
    return avanti >= 0 && avanti < 2'000'000'000;
}

bool stessaVoce(int ca, const std::string& a, int cb, const std::string& b, int profondita,
                Blocchi* blocchi) {
    struct stat da {
    }, db{};
    if (profondita > 4096 || !statVoce(ca, a, da) || !statVoce(cb, b, db)) return false;
    if ((da.st_mode & S_IFMT) != (db.st_mode & S_IFMT)) return false;
    // The mode of a link is not compared, since it does not govern access; its target is what
    // counts.
    if (!S_ISLNK(da.st_mode) && (da.st_mode & 07777) != (db.st_mode & 07777)) return false;
    if (S_ISLNK(da.st_mode)) {
        const auto ta = destinazione(ca, a, da.st_size);
        return ta && ta == destinazione(cb, b, db.st_size);
    }
    if (S_ISREG(da.st_mode)) {
        if (da.st_size != db.st_size) return false;
        if (!blocchi) return stessaModifica(da, db);
        // O_NONBLOCK matters if a FIFO took the name after the stat above: a plain open would wait
        // for a writer.
        const auto fa = apriIn(ca, a, O_RDONLY | O_NONBLOCK);
        const auto fb = apriIn(cb, b, O_RDONLY | O_NONBLOCK);
        return fa && fb && stessiByte(fa.fd(), fb.fd(), *blocchi);
    }
    // A FIFO has no stored content, so equal type and mode are enough. Sockets and devices always
    // count as different.
    if (!S_ISDIR(da.st_mode)) return S_ISFIFO(da.st_mode);
    const auto fa = apriIn(ca, a, O_RDONLY | O_DIRECTORY);
    const auto fb = apriIn(cb, b, O_RDONLY | O_DIRECTORY);
    if (!fa || !fb) return false;
    const auto na = nomi(fa.fd());
    const auto nb = nomi(fb.fd());
    // Equal sorted listings mean that each name exists on both sides, so one loop over `na` covers
    // both folders.
    if (!na || !nb || *na != *nb) return false;
    for (const auto& voce : *na)
        if (!stessaVoce(fa.fd(), voce, fb.fd(), voce, profondita + 1, blocchi)) return false;
    return true;
}

// `montaggio` is the mount of the folder the removal started in: an entry on any other
// (a bind mount of a folder of the same file system included) is never entered.
bool rimuoviVoce(int cartella, const std::string& nome, std::uint64_t montaggioSopra,
                 int profondita) {
    struct stat dati {};
    // An entry already gone counts as removed, which lets togliCartellaSegnata ask for the copy's
    // removal without knowing whether there is one.
    if (!statVoce(cartella, nome, dati)) return errno == ENOENT;
    if (!S_ISDIR(dati.st_mode)) return unlinkat(cartella, nome.c_str(), 0) == 0;
    if (profondita > 4096) return false;
    const auto dentro = apriIn(cartella, nome, O_RDONLY | O_DIRECTORY);
    // A mount that cannot be determined compares unequal to the starting one, so such a folder is
    // left alone.
    if (!dentro || montaggio(dentro.fd()) != montaggioSopra) return false;
    const auto voci = nomi(dentro.fd());
    if (!voci) return false;
    // The recursive call stands before `&& tutto` so that it runs even after a failure: one entry
    // that stays does not spare its siblings. The folder itself is then kept and false goes up to
    // the caller.
    bool tutto = true;
    for (const auto& voce : *voci)
        tutto = rimuoviVoce(dentro.fd(), voce, montaggioSopra, profondita + 1) && tutto;
    return tutto && unlinkat(cartella, nome.c_str(), AT_REMOVEDIR) == 0;
}

constexpr const char* nomeSegno = ".segno-ripristino";

}  // namespace

Descrittore apriVoce(int cartella, const std::string& nome) {
    // A slash would let the kernel pass through links in the middle of the path, which O_NOFOLLOW
    // does not stop. EINVAL is set by hand because no system call has failed yet.
    if (nome.empty() || nome == "." || nome == ".." || nome.find('/') != std::string::npos) {
        errno = EINVAL;
        return Descrittore{};
    }
    return apriIn(cartella, nome, O_PATH);
}

std::vector<std::string> nomiIn(int cartella) {
    // The held folder may be an O_PATH descriptor, which cannot be listed, so "." is opened again
    // for reading.
    const auto fd = apriIn(cartella, ".", O_RDONLY | O_DIRECTORY);
    return fd ? nomi(fd.fd()).value_or(std::vector<std::string>{}) : std::vector<std::string>{};
}

Descrittore tieniCartella(const std::filesystem::path& percorso) {
    return apri(percorso, O_PATH | O_DIRECTORY | O_NOFOLLOW);
}

std::optional<bool> occupato(int cartella, const std::string& nome) {
    struct stat dati {};
    if (statVoce(cartella, nome, dati)) return true;
    if (errno == ENOENT) return false;
    return std::nullopt;
}

std::error_code rinominaTra(int daCartella, const std::string& da, int aCartella,
                            const std::string& a) {
    for (;;) {
        // The kernel tests and renames in one step; asking occupato first and renaming afterwards
        // would leave a gap for another process to take the name.
        if (renameat2(daCartella, da.c_str(), aCartella, a.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        if (errno != EINTR) return {errno, std::generic_category()};
    }
}

bool togliFile(int cartella, const std::string& nome) {
    return unlinkat(cartella, nome.c_str(), 0) == 0;
}

Descrittore apriCartellaSotto(int base, const std::filesystem::path& relativo, Creazione creazione,
                              mode_t modo) {
    auto cartella = apriSotto(base, "", O_PATH | O_DIRECTORY, Montaggi::anche_altri);
    for (const auto& parte : relativo) {
        if (!cartella) return cartella;
        // A trailing slash gives an empty last component: "a/b/" walks as "a", "b", "". A ".." is
        // not skipped but handed to apriSotto.
        if (parte.empty() || parte == ".") continue;
        auto dentro = apriSotto(cartella.fd(), parte, O_PATH | O_DIRECTORY, Montaggi::anche_altri);
        if (!dentro && errno == ENOENT && creazione == Creazione::mancanti) {
            // EEXIST means someone else made the entry after the open failed. The second open then
            // decides whether it is a folder that may be entered.
            if (mkdirat(cartella.fd(), parte.c_str(), modo) != 0 && errno != EEXIST)
                return Descrittore{};
            dentro = apriSotto(cartella.fd(), parte, O_PATH | O_DIRECTORY, Montaggi::anche_altri);
        }
        cartella = std::move(dentro);
    }
    return cartella;
}

bool stessoAlbero(int cartellaA, const std::string& a, int cartellaB, const std::string& b,
                  Contenuti contenuti) {
    // Null buffers tell stessaVoce to go by length and time. Here `a` must be the source and `b`
    // the copy, because stessaModifica lets only `b` be the older.
    if (contenuti == Contenuti::giaConfrontati)
        return stessaVoce(cartellaA, a, cartellaB, b, 0, nullptr);
    Blocchi blocchi;
    return stessaVoce(cartellaA, a, cartellaB, b, 0, &blocchi);
}

bool rimuoviAlbero(int cartella, const std::string& nome) {
    // The mount is read once and passed down unchanged, so every level is checked against the
    // starting folder; if it cannot be read, nothing is removed.
    const auto sopra = montaggio(cartella);
    return sopra && rimuoviVoce(cartella, nome, *sopra, 0);
}

namespace {

// The mark appears whole or not at all: written to an unnamed file, on disk, then linked
// in (a plain new file where the file system has no unnamed ones).
bool scriviSegno(int cartella, const std::string& testo) {
    Descrittore fd(openat(cartella, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    const bool anonimo = static_cast<bool>(fd);
    if (!anonimo)
        fd = Descrittore(openat(cartella, nomeSegno,
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || !scriviTutto(fd.fd(), testo) || fsync(fd.fd()) != 0) return false;
    if (!anonimo) return true;
    // The unnamed file is reachable by path only through its /proc entry, and AT_SYMLINK_FOLLOW
    // makes linkat link the open file rather than that entry. An existing mark is never replaced,
    // as linkat fails on a taken name.
    const std::string proprio = "/proc/self/fd/" + std::to_string(fd.fd());
    return linkat(AT_FDCWD, proprio.c_str(), cartella, nomeSegno, AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

Descrittore creaCartellaSegnata(int cartella, const std::string& nome, const std::string& testo) {
    const auto sopra = montaggio(cartella);
    if (!sopra) return Descrittore{};
    // mkdirat fails on anything already at the name, a dangling link included, so the cleanup
    // below is reached only for a folder made by this call.
    if (mkdirat(cartella, nome.c_str(), 0700) != 0) return Descrittore{};
    auto dentro = apriIn(cartella, nome, O_PATH | O_DIRECTORY);
    if (!dentro || montaggio(dentro.fd()) != sopra || !scriviSegno(dentro.fd(), testo)) {
        // The removal makes system calls of its own that may change errno, so the first cause is
        // kept across it.
        const int errore = errno;
        std::ignore = rimuoviAlbero(cartella, nome);  // made just now, ours
        errno = errore;
        return Descrittore{};
    }
    return dentro;
}

Lasciato togliCartellaSegnata(int cartella, const std::string& nome, const std::string& testo) {
    struct stat dati {};
    if (!statVoce(cartella, nome, dati))
        return errno == ENOENT ? Lasciato::nessuno : Lasciato::nonTolto;
    const auto sopra = montaggio(cartella);
    // Opened for reading, not with O_PATH, because nomi lists through it. Anything but a folder
    // leaves it empty and is reported as `altrui`.
    const auto dentro =
        S_ISDIR(dati.st_mode) ? apriIn(cartella, nome, O_RDONLY | O_DIRECTORY) : Descrittore{};
    if (!dentro || !sopra || montaggio(dentro.fd()) != sopra) return Lasciato::altrui;
    // A run killed before its mark was linked in leaves the folder empty: removed only while
    // it still is (the kernel refuses to remove a folder with anything in it).
    if (unlinkat(cartella, nome.c_str(), AT_REMOVEDIR) == 0) return Lasciato::tolto;
    // Ours holds the mark and at most the copy in progress, nothing else.
    const auto contenuto = nomi(dentro.fd());
    if (!contenuto || std::any_of(contenuto->begin(), contenuto->end(), [](const std::string& n) {
            return n != nomeSegno && n != nomeCopiaSegnata;
        }))
        return Lasciato::altrui;
    // The flags keep the open from waiting on a FIFO or taking a terminal as the controlling one;
    // the type is then checked on the opened file itself, not on its name.
    const auto segno = apriIn(dentro.fd(), nomeSegno, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat datiSegno {};
    if (!segno || fstat(segno.fd(), &datiSegno) != 0 || !S_ISREG(datiSegno.st_mode) ||
        static_cast<std::size_t>(datiSegno.st_size) != testo.size())
        return Lasciato::altrui;
    // The length already matched, so this reads at most `testo.size()` bytes; a mark that shrinks
    // meanwhile ends the read early and is refused.
    std::string letto(testo.size(), '\0');
    for (std::size_t n = 0; n < letto.size();) {
        const ssize_t r = read(segno.fd(), letto.data() + n, letto.size() - n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return Lasciato::altrui;
        n += static_cast<std::size_t>(r);
    }
    if (letto != testo) return Lasciato::altrui;
    // Emptied through the folder that was checked, never by its name again: whatever is put
    // at the name meanwhile is not entered, and the last step, removing the empty folder by
    // name, is refused by the kernel for a folder that holds anything.
    if (!rimuoviAlbero(dentro.fd(), nomeCopiaSegnata) ||
        (unlinkat(dentro.fd(), nomeSegno, 0) != 0 && errno != ENOENT))
        return Lasciato::nonTolto;
    // The copy went before the mark: a run stopped between the two leaves a folder its mark still
    // identifies, and one stopped just before this step leaves an empty folder, which the removal
    // by name further up takes next time.
    return unlinkat(cartella, nome.c_str(), AT_REMOVEDIR) == 0 ? Lasciato::tolto
                                                               : Lasciato::nonTolto;
}

CartellaPrivata::CartellaPrivata(const std::string& prefisso) {
    std::vector<std::filesystem::path> candidate;
    // A relative TMPDIR is ignored, since its meaning would depend on the working folder.
    if (const char* tmp = getenv("TMPDIR"); tmp && tmp[0] == '/') candidate.emplace_back(tmp);
    candidate.emplace_back("/tmp");
    for (const auto& cartella : candidate) {
        auto sopra = apri(cartella, O_PATH | O_DIRECTORY);
        if (!sopra) continue;
        const std::string nome = prefisso + "-" + esadecimaleCasuale(8);
        if (mkdirat(sopra.fd(), nome.c_str(), 0700) != 0) continue;
        auto dentro = apriIn(sopra.fd(), nome, O_RDONLY | O_DIRECTORY);
        // Owner and mode are read from the opened descriptor, because the name could have come to
        // mean another folder between mkdirat and the open.
        struct stat dati {};
        if (!dentro || fstat(dentro.fd(), &dati) != 0 || dati.st_uid != geteuid() ||
            (dati.st_mode & 077) != 0) {
            std::ignore = unlinkat(sopra.fd(), nome.c_str(), AT_REMOVEDIR);  // ours, empty
            continue;
        }
        // The members are set only after every check has passed, so when all candidates fail the
        // value stays empty and its destructor removes nothing.
        sopra_ = std::move(sopra);
        cartella_ = std::move(dentro);
        nome_ = nome;
        percorso_ = cartella / nome;
        return;
    }
}

std::optional<std::string> CartellaPrivata::leggi(const std::string& nome,
                                                  std::size_t massimo) const {
    const auto fd = apriIn(cartella_.fd(), nome, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat dati {};
    if (!fd || fstat(fd.fd(), &dati) != 0 || !S_ISREG(dati.st_mode) ||
        static_cast<std::uint64_t>(dati.st_size) > massimo)
        return std::nullopt;
    std::string testo;
    std::vector<char> blocco(64 * 1024);
    for (;;) {
        const ssize_t n = read(fd.fd(), blocco.data(), blocco.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return testo;
        testo.append(blocco.data(), static_cast<std::size_t>(n));
        // The length checked above can be outdated if the file is growing. With `massimo` at
        // 100000, a first block of 65536 passes and a second full one, making 131072, gives none;
        // exactly `massimo` bytes are accepted.
        if (testo.size() > massimo) return std::nullopt;
    }
}

CartellaPrivata::~CartellaPrivata() {
    // Removal goes through the parent's descriptor, so it does not depend on `percorso_` still
    // leading there. The test on `cartella_` skips values that never got a folder or handed it on
    // by a move.
    if (cartella_) std::ignore = rimuoviAlbero(sopra_.fd(), nome_);  // ours, made by this value
}

std::string nomeNascosto(const std::string& prefisso) {
    return "." + prefisso + "-" + esadecimaleCasuale(8);
}

}  // namespace piattaforma
