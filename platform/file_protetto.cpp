/*
 * Reads a file into memory only after checking, on the open descriptors themselves, who owns it
 * and its folder and who may write them. The file is opened beneath the folder's descriptor, so a
 * path swapped between check and read changes nothing. Every refusal returns its Stato with empty
 * contents.
 */
#include "platform/file_protetto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descrittore.h"

namespace piattaforma {
namespace {

// Mode 0644 passes and 0664 fails: one of the two write bits is enough to refuse.
bool diRoot(const struct stat& dati) {
    return dati.st_uid == 0 && (dati.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

FileProtetto leggiFileProtetto(const std::filesystem::path& cartella, const std::string& nome,
                               std::size_t massimo) {
    using Stato = FileProtetto::Stato;
    const auto aperta = apri(cartella, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!aperta)
        return {aperta.errore().numero == ENOENT ? Stato::assente : Stato::nonProtetto, {}};
    const Descrittore& sopra = *aperta;
    // O_NONBLOCK keeps a FIFO of this name from blocking the open before S_ISREG can refuse it.
    const Descrittore fd(openat(sopra.fd(), nome.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return {errno == ENOENT ? Stato::assente : Stato::nonProtetto, {}};
    struct stat dati {
    }, datiCartella{};
    if (fstat(sopra.fd(), &datiCartella) != 0 || fstat(fd.fd(), &dati) != 0)
        return {Stato::illeggibile, {}};
    if (!diRoot(datiCartella) || !diRoot(dati)) return {Stato::nonProtetto, {}};
    if (!S_ISREG(dati.st_mode) || dati.st_size < 0 ||
        static_cast<std::uintmax_t>(dati.st_size) > massimo)
        return {Stato::illeggibile, {}};
    std::string testo;
    char blocco[65536];
    for (;;) {
        const ssize_t letti = read(fd.fd(), blocco, sizeof blocco);
        if (letti == 0) break;
        if (letti < 0 && errno == EINTR) continue;
        // The limit is checked again here because the file may grow after fstat; exactly massimo
        // bytes still pass.
        if (letti < 0 || testo.size() + static_cast<std::size_t>(letti) > massimo)
            return {Stato::illeggibile, {}};
        testo.append(blocco, static_cast<std::size_t>(letti));
    }
    return {Stato::letto, std::move(testo)};
}

}  // namespace piattaforma
