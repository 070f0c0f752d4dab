#include "platform/cestino.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/albero.h"
#include "platform/descrittore.h"
#include "platform/nomi.h"
#include "platform/posto.h"
#include "platform/scrittura.h"
#include "platform/sistema.h"
#include "platform/voce.h"

namespace piattaforma {
namespace fs = std::filesystem;

namespace {

// --- Entries of held folders ----------------------------------------------------------

// The entry itself, never what a link points to; "" is the held folder itself.
bool guarda(int cartella, const std::string& nome, struct statx& dati) {
    const int flag = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (nome.empty() ? AT_EMPTY_PATH : 0);
    return statx(cartella, nome.c_str(), flag,
                 STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_MNT_ID,
                 &dati) == 0 &&
           (dati.stx_mask & STATX_MNT_ID);
}

unsigned tipo(const struct statx& dati) {
    return dati.stx_mode & S_IFMT;
}

Identita identitaDi(const struct statx& dati) {
    return {makedev(dati.stx_dev_major, dati.stx_dev_minor), dati.stx_ino};
}

// Where the held folder is now, as the kernel names it.
std::optional<fs::path> percorsoReale(int cartella) {
    return percorsoDi(cartella);
}

// --- The mount table ------------------------------------------------------------------

struct Montato {
    std::uint64_t id = 0;
    std::string dispositivo;  ///< "major:minor" of its file system
    fs::path punto;           ///< where it is mounted
};

// Fields of the table write space, tab, line feed and backslash as three octal digits.
std::string decodifica(const std::string& campo) {
    std::string testo;
    for (std::size_t i = 0; i < campo.size(); ++i) {
        if (campo[i] == '\\' && i + 3 < campo.size()) {
            const std::string cifre = campo.substr(i + 1, 3);
            if (cifre.size() == 3 && cifre.find_first_not_of("01234567") == std::string::npos) {
                testo += static_cast<char>(std::stoi(cifre, nullptr, 8));
                i += 3;
                continue;
            }
        }
        testo += campo[i];
    }
    return testo;
}

std::optional<std::vector<Montato>> tabellaMontaggi() {
    std::ifstream file("/proc/self/mountinfo");
    if (!file) return std::nullopt;
    std::vector<Montato> tabella;
    for (std::string riga; std::getline(file, riga);) {
        std::istringstream campi(riga);
        Montato m;
        std::string genitore, radice, punto;
        if (!(campi >> m.id >> genitore >> m.dispositivo >> radice >> punto)) return std::nullopt;
        m.punto = decodifica(punto);
        tabella.push_back(std::move(m));
    }
    if (tabella.empty()) return std::nullopt;
    return tabella;
}

// The entry is a mount point, or a folder with one somewhere below it. A rename would carry
// the mount along (emptying the Trash would then empty what is mounted there) and a copy
// would have to leave it out: either way the item could not be moved whole. When it cannot
// be told, the answer is yes.
bool tieneMontaggi(int cartella, const std::string& nome, const struct statx& dati) {
    if (eMontaggio(cartella, nome)) return true;
    if (tipo(dati) != S_IFDIR) return false;
    const auto sopra = percorsoReale(cartella);
    const auto tabella = tabellaMontaggi();
    if (!sopra || !tabella) return true;
    const fs::path voce = *sopra / nome;
    return std::any_of(tabella->begin(), tabella->end(),
                       [&](const Montato& m) { return relativoSotto(voce, m.punto).has_value(); });
}

// The mount is seen only below the held home: mounted there, and its file system mounted
// nowhere else (a bind mount of a folder from elsewhere shares the device of that folder's
// mount), so nothing of it lives outside the home.
bool soloSottoCasa(int casa, std::uint64_t montaggio) {
    const auto tabella = tabellaMontaggi();
    const auto reale = percorsoReale(casa);
    if (!tabella || !reale) return false;
    const auto questo = std::find_if(tabella->begin(), tabella->end(),
                                     [&](const Montato& m) { return m.id == montaggio; });
    if (questo == tabella->end() || !relativoSotto(*reale, questo->punto)) return false;
    return std::none_of(tabella->begin(), tabella->end(), [&](const Montato& m) {
        return m.id != montaggio && m.dispositivo == questo->dispositivo;
    });
}

bool radiceDiMontaggio(int cartella) {
    struct statx dati {};
    if (statx(cartella, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_MNT_ID, &dati) != 0) return true;
    if (dati.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (dati.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Older kernels: the folder above lies on another mount, or there is none above.
    const Descrittore sopra(openat(cartella, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const auto qui = montaggio(cartella), su = sopra ? montaggio(sopra.fd()) : std::nullopt;
    struct stat a {
    }, b{};
    if (!qui || !su || *qui != *su || fstat(cartella, &a) != 0 || fstat(sopra.fd(), &b) != 0)
        return true;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// --- Moving across file systems -------------------------------------------------------

// `nonRimessa`: another entry was under the name at the rename and could not be put back
// (the name was taken again): it stays where the rename put it.
enum class Mossa { fatta, occupato, montaggio, fallita, cambiata, nonRimessa, negata };

// The entry is the one `vista` recorded, or nothing was recorded.
bool quellaVista(int cartella, const std::string& nome, const std::optional<IdentitaVoce>& vista) {
    if (!vista) return true;
    const auto ora = identitaVoce(cartella, nome);
    return ora && stessaVoce(*vista, *ora);
}

// Moves the entry `nome` of the held folder `da` to `nuovo` in the held folder `in`; given
// `vista`, only the entry the check saw.
Mossa spostaIn(int da, const std::string& nome, int in, const std::string& nuovo,
               const std::optional<IdentitaVoce>& vista = std::nullopt) {
    struct statx dati {};
    if (nome.empty() || nome == "." || nome == ".." || !guarda(da, nome, dati))
        return Mossa::fallita;
    if (!quellaVista(da, nome, vista)) return Mossa::cambiata;
    if (tieneMontaggi(da, nome, dati)) return Mossa::montaggio;
    const int errore = rinominaSenzaSostituire(da, nome, in, nuovo).value();
    if (errore == 0) {
        // Another entry put under the name between the look and the rename goes back.
        if (quellaVista(in, nuovo, vista)) return Mossa::fatta;
        return !rinominaSenzaSostituire(in, nuovo, da, nome) ? Mossa::cambiata : Mossa::nonRimessa;
    }
    if (errore == EEXIST) return Mossa::occupato;
    if (errore == EBUSY) return Mossa::montaggio;
    if (errore == EACCES || errore == EPERM) return Mossa::negata;
    if (errore != EXDEV) return Mossa::fallita;

    // Across mounts only the entry looked at is copied, and it is removed only when its name
    // still leads to it once the copy is whole: an entry put under the name meanwhile is
    // neither copied nor removed. The copy never enters another mount (one met inside fails
    // it), and only what it took is removed from the original.
    const Identita guardata = identitaDi(dati);
    if (vista && (vista->dispositivo != guardata.dispositivo || vista->inode != guardata.nodo))
        return Mossa::cambiata;
    const std::string nascosto = ".sposta-" + esadecimaleCasuale(8);
    std::set<Identita> copiati;
    bool intera = true;
    OsservaCopia osserva;
    osserva.mancante = [&](Mancanza) { intera = false; };
    osserva.preso = [&](const Identita& voce) { copiati.insert(voce); };
    bool copiato = copiaAlbero(da, nome, in, nascosto, osserva, std::nullopt, guardata) && intera &&
                   stessoAlbero(da, nome, in, nascosto);
    struct statx ora {};
    const bool ancora = guarda(da, nome, ora) && identitaDi(ora) == guardata;
    copiato = copiato && ancora;
    const std::error_code finale = copiato ? rinominaSenzaSostituire(in, nascosto, nuovo)
                                           : std::make_error_code(std::errc::io_error);
    if (finale) {
        // The original is still whole where it was.
        std::ignore = rimuoviAlbero(in, nascosto);
        if (!ancora) return Mossa::cambiata;
        return finale == std::errc::file_exists ? Mossa::occupato : Mossa::fallita;
    }
    // What cannot be removed stays; seen later.
    std::ignore =
        rimuoviAlbero(da, nome, [&](const Identita& voce) { return copiati.contains(voce); });
    return Mossa::fatta;
}

Motivo motivoDi(Mossa mossa) {
    if (mossa == Mossa::cambiata) return Motivo::cambiato;
    if (mossa == Mossa::nonRimessa) return Motivo::nonRimesso;
    if (mossa == Mossa::negata) return Motivo::permessi;
    return mossa == Mossa::montaggio ? Motivo::montaggio : Motivo::fallito;
}

fs::path senzaBarreFinali(fs::path percorso) {
    std::string testo = percorso.lexically_normal().string();
    while (testo.size() > 1 && testo.back() == '/') testo.pop_back();
    return testo;
}

// A move counts only when nothing is left under the item's name in its held folder (a copy
// across file systems may not have been able to remove all of the original).
Spostamento verificato(const Posto& posto, fs::path arrivo) {
    struct statx resto {};
    if (guarda(posto.cartella.fd(), posto.nome, resto)) return {};
    return {std::move(arrivo), Motivo::nessuno};
}

Motivo motivoDi(Impedimento impedimento) {
    switch (impedimento) {
        case Impedimento::collegamento:
            return Motivo::collegamento;
        case Impedimento::fuoriCasa:
            return Motivo::fuoriCasa;
        case Impedimento::nessuno:
        case Impedimento::fallito:
            break;
    }
    return Motivo::fallito;
}

// --- The freedesktop.org Trash --------------------------------------------------------

struct Cestino {
    fs::path percorso;
    Descrittore files;
    Descrittore info;
    std::optional<fs::path> relativo;  ///< the item below the volume's top, for its record
};

// The device of the path, or of the nearest folder above it that exists.
dev_t dispositivo(fs::path percorso) {
    struct stat dati {};
    while (lstat(percorso.c_str(), &dati) != 0) {
        if (percorso == percorso.parent_path()) return 0;
        percorso = percorso.parent_path();
    }
    return dati.st_dev;
}

// A trash folder of this user in the held folder: an existing or new real folder of its
// mount, no link, owned by the user; held open.
Descrittore cartellaPropria(int sopra, const std::string& nome) {
    if (mkdirat(sopra, nome.c_str(), 0700) != 0 && errno != EEXIST) return {};
    auto cartella = apriSotto(sopra, nome, O_PATH | O_DIRECTORY, Montaggi::stesso);
    struct statx dati {};
    if (!cartella || !guarda(cartella->fd(), "", dati) || dati.stx_uid != getuid()) return {};
    return std::move(*cartella);
}

std::optional<Cestino> preparaCestino(int sopra, const std::string& nome, fs::path percorso) {
    const Descrittore cartella = cartellaPropria(sopra, nome);
    if (!cartella) return std::nullopt;
    Cestino cestino{std::move(percorso), cartellaPropria(cartella.fd(), "files"),
                    cartellaPropria(cartella.fd(), "info")};
    if (!cestino.files || !cestino.info) return std::nullopt;
    return cestino;
}

// The trash of the item in the held folder `cartella`: the home's on the same file system,
// else one at the top of the item's mount.
std::optional<Cestino> cestinoPer(int cartella, const std::string& nome, const struct statx& dati,
                                  const fs::path& casa) {
    if (dispositivo(casa) == makedev(dati.stx_dev_major, dati.stx_dev_minor)) {
        std::error_code errore;
        fs::create_directories(casa.parent_path(), errore);
        const auto sopra = apri(casa.parent_path(), O_PATH | O_DIRECTORY);
        if (!sopra) return std::nullopt;
        return preparaCestino(sopra->fd(), casa.filename().string(), casa);
    }
    auto tenuta = apriSotto(cartella, "", O_PATH | O_DIRECTORY, Montaggi::stesso);
    if (!tenuta) return std::nullopt;
    Descrittore cima = std::move(*tenuta);
    while (cima && !radiceDiMontaggio(cima.fd()))
        cima = Descrittore(openat(cima.fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!cima) return std::nullopt;
    const auto realeCima = percorsoReale(cima.fd());
    const auto realeCartella = percorsoReale(cartella);
    if (!realeCima || !realeCartella) return std::nullopt;
    const auto relativo = relativoSotto(*realeCima, *realeCartella / nome);
    if (!relativo) return std::nullopt;
    const std::string uid = std::to_string(getuid());
    struct statx comune {};
    if (guarda(cima.fd(), ".Trash", comune) && tipo(comune) == S_IFDIR &&
        (comune.stx_mode & S_ISVTX)) {
        const auto condiviso =
            apriSotto(cima.fd(), ".Trash", O_PATH | O_DIRECTORY, Montaggi::stesso);
        if (condiviso)
            if (auto c = preparaCestino(condiviso->fd(), uid, *realeCima / ".Trash" / uid)) {
                c->relativo = relativo;
                return c;
            }
    }
    auto c = preparaCestino(cima.fd(), ".Trash-" + uid, *realeCima / (".Trash-" + uid));
    if (c) c->relativo = relativo;
    return c;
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
    const fs::path percorso = cestino.relativo.value_or(voce);
    return "[Trash Info]\nPath=" + codificaPercorso(percorso.string()) + "\nDeletionDate=" + data +
           "\n";
}

// The name NAME.trashinfo must fit in one directory entry.
std::string nomeNelCestino(const std::string& nome, int numero) {
    const std::string suffisso = conNumero("", numero);
    return accorciaNome(nome, NAME_MAX - std::string(".trashinfo").size() - suffisso.size()) +
           suffisso;
}

// Reserves info/NAME.trashinfo, from the `numero`-th name on, for a name free in both
// halves and writes it; the name and its number.
std::optional<std::pair<std::string, int>> prenota(const fs::path& voce, const std::string& nome,
                                                   const Cestino& cestino, int numero) {
    const std::string testo = informazioni(voce, cestino);
    for (; numero < 10000; ++numero) {
        const std::string scelto = nomeNelCestino(nome, numero);
        const std::string info = scelto + ".trashinfo";
        Descrittore fd(openat(cestino.info.fd(), info.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno == EEXIST) continue;
        if (!fd) return std::nullopt;
        const bool scritto = scriviTutto(fd.fd(), testo);
        const bool chiuso = static_cast<bool>(fd.chiudi());
        struct statx dati {};
        const bool libero = !guarda(cestino.files.fd(), scelto, dati);
        if (scritto && chiuso && libero) return std::pair{scelto, numero};
        std::ignore = unlinkat(cestino.info.fd(), info.c_str(), 0);  // ours, just made
        if (!libero) continue;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool sposta(const fs::path& da, const fs::path& a) {
    const fs::path origine = senzaBarreFinali(da), arrivo = senzaBarreFinali(a);
    const auto cartellaDa = apri(origine.parent_path(), O_PATH | O_DIRECTORY);
    const auto cartellaA = apri(arrivo.parent_path(), O_PATH | O_DIRECTORY);
    return cartellaDa && cartellaA &&
           spostaIn(cartellaDa->fd(), origine.filename().string(), cartellaA->fd(),
                    arrivo.filename().string()) == Mossa::fatta;
}

std::string accorciaNome(const std::string& nome, std::size_t massimo) {
    if (nome.size() <= massimo) return nome;
    std::size_t taglio = massimo;
    // Back over continuation bytes to the start of the sequence that would be split, when
    // that sequence is really one (at most three continuation bytes after a lead byte).
    std::size_t inizio = taglio;
    while (inizio > 0 && taglio - inizio < 3 &&
           (static_cast<unsigned char>(nome[inizio]) & 0xC0) == 0x80)
        --inizio;
    if (inizio < taglio && (static_cast<unsigned char>(nome[inizio]) & 0xC0) == 0xC0)
        taglio = inizio;
    return nome.substr(0, taglio);
}

fs::path cestinoDiCasa() {
    if (auto dati = variabile("XDG_DATA_HOME"); dati && !dati->empty() && dati->front() == '/')
        return fs::path(*dati) / "Trash";
    return cartellaCasa() / ".local" / "share" / "Trash";
}

Spostamento spostaNelCestino(const fs::path& elemento, const fs::path& casa,
                             const fs::path& cestinoCasa,
                             const std::optional<IdentitaVoce>& vista) {
    std::error_code errore;
    const fs::path voce = senzaBarreFinali(fs::absolute(elemento, errore));
    if (errore || voce.filename().empty()) return {};
    const Posto posto =
        apriPosto(voce, casa, vista ? Collegamenti::seguiti : Collegamenti::rifiutati);
    struct statx dati {};
    if (!posto.cartella) return {std::nullopt, motivoDi(posto.impedimento)};
    if (!guarda(posto.cartella.fd(), posto.nome, dati)) return {};
    if (!quellaVista(posto.cartella.fd(), posto.nome, vista))
        return {std::nullopt, Motivo::cambiato};
    if (tieneMontaggi(posto.cartella.fd(), posto.nome, dati))
        return {std::nullopt, Motivo::montaggio};
    const auto cestino = cestinoPer(posto.cartella.fd(), posto.nome, dati, cestinoCasa);
    if (!cestino) return {std::nullopt, Motivo::cestino};
    for (int numero = 1;;) {
        const auto prenotato = prenota(voce, posto.nome, *cestino, numero);
        if (!prenotato) return {};
        const auto& [nome, preso] = *prenotato;
        const Mossa mossa =
            spostaIn(posto.cartella.fd(), posto.nome, cestino->files.fd(), nome, vista);
        if (mossa == Mossa::fatta) return verificato(posto, cestino->percorso / "files" / nome);
        if (mossa == Mossa::nonRimessa)  // its .trashinfo stays: it does say where it was
            return {std::nullopt, Motivo::nonRimesso, cestino->percorso / "files" / nome};
        std::ignore = unlinkat(cestino->info.fd(), (nome + ".trashinfo").c_str(), 0);
        if (mossa != Mossa::occupato) return {std::nullopt, motivoDi(mossa)};
        numero = preso + 1;  // files/NAME was taken meanwhile
    }
}

std::optional<fs::path> nelCestino(const fs::path& voce, const fs::path& cestinoCasa) {
    return spostaNelCestino(voce, {}, cestinoCasa).arrivo;
}

Spostamento nelCestinoDiProva(const fs::path& casa, const fs::path& elemento,
                              const std::function<std::string()>& suffisso,
                              const std::optional<IdentitaVoce>& vista) {
    const fs::path voce = senzaBarreFinali(elemento);
    if (!relativoSotto(casa, voce)) return {std::nullopt, Motivo::fuoriCasa};
    const auto radice = apri(casa, O_PATH | O_DIRECTORY);
    const auto suCasa = radice ? montaggio(radice->fd()) : std::nullopt;
    if (!suCasa) return {};
    const Posto posto =
        apriPosto(voce, casa, vista ? Collegamenti::dentroCasa : Collegamenti::rifiutati);
    if (!posto.cartella) return {std::nullopt, motivoDi(posto.impedimento)};
    struct statx dati {};
    if (!guarda(posto.cartella.fd(), posto.nome, dati)) return {};
    if (!quellaVista(posto.cartella.fd(), posto.nome, vista))
        return {std::nullopt, Motivo::cambiato};
    if (eMontaggio(posto.cartella.fd(), posto.nome)) return {std::nullopt, Motivo::montaggio};
    if (dati.stx_mnt_id != *suCasa && !soloSottoCasa(radice->fd(), dati.stx_mnt_id))
        return {std::nullopt, Motivo::daFuori};

    if (mkdirat(radice->fd(), ".Trash", 0700) != 0 && errno != EEXIST) return {};
    const auto cestino = apriSotto(radice->fd(), ".Trash", O_PATH | O_DIRECTORY, Montaggi::stesso);
    if (!cestino) return {std::nullopt, Motivo::cestino};
    for (int tentativo = 0; tentativo < 8; ++tentativo) {
        const std::string coda = " " + suffisso();
        const std::string nuovo = accorciaNome(posto.nome, NAME_MAX - coda.size()) + coda;
        const Mossa mossa = spostaIn(posto.cartella.fd(), posto.nome, cestino->fd(), nuovo, vista);
        if (mossa == Mossa::fatta) return verificato(posto, casa / ".Trash" / nuovo);
        if (mossa == Mossa::nonRimessa)
            return {std::nullopt, Motivo::nonRimesso, casa / ".Trash" / nuovo};
        if (mossa != Mossa::occupato) return {std::nullopt, motivoDi(mossa)};
    }
    return {};
}

bool nomeDatoDalCestino(const std::string& nelCestino, const std::string& nome, bool prova) {
    const auto cifre = [&](std::size_t da, bool esadecimali) {
        return da < nelCestino.size() &&
               std::all_of(nelCestino.begin() + static_cast<std::ptrdiff_t>(da), nelCestino.end(),
                           [&](char c) {
                               return (c >= '0' && c <= '9') ||
                                      (esadecimali && c >= 'A' && c <= 'F');
                           });
    };
    if (prova) {
        // As nelCestinoDiProva names it: the name cut to fit, " ", the random suffix.
        constexpr std::size_t coda = 7;
        return nelCestino.size() > coda && nelCestino[nelCestino.size() - coda] == ' ' &&
               cifre(nelCestino.size() - coda + 1, true) &&
               nelCestino.substr(0, nelCestino.size() - coda) ==
                   accorciaNome(nome, NAME_MAX - coda);
    }
    // As prenota numbers it: the name alone, or with " N" from 2 on.
    if (nelCestino == nomeNelCestino(nome, 1)) return true;
    const auto spazio = nelCestino.rfind(' ');
    if (spazio == std::string::npos || !cifre(spazio + 1, false) || nelCestino.size() - spazio > 5)
        return false;
    const int numero = std::stoi(nelCestino.substr(spazio + 1));
    return numero >= 2 && nelCestino == nomeNelCestino(nome, numero);
}

bool suMontaggioDellaCasa(int casa, int cartella) {
    const auto suCasa = montaggio(casa), qui = montaggio(cartella);
    return suCasa && qui && (*qui == *suCasa || soloSottoCasa(casa, *qui));
}

}  // namespace piattaforma
