/*
 * Hands root-owned entries to a given user and group, working through held descriptors rather than
 * paths. Both entry points end in the same recursive step, which treats a folder's contents before
 * the folder itself; failures are passed over silently. A separate check tells whether permissions
 * keep a folder from being listed.
 */
#include "platform/consegna.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

#include "platform/cartella.h"
#include "platform/descrittore.h"

namespace piattaforma {
namespace {

// Each level keeps two descriptors open; a folder at depth 256 is still handed over, but not
// entered.
constexpr int profonditaMassima = 256;

// `fd` is open (O_PATH) on the entry itself, never through a link.
void consegnaVoce(int fd, unsigned uid, unsigned gid, bool ricorsivo, int profondita) {
    struct stat dati {};
    if (fstat(fd, &dati) != 0) return;
    if (S_ISDIR(dati.st_mode) && ricorsivo && profondita < profonditaMassima) {
        // An O_PATH descriptor cannot be read, so the same folder is reopened for listing.
        const Descrittore cartella(openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (cartella)
            for (const auto& nome : nomiOppureNessuno(cartella.fd())) {
                const auto figlio = apriSotto(cartella.fd(), nome, O_PATH | O_NOFOLLOW);
                if (figlio) consegnaVoce(figlio->fd(), uid, gid, true, profondita + 1);
            }
    }
    if (dati.st_uid != 0) return;
    // Ownership belongs to the inode, so a file with two links would change under both names;
    // folders normally have several links.
    if (!S_ISDIR(dati.st_mode) && dati.st_nlink != 1) return;
    std::ignore = fchownat(fd, "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
}

}  // namespace

void consegna(int casa, const std::filesystem::path& relativo, unsigned uid, unsigned gid,
              bool ricorsivo) {
    if (relativo.empty()) return;
    if (const auto voce = apriSotto(casa, relativo, O_PATH | O_NOFOLLOW))
        consegnaVoce(voce->fd(), uid, gid, ricorsivo, 0);
}

void consegnaTenuta(int fd, unsigned uid, unsigned gid) {
    consegnaVoce(fd, uid, gid, false, 0);
}

bool elencabile(int casa, const std::filesystem::path& relativo) {
    const auto cartella = apriSotto(casa, relativo, O_RDONLY | O_DIRECTORY);
    // Only a permission refusal gives false: a missing folder (ENOENT) gives true.
    if (!cartella) return cartella.errore().numero != EACCES && cartella.errore().numero != EPERM;
    char blocco[4096];
    const auto letti = getdents64(cartella->fd(), blocco, sizeof blocco);
    return letti >= 0 || (errno != EACCES && errno != EPERM);
}

}  // namespace piattaforma
