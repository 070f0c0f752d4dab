/*
 * Acts on single entries of a folder through the folder's open descriptor and the entry's name, so
 * the folder's path is not looked up again at each step. The path form of the rename opens both
 * parent folders and then hands over to the descriptor form, which does the work. The byte
 * comparison takes two open files and reads them in equal blocks. Nothing is kept between calls;
 * errno is read right after the call that failed, before another can change it.
 */
#include "platform/voce.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <tuple>

#include "platform/nomi.h"

namespace piattaforma {
namespace {

// Fills `blocco` from `fd` at `posto` up to `misura` bytes, short only at the end of the file;
// the count, or -1 on failure.
ssize_t leggiPieno(int fd, char* blocco, std::size_t misura, off_t posto) {
    // pread takes its offset as an argument, so the descriptor's own position does not move. A
    // short read only advances `letti`, and the loop asks for the rest.
    std::size_t letti = 0;
    while (letti < misura) {
        const ssize_t n =
            pread(fd, blocco + letti, misura - letti, posto + static_cast<off_t>(letti));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        letti += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(letti);
}

}  // namespace

Risultato<Descrittore> apriIn(int cartella, const std::string& nome, int flag) {
    for (;;) {
        const int fd = openat(cartella, nome.c_str(), flag | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return Descrittore(fd);
        if (errno != EINTR) return erroreDi("openat");
    }
}

Risultato<Descrittore> apriVoce(int cartella, const std::string& nome) {
    // Refused before any system call: O_NOFOLLOW guards only the last component, so a "/" or ".."
    // here could lead out of the held folder.
    if (nome.empty() || nome == "." || nome == ".." || nome.find('/') != std::string::npos)
        return Errore{"nome", EINVAL};
    return apriIn(cartella, nome, O_PATH);
}

std::optional<bool> occupato(int cartella, const std::string& nome) {
    struct stat dati {};
    if (fstatat(cartella, nome.c_str(), &dati, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno == ENOENT) return false;
    // Kept apart from false, so that a failed look is not taken for a free name.
    return std::nullopt;
}

bool togliFile(int cartella, const std::string& nome) {
    return unlinkat(cartella, nome.c_str(), 0) == 0;
}

Risultato<std::string> leggiLink(int cartella, const std::string& nome, std::size_t misura) {
    // A result that fills the buffer may have been cut, so one spare byte is needed to tell. With
    // `misura` 0 the buffer is 256 bytes: a 255-byte target is accepted, while 256 bytes read lead
    // to a second try with 512.
    std::string testo(std::max<std::size_t>(misura, 255) + 1, '\0');
    for (;;) {
        const ssize_t n = readlinkat(cartella, nome.c_str(), testo.data(), testo.size());
        if (n < 0) return erroreDi("readlinkat");
        if (static_cast<std::size_t>(n) < testo.size()) {
            testo.resize(static_cast<std::size_t>(n));
            return testo;
        }
        testo.resize(testo.size() * 2);  // the link grew since it was measured
    }
}

std::error_code rinominaSenzaSostituire(int daCartella, const std::string& da, int aCartella,
                                        const std::string& a) {
    const auto errore = [] { return std::error_code(errno, std::generic_category()); };
    for (;;) {
        if (renameat2(daCartella, da.c_str(), aCartella, a.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        if (errno != EINTR) break;
    }
    if (errno != EINVAL) return errore();
    // Saved now because fstatat may overwrite errno; if the entry cannot be examined, the caller
    // gets the rename's own refusal.
    const std::error_code rifiuto = errore();
    struct stat dati {};
    if (fstatat(daCartella, da.c_str(), &dati, AT_SYMLINK_NOFOLLOW) != 0) return rifiuto;
    if (S_ISDIR(dati.st_mode)) {
        // The name taken by an empty folder of ours, which only that rename may replace.
        if (mkdirat(aCartella, a.c_str(), 0700) != 0) return errore();
        // A rename replaces a folder only while it is empty, so anything put there in the meantime
        // makes this fail instead of being lost.
        if (renameat(daCartella, da.c_str(), aCartella, a.c_str()) == 0) return {};
        const std::error_code fallito = errore();
        std::ignore = unlinkat(aCartella, a.c_str(), AT_REMOVEDIR);
        return fallito;
    }
    // linkat fails with EEXIST when the name is taken, which keeps the rule of not replacing.
    if (linkat(daCartella, da.c_str(), aCartella, a.c_str(), 0) != 0) return errore();
    std::ignore = unlinkat(daCartella, da.c_str(), 0);  // both names are the same file now
    return {};
}

std::error_code rinominaSenzaSostituire(const std::filesystem::path& da,
                                        const std::filesystem::path& a) {
    const auto sopra = [](const std::filesystem::path& p) {
        // A bare name such as "x" has an empty parent path, which stands for the current folder.
        return apri(p.parent_path().empty() ? "." : p.parent_path(), O_PATH | O_DIRECTORY);
    };
    const auto daCartella = sopra(da);
    if (!daCartella) return daCartella.errore().codice();
    const auto aCartella = sopra(a);
    if (!aCartella) return aCartella.errore().codice();
    return rinominaSenzaSostituire(daCartella->fd(), da.filename(), aCartella->fd(), a.filename());
}

bool stessiByte(int a, int b, std::int64_t dimensione) {
    // Sized for the file seen, one byte more to find its end: a small file costs one read.
    const std::size_t misura = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<std::int64_t>(dimensione, 0)) + 1, 256 * 1024);
    const auto ba = std::make_unique_for_overwrite<char[]>(misura);
    const auto bb = std::make_unique_for_overwrite<char[]>(misura);
    for (off_t posto = 0;;) {
        const ssize_t na = leggiPieno(a, ba.get(), misura, posto);
        const ssize_t nb = leggiPieno(b, bb.get(), misura, posto);
        if (na < 0 || na != nb || !std::equal(ba.get(), ba.get() + na, bb.get())) return false;
        // A full block may have more after it, so only a short one ends the loop. A length of 10
        // gives 11-byte blocks and ends in the first round; 1000000 is capped to blocks of 262144
        // and takes four.
        if (static_cast<std::size_t>(na) < misura) return true;  // both ended here
        posto += na;
    }
}

std::string nomeNascosto(const std::string& prefisso) {
    return "." + prefisso + "-" + esadecimaleCasuale(8);
}

}  // namespace piattaforma
