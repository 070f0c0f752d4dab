#pragma once
// One folder, held by a descriptor: what it lists, the folders opened or made beneath it, and
// whether it lies below another. Nothing is looked up by a path a second time.

#include <dirent.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/descrittore.h"
#include "platform/identita.h"
#include "platform/risultato.h"

namespace piattaforma {

struct ChiudiLista {
    void operator()(DIR* lista) const;
};
/// A folder being listed, closed when the value goes.
using Lista = std::unique_ptr<DIR, ChiudiLista>;

/// The listing of the folder open (for reading) as `cartella`, which it takes over: closed
/// with the listing, or at once when no listing can be made (errno set).
Lista listaDi(Descrittore cartella);

/// The names in the held folder ("." and ".." left out), sorted; the error when it cannot be
/// listed to its end. Listed through a descriptor of its own: what else reads the folder
/// plays no part.
Risultato<std::vector<std::string>> nomiIn(int cartella);

/// The same, empty when the folder cannot be listed: for callers that pass such a one over.
std::vector<std::string> nomiOppureNessuno(int cartella);

/// The folder `percorso` opened for reading as the user named it, every link followed (the
/// folder itself too), for the roots a run starts from. The failing "open" otherwise.
Risultato<Descrittore> apriCartellaSeguendoLink(const std::filesystem::path& percorso);

/// Holds (O_PATH) the folder `percorso` as the user named it, for the roots a run starts from:
/// links above it are followed, the folder itself may not be a link. The failing "open"
/// otherwise.
Risultato<Descrittore> tieniCartellaNonLink(const std::filesystem::path& percorso);

/// Opens the folder `nome` of the held folder for reading, never through a link and never
/// onto another mount (a bind mount included). The failing "openat2" otherwise.
Risultato<Descrittore> apriCartella(int cartella, const std::string& nome);

/// Whether `apriCartellaSotto` makes the folders missing on its way.
enum class Creazione { nessuna, mancanti };
/// How `apriCartellaSotto` goes down and opens the folder it reaches.
struct ComeSotto {
    /// Opened for reading; else only held (O_PATH).
    bool lettura = false;
    /// Whether a folder on the way may be the root of another mount.
    Montaggi montaggi = Montaggi::anche_altri;
    /// With `Creazione::mancanti` the missing folders are made on the way (mode `modo` less
    /// the umask).
    Creazione creazione = Creazione::nessuna;
    mode_t modo = 0755;
};

/// Opens the folder `relativo` beneath the held folder `base` one component at a time, never
/// through a link, above `base` or by "..", as `come` says. An empty `relativo` is `base`
/// itself. The failing call otherwise ("openat2": ELOOP for a link on the way, EXDEV for a
/// mount `come.montaggi` refuses; "mkdirat").
Risultato<Descrittore> apriCartellaSotto(int base, const std::filesystem::path& relativo,
                                         ComeSotto come = {});

/// Whether the folder held by `cartella` is `cima` or lies anywhere below it, going up by
/// ".." from the folder itself (links and names play no part). False when it cannot be told.
bool dentroDi(int cartella, const Identita& cima);

}  // namespace piattaforma
