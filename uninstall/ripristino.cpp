#include "uninstall/ripristino.h"

#include <cerrno>
#include <map>
#include <regex>
#include <set>
#include <tuple>
#include <vector>

#include "base/costanti.h"
#include "platform/albero.h"
#include "platform/cartella.h"
#include "platform/cartella_privata.h"
#include "platform/cartella_segnata.h"
#include "platform/cestino.h"
#include "platform/posto.h"
#include "platform/scrittura.h"
#include "platform/voce.h"
#include "support/errori.h"
#include "support/formati.h"
#include "support/lancia.h"
#include "uninstall/esclusiva.h"
#include "uninstall/passi.h"

namespace uninstall {
namespace fs = std::filesystem;
using piattaforma::Descrittore;
using piattaforma::Risultato;

namespace {

// Absolute, "." and ".." folded, no trailing separator.
fs::path normale(const fs::path& percorso) {
    std::error_code errore;
    fs::path p = fs::absolute(percorso, errore).lexically_normal();
    if (!p.has_filename() && p != p.root_path()) p = p.parent_path();
    return p;
}

// The path as the record wrote it is already in its plain form: nothing to fold, no
// component that climbs, a name of its own.
bool formaPiana(const std::string& testo) {
    const fs::path p(testo);
    return p.is_absolute() && p.has_filename() && p.lexically_normal() == p &&
           p.filename() != "." && p.filename() != "..";
}

// The descriptor, or an empty one where only whether it opened matters.
Descrittore oVuoto(Risultato<Descrittore>&& aperta) {
    return aperta ? std::move(*aperta) : Descrittore{};
}

piattaforma::IdentitaVoce comeVista(const records::Identita& r) {
    return {r.dispositivo, r.inode,      piattaforma::tipoDaNome(r.tipo),
            r.dimensione,  r.modificato, r.nascita,
            r.generazione};
}

// Whether the entry seen is the one the record names. `incerta` where only device and inode
// tell it (no birth time or generation on one side): a new file on a freed inode number would
// pass, so nothing is moved on that alone.
enum class Confronto { stessa, diversa, incerta };

Confronto confronta(const records::Identita& registrata, const piattaforma::IdentitaVoce& vista) {
    const auto prima = comeVista(registrata);
    if (!piattaforma::stessaVoce(prima, vista) ||
        registrata.tipo != piattaforma::nomeTipo(vista.tipo) ||
        registrata.dimensione != vista.dimensione || registrata.modificato != vista.modificato)
        return Confronto::diversa;
    return piattaforma::identitaForte(prima, vista) ? Confronto::stessa : Confronto::incerta;
}

}  // namespace

std::string nomeCopiaNascosta(const std::string& percorso) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const unsigned char c : percorso) h = (h ^ c) * 0x100000001b3u;
    static constexpr char cifre[] = "0123456789abcdef";
    std::string nome = ".ripristino-";
    for (int i = 60; i >= 0; i -= 4) nome += cifre[(h >> i) & 15];
    return nome;
}

namespace {

// A name the safety copy takes in Documents: dated, perhaps left incomplete, perhaps
// numbered; never a folder of the user's.
bool nomeDiCopia(const std::string& nome) {
    static const std::regex forma(
        R"(Tavelo - copia prima della disinstallazione \d{4}-\d\d-\d\d \d\d\.\d\d)"
        R"(( \(incompleta\))?( [1-9]\d{0,3})?)");
    return std::regex_match(nome, forma);
}

// The domains the uninstallation deletes in `casa`, the only ones a restore imports.
bool dominioDelClient(const fs::path& casa, const std::string& dominio) {
    if (dominio == base::bundleManager) return true;
    for (std::string_view id : base::bundleClient) {
        const std::string nome(id);
        if (dominio == nome || dominio == (casa / "Library" / "Containers" /
                                           (nome + "/Data/Library/Preferences/" + nome))
                                              .string())
            return true;
    }
    return false;
}

class Ripristino {
  public:
    Ripristino(const base::Ambiente& ambiente, const support::Strumenti& strumenti,
               const records::Avanzamento& avanzamento, const std::function<bool()>& fermati)
        : ambiente_(ambiente),
          casa_(normale(ambiente.casa)),
          strumenti_(strumenti),
          avanzamento_(avanzamento),
          fermati_(fermati) {}

    records::EsitoRipristino esegui(const fs::path& file, std::shared_ptr<Esclusiva> presa) {
        registra("Ripristino di Tavelo — " + support::dataPerNomi());
        if (ambiente_.prova == base::Casa::prova)
            registra("MODALITA' DI PROVA su " + casa_.string());
        // The same right as an uninstallation's: neither runs while the other changes the home.
        // A right handed over is kept to the end: letting it go and taking it again would let
        // another run in between.
        if (!presa) presa = std::make_shared<Esclusiva>(prendiEsclusiva(casa_));
        Esclusiva& esclusiva = *presa;
        if (esclusiva.stato != Esclusiva::Stato::presa) {
            esito_.nonRipristinati.push_back(
                "Un'altra disinstallazione o un altro ripristino di Tavelo e' in corso su questa "
                "casa: riprova quando sara' finito.");
            return esito_;  // the other run writes its own log
        }
        esito_.record = file.string();
        registra("Record: " + file.string());
        // The home as the lock holds it, a link the user named it through followed once, as
        // the uninstallation opens it.
        if (auto copia = piattaforma::duplica(esclusiva.casa.fd())) casaFd_ = std::move(*copia);
        // In a test home a record inside it is read through the held home, never through a
        // link or another mount (Documents a link out of the home is not the home's).
        const auto dentro = ambiente_.prova == base::Casa::prova && casaFd_
                                ? piattaforma::relativoSotto(casa_, normale(file))
                                : std::nullopt;
        auto letto = dentro ? leggiRecordSotto(casaFd_.fd(), *dentro)
                            : piattaforma::Risultato<records::RecordRipristino>(
                                  piattaforma::Errore{"leggiRecord", EINVAL});
        const int perche = letto ? 0 : letto.errore().numero;
        const auto record = dentro ? std::move(letto).valore() : leggiRecord(file);
        if (!record && dentro && (perche == ELOOP || perche == EXDEV)) {
            esito_.nonRipristinati.push_back(
                "Record di ripristino non letto: " + file.string() +
                " passa per un collegamento o un altro volume, fuori dalla casa di prova.");
        } else if (!record) {
            esito_.nonRipristinati.push_back("Record di ripristino illeggibile: " + file.string());
        } else if (normale(record->casa) != casa_ ||
                   record->prova != (ambiente_.prova == base::Casa::prova)) {
            esito_.nonRipristinati.push_back("Il record e' di un'altra casa (" + record->casa +
                                             "): non ho rimesso nulla.");
        } else if (!casaFd_) {
            esito_.nonRipristinati.push_back("La casa " + casa_.string() + " non si apre.");
        } else {
            record_ = *record;
            const std::size_t n = record_.cestino.size();
            std::set<std::string> viste;  // an item the record names twice is put back once
            for (std::size_t i = 0; i < n && !fermata(); ++i) {
                const auto& voce = record_.cestino[i];
                if (!viste.insert(voce.percorso).second) continue;
                avanza("Rimetto al suo posto: " + voce.titolo + "…",
                       0.05 + 0.85 * static_cast<double>(i) / static_cast<double>(n));
                rimetti(voce);
            }
            for (const auto& intento : record_.intenti)
                if (!fermata()) cercaSpostato(intento);
            avanza("Reimporto le impostazioni…", 0.92);
            for (const auto& p : record_.preferenze)
                if (!fermata()) reimporta(p);
            for (const auto& v : record_.nonRipristinabili) nonRipristinabile(v);
        }
        avanza("Scrivo il registro…", 0.98);
        scriviRegistro();
        avanza("Fatto.", 1.0);
        return esito_;
    }

  private:
    void registra(std::string riga) { righe_.push_back(std::move(riga)); }

    // Asked before each item; said once, in the outcome and the log.
    bool fermata() {
        if (!fermato_ && fermati_ && fermati_()) {
            fermato_ = true;
            registra("Ripristino interrotto: da qui in poi nulla e' stato rimesso");
            esito_.nonRipristinati.push_back(
                "Ripristino interrotto: quello che non e' tra i ripristinati e' rimasto dov'era "
                "(nel Cestino o nella copia di sicurezza).");
        }
        return fermato_;
    }

    void avanza(const std::string& fase, double frazione) {
        if (avanzamento_) avanzamento_(fase, frazione);
    }

    void tornato(const records::VoceCestino& v, const std::string& come) {
        registra("Ripristinato" + come + ": " + v.percorso);
        esito_.ripristinati.push_back(v.titolo + " — " + v.percorso + come);
    }

    void nonTornato(const records::VoceCestino& v, const std::string& motivo,
                    std::optional<std::string> aMano = std::nullopt) {
        registra("NON ripristinato: " + v.percorso + " — " + motivo);
        esito_.nonRipristinati.push_back(v.titolo + ": " + v.percorso + " — " + motivo);
        if (aMano) esito_.daFareAMano.push_back(std::move(*aMano));
    }

    // The folder the item stood in: beneath the home never through a link, the missing
    // folders made with `Creazione::mancanti` (only once something is to come back there);
    // outside the home (only for a real home) as named, and only when it exists. Where a link
    // on the way stops that, the folder is reached as the uninstallation reached it: the
    // user's link followed once, in a test home only to a folder inside it.
    // In a test home every folder on the way lies on the home's mount (or one seen only
    // beneath it), checked before anything is made in it: else EXDEV.
    Risultato<Descrittore> cartellaOriginale(const fs::path& percorso,
                                             piattaforma::Creazione creazione) {
        const fs::path sopra = percorso.parent_path();
        const auto relativo = sopra == casa_ ? std::optional<fs::path>(fs::path())
                                             : piattaforma::relativoSotto(casa_, sopra);
        if (relativo && ambiente_.prova == base::Casa::prova) {
            auto cartella = piattaforma::apriCartellaSotto(casaFd_.fd(), "");
            for (auto parte = relativo->begin();; ++parte) {
                if (!cartella) cartella = comeLaDisinstallazione(percorso);
                if (!cartella) return cartella;
                if (!piattaforma::suMontaggioDellaCasa(casaFd_.fd(), cartella->fd()))
                    return piattaforma::Errore{"statx", EXDEV};
                if (parte == relativo->end()) return cartella;
                cartella = piattaforma::apriCartellaSotto(cartella->fd(), *parte,
                                                          {.creazione = creazione});
            }
        }
        if (relativo) {
            if (auto sotto = piattaforma::apriCartellaSotto(casaFd_.fd(), *relativo,
                                                            {.creazione = creazione}))
                return sotto;
            return comeLaDisinstallazione(percorso);
        }
        if (ambiente_.prova == base::Casa::prova) return piattaforma::Errore{"", EINVAL};
        return piattaforma::tieniCartellaNonLink(sopra);
    }

    Risultato<Descrittore> comeLaDisinstallazione(const fs::path& percorso) {
        auto posto = piattaforma::apriPosto(percorso, casa_,
                                            ambiente_.prova == base::Casa::prova
                                                ? piattaforma::Collegamenti::dentroCasa
                                                : piattaforma::Collegamenti::seguiti);
        if (!posto.cartella) return piattaforma::erroreDi("openat2");
        return std::move(posto.cartella);
    }

    // Whether the held folder `cartella` is still the folder the item's path names under the
    // held home: a folder moved away meanwhile (out of the home, say) holds what was put in
    // it there, not at the item's place.
    bool alSuoPosto(int cartella, const fs::path& percorso) {
        const fs::path sopra = percorso.parent_path();
        const auto relativo = piattaforma::relativoSotto(casa_, sopra);
        auto ora = sopra == casa_ ? piattaforma::apriCartellaSotto(casaFd_.fd(), "")
                   : relativo     ? piattaforma::apriCartellaSotto(casaFd_.fd(), *relativo)
                   : ambiente_.prova == base::Casa::prova
                       ? Risultato<Descrittore>(piattaforma::Errore{"", EINVAL})
                       : piattaforma::tieniCartellaNonLink(sopra);
        if (!ora && relativo) ora = comeLaDisinstallazione(percorso);
        const auto tenuta = piattaforma::identita(cartella);
        return ora && tenuta && piattaforma::identita(ora->fd()) == tenuta;
    }

    // The Trash folder of the entry, when the entry's place is one a Trash can have: the test
    // home's ".Trash", or the `files/` of a real Trash whose `info/` holds the record's file.
    Descrittore cartellaCestino(const records::VoceCestino& v) {
        const fs::path posto(v.nelCestino);
        if (ambiente_.prova == base::Casa::prova) {
            if (v.info || posto.parent_path() != casa_ / ".Trash") return Descrittore{};
            if (auto cestino = piattaforma::apriCartellaSotto(casaFd_.fd(), ".Trash"))
                return std::move(*cestino);
            return Descrittore{};
        }
        if (posto.parent_path().filename() != "files") return Descrittore{};
        if (v.info && fs::path(*v.info) != posto.parent_path().parent_path() / "info" /
                                               (posto.filename().string() + ".trashinfo"))
            return Descrittore{};
        if (auto cestino = piattaforma::tieniCartellaNonLink(posto.parent_path()))
            return std::move(*cestino);
        return Descrittore{};
    }

    // The real Trash's info file goes only once the item is back: a kill before leaves an
    // entry the Trash still lists, never a listed entry with nothing behind it.
    void togliInfo(const records::VoceCestino& v) {
        if (!v.info) return;
        const fs::path info(*v.info);
        const auto cartella = piattaforma::tieniCartellaNonLink(info.parent_path());
        if (cartella && piattaforma::occupato(cartella->fd(), info.filename().string()) == true &&
            !piattaforma::togliFile(cartella->fd(), info.filename().string()))
            registra("Resta nel Cestino il file " + info.string());
    }

    void rimetti(const records::VoceCestino& v) {
        if (!formaPiana(v.percorso) || !formaPiana(v.nelCestino) ||
            (ambiente_.prova == base::Casa::prova &&
             !piattaforma::relativoSotto(casa_, v.percorso)))
            return nonTornato(v, "voce del record non valida");
        const fs::path percorso(v.percorso), posto(v.nelCestino);
        const std::string nome = percorso.filename().string();
        const std::string nomeCestino = posto.filename().string();
        const auto cestino = cartellaCestino(v);
        if (!cestino) return nonTornato(v, "il suo posto nel Cestino non e' valido o non si apre");
        auto trovata = cartellaOriginale(percorso, piattaforma::Creazione::nessuna);
        const int perche = trovata ? 0 : trovata.errore().numero;
        auto cartella = oVuoto(std::move(trovata));
        const bool mancante = perche == ENOENT;  // made once something comes back
        if (perche == EXDEV && ambiente_.prova == base::Casa::prova)
            return nonTornato(v,
                              "la cartella che lo conteneva e' su un volume montato da fuori "
                              "della casa di prova: e' rimasto nel Cestino",
                              "Rimetti a mano " + v.nelCestino + " in " + v.percorso + ".");
        if (!cartella && !mancante)
            return nonTornato(v, "la cartella che lo conteneva non si apre: e' rimasto nel Cestino",
                              "Rimetti a mano " + v.nelCestino + " in " + v.percorso + ".");

        const auto voce = piattaforma::apriVoce(cestino.fd(), nomeCestino);
        if (!voce && voce.errore().numero == ENOENT)
            return daCopia(v, cartella, "non e' piu' nel Cestino");
        const auto vista = voce ? piattaforma::identitaVoce(voce->fd()) : std::nullopt;
        if (!vista) return nonTornato(v, "il suo posto nel Cestino non si legge");
        const auto confronto = confronta(v.identita, *vista);
        if (confronto == Confronto::diversa)
            return nonTornato(v,
                              "nel Cestino c'e' ora qualcos'altro con quel nome: non l'ho toccato",
                              "Controlla nel Cestino " + v.nelCestino + ": se e' " + v.titolo +
                                  ", rimettilo a mano in " + v.percorso + ".");
        if (confronto == Confronto::incerta)
            return nonTornato(v,
                              "il disco non dice se nel Cestino c'e' ancora proprio quello che vi "
                              "era stato spostato: non l'ho toccato",
                              "Controlla nel Cestino " + v.nelCestino + ": se e' " + v.titolo +
                                  ", rimettilo a mano in " + v.percorso + ".");
        if (mancante)
            cartella = oVuoto(cartellaOriginale(percorso, piattaforma::Creazione::mancanti));
        if (!cartella)
            return nonTornato(v, "la cartella che lo conteneva non si crea: e' rimasto nel Cestino",
                              "Rimetti a mano " + v.nelCestino + " in " + v.percorso + ".");
        const auto errore =
            piattaforma::rinominaSenzaSostituire(cestino.fd(), nomeCestino, cartella.fd(), nome);
        if (errore == std::errc::file_exists)
            return nonTornato(
                v, "il posto e' occupato: e' rimasto nel Cestino",
                "Per rimettere " + v.titolo + ", libera " + v.percorso +
                    " e ripeti il ripristino, oppure prendilo dal Cestino: " + v.nelCestino + ".");
        if (errore == std::errc::cross_device_link) {
            if (v.gruppo == records::Gruppo::dati)
                return daCopia(v, cartella, "e' su un altro volume");
            return nonTornato(v, "il posto e' su un altro volume: e' rimasto nel Cestino",
                              "Rimetti a mano " + v.nelCestino + " in " + v.percorso + ".");
        }
        if (errore)
            return nonTornato(v,
                              "non si e' potuto spostare (" + support::descrizioneErrore(errore) +
                                  "): e' rimasto nel Cestino",
                              "Rimetti a mano " + v.nelCestino + " in " + v.percorso + ".");
        // The name was checked, then renamed: make sure the entry moved is the one held.
        const auto arrivato = piattaforma::apriVoce(cartella.fd(), nome);
        const auto chi = arrivato ? piattaforma::identitaVoce(arrivato->fd()) : std::nullopt;
        if (!chi || !piattaforma::stessaVoce(*vista, *chi)) {
            const bool indietro = !piattaforma::rinominaSenzaSostituire(cartella.fd(), nome,
                                                                        cestino.fd(), nomeCestino);
            return nonTornato(v,
                              indietro ? "nel Cestino e' cambiato mentre lo rimettevo: "
                                         "e' rimasto nel Cestino"
                                       : "nel Cestino e' cambiato mentre lo rimettevo",
                              "Controlla " + v.percorso + " e il Cestino " + v.nelCestino + ".");
        }
        if (!alSuoPosto(cartella.fd(), percorso)) {
            const bool indietro = !piattaforma::rinominaSenzaSostituire(cartella.fd(), nome,
                                                                        cestino.fd(), nomeCestino);
            return nonTornato(v,
                              indietro ? "la cartella che lo conteneva e' stata spostata mentre "
                                         "lo rimettevo: e' rimasto nel Cestino"
                                       : "la cartella che lo conteneva e' stata spostata mentre "
                                         "lo rimettevo: e' finito li' dentro",
                              "Controlla dov'e' finita la cartella di " + v.percorso +
                                  " e il Cestino " + v.nelCestino + ".");
        }
        togliInfo(v);
        tornato(v, "");
    }

    // From the safety copy: copied beside the original under a hidden name, each entry
    // compared with its source as it is made, and only then renamed into place, never
    // replacing.
    // `tenuta` is the item's folder, or empty when it is missing: made only once the copy is
    // there to come back.
    void daCopia(const records::VoceCestino& v, Descrittore& tenuta, const std::string& perche) {
        const std::string nome = fs::path(v.percorso).filename().string();
        int cartella = tenuta ? tenuta.fd() : -1;
        // An earlier run may have put it back already, from the Trash or from the copy. The
        // whole identity, as an inode freed since may have been given to something new.
        if (const auto gia = piattaforma::apriVoce(cartella, nome)) {
            const auto chi = piattaforma::identitaVoce(gia->fd());
            if (chi && confronta(v.identita, *chi) == Confronto::stessa) {
                togliInfo(v);
                return tornato(v, " (era gia' al suo posto)");
            }
        }
        const records::VoceCopia* voce = nullptr;
        if (v.gruppo == records::Gruppo::dati && record_.copia)
            for (const auto& c : record_.copia->voci)
                if (c.percorso == v.percorso) voce = &c;
        if (!voce) return nonTornato(v, perche + " e non c'e' nella copia di sicurezza");
        const fs::path cartellaCopia(record_.copia->cartella), relativo(voce->nome);
        const auto sotto = piattaforma::relativoSotto(casa_, cartellaCopia);
        if (!formaPiana(cartellaCopia.string()) ||
            cartellaCopia.parent_path() != casa_ / "Documents" ||
            !nomeDiCopia(cartellaCopia.filename().string()) || !sotto || relativo.empty() ||
            relativo.is_absolute() || relativo.lexically_normal() != relativo ||
            *relativo.begin() == ".." || !relativo.has_filename())
            return nonTornato(v, perche + " e la copia di sicurezza del record non e' valida");
        const auto sopra =
            piattaforma::apriCartellaSotto(casaFd_.fd(), *sotto / relativo.parent_path());
        const std::string sorgente = relativo.filename().string();
        if (!sopra || piattaforma::occupato(sopra->fd(), sorgente) != true)
            return nonTornato(v, perche + " e la copia di sicurezza non lo contiene piu'");
        // The hidden folder the copy is made in is named after the item, so that a rerun after
        // a kill finds what an earlier run left half made; it is removed only when its mark
        // shows it ours, never when it is anything else (a folder of the user's, a mount).
        const std::string temporaneo = nomeCopiaNascosta(v.percorso);
        const std::string segno = "Copia provvisoria del ripristino di Tavelo per " + v.percorso;
        const std::string lasciato = (fs::path(v.percorso).parent_path() / temporaneo).string();
        const auto prima = tenuta ? piattaforma::togliCartellaSegnata(cartella, temporaneo, segno)
                                  : piattaforma::Lasciato::nessuno;
        if (prima == piattaforma::Lasciato::tolto)
            registra("Tolta la copia lasciata a meta' da un ripristino precedente: " + lasciato);
        if (tenuta && piattaforma::occupato(cartella, nome) != false) {
            if (piattaforma::stessoAlbero(sopra->fd(), sorgente, cartella, nome))
                return tornato(v, " (era gia' al suo posto)");
            return nonTornato(v, perche + " e il posto e' occupato",
                              "Per rimettere " + v.titolo + ", libera " + v.percorso +
                                  " e ripeti il ripristino, oppure copialo da " +
                                  (cartellaCopia / relativo).string() + ".");
        }
        const std::string aMano =
            "Copia a mano " + (cartellaCopia / relativo).string() + " in " + v.percorso + ".";
        if (prima == piattaforma::Lasciato::altrui)
            return nonTornato(v,
                              perche + " e al nome della sua copia provvisoria, " + lasciato +
                                  ", c'e' qualcosa che non e' di un ripristino: non l'ho toccato",
                              "Sposta " + lasciato +
                                  " e ripeti il ripristino, oppure copia a mano " +
                                  (cartellaCopia / relativo).string() + " in " + v.percorso + ".");
        if (prima == piattaforma::Lasciato::nonTolto)
            return nonTornato(v,
                              perche +
                                  " e una copia lasciata a meta' da un ripristino "
                                  "precedente non si toglie",
                              "Togli " + lasciato + " e ripeti il ripristino.");
        if (!tenuta) {
            tenuta =
                oVuoto(cartellaOriginale(fs::path(v.percorso), piattaforma::Creazione::mancanti));
            if (!tenuta)
                return nonTornato(v, perche + " e la cartella che lo conteneva non si crea", aMano);
            cartella = tenuta.fd();
        }
        const auto provvisoria = piattaforma::creaCartellaSegnata(cartella, temporaneo, segno);
        if (!provvisoria)
            return nonTornato(v,
                              perche + " e la sua copia provvisoria non si e' potuta preparare (" +
                                  motivoDiSistema(provvisoria.errore().numero) + ")",
                              aMano);
        const std::string copia = piattaforma::nomeCopiaSegnata;
        if (copiaIndietro(sopra->fd(), sorgente, provvisoria->fd(), copia) &&
            !piattaforma::rinominaSenzaSostituire(provvisoria->fd(), copia, cartella, nome)) {
            if (alSuoPosto(cartella, fs::path(v.percorso))) {
                togliProvvisoria(cartella, temporaneo, lasciato);
                return tornato(v, " (dalla copia di sicurezza)");
            }
            // Ours, in a folder now elsewhere: taken back out of it, never left there.
            if (piattaforma::rinominaSenzaSostituire(cartella, nome, provvisoria->fd(), copia))
                std::ignore = piattaforma::rimuoviAlbero(cartella, nome);
            std::ignore = piattaforma::rimuoviAlbero(cartella, temporaneo);
            return nonTornato(v,
                              perche +
                                  " e la cartella che lo conteneva e' stata spostata mentre "
                                  "lo rimettevo dalla copia di sicurezza",
                              aMano);
        }
        togliProvvisoria(cartella, temporaneo, lasciato);  // ours, never in place
        if (fermato_)
            return nonTornato(v,
                              perche +
                                  ": il ripristino e' stato interrotto mentre lo rimettevo dalla "
                                  "copia di sicurezza, e il suo posto e' rimasto libero",
                              aMano);
        nonTornato(v, perche + " e la copia di sicurezza non si e' potuta rimettere intera", aMano);
    }

    void togliProvvisoria(int cartella, const std::string& nome, const std::string& percorso) {
        if (!piattaforma::rimuoviAlbero(cartella, nome))
            registra("Resta la copia provvisoria " + percorso);
    }

    // The safety copy's entry copied back with the safety copy's own engine (ordered,
    // parallel, descriptor-held, sparse-aware), each file's bytes compared with its source as
    // it is written, then the whole tree's shape compared: true only when nothing was left out
    // or changed, no stop came, and both trees are the same.
    bool copiaIndietro(int da, const std::string& nome, int in, const std::string& nuovo) {
        bool mancante = false;
        piattaforma::OsservaCopia osserva;
        osserva.mancante = [&](piattaforma::Mancanza) { mancante = true; };
        osserva.fermati = [&] { return fermata(); };  // a stop here is said as one
        osserva.fileAnonimi = false;                  // the whole tree is hidden until compared
        osserva.confronta = true;
        return piattaforma::copiaAlbero(da, nome, in, nuovo, osserva) && !mancante &&
               piattaforma::stessoAlbero(da, nome, in, nuovo,
                                         piattaforma::Contenuti::giaConfrontati);
    }

    // A move announced whose end the record does not hold: the run was killed around it. The
    // item is looked for at its place and in the Trash, by its identity alone.
    void cercaSpostato(const records::Intento& i) {
        if (finiti_.empty())
            for (const auto& v : record_.cestino) finiti_.insert(v.percorso);
        if (finiti_.contains(i.percorso)) return;
        records::VoceCestino v{i.id, i.titolo,     i.gruppo, i.percorso,
                               {},   std::nullopt, 0,        i.identita};
        if (!formaPiana(i.percorso) || (ambiente_.prova == base::Casa::prova &&
                                        !piattaforma::relativoSotto(casa_, i.percorso)))
            return nonTornato(v, "voce del record non valida");
        const fs::path percorso(i.percorso);
        const auto cartella = oVuoto(cartellaOriginale(percorso, piattaforma::Creazione::nessuna));
        const auto qui =
            cartella ? piattaforma::identitaVoce(cartella.fd(), percorso.filename().string())
                     : std::nullopt;
        if (qui && confronta(i.identita, *qui) == Confronto::stessa) {
            // Never moved: not something restored, said on its own.
            registra("Al suo posto, mai spostato: " + v.percorso);
            maiSpostati_.push_back(v.titolo + " — " + v.percorso);
            return;
        }
        const fs::path cestino = ambiente_.prova == base::Casa::prova
                                     ? casa_ / ".Trash"
                                     : piattaforma::cestinoDiCasa() / "files";
        if (const auto trovato =
                trovaNelCestino(cestino, percorso.filename().string(), i.identita)) {
            v.nelCestino = (cestino / *trovato).string();
            if (ambiente_.prova != base::Casa::prova)
                v.info = (cestino.parent_path() / "info" / (*trovato + ".trashinfo")).string();
            return rimetti(v);
        }
        nonTornato(v,
                   "la disinstallazione si e' fermata mentre lo spostava nel Cestino, e non "
                   "l'ho trovato ne' al suo posto ne' nel Cestino",
                   "Cerca " + v.titolo + " nel Cestino e rimettilo a mano in " + v.percorso + ".");
    }

    // The entry of the Trash folder `cestino` that is the one recorded: under a name a move
    // of an item called `nome` gives, told by an identity a new file cannot copy; none when
    // there is none, or it cannot be told. The Trash's identities are read once per run.
    std::optional<std::string> trovaNelCestino(const fs::path& cestino, const std::string& nome,
                                               const records::Identita& identita) {
        if (!indiceCestino_) {
            indiceCestino_.emplace();
            const auto cartella = ambiente_.prova == base::Casa::prova
                                      ? piattaforma::apriCartellaSotto(casaFd_.fd(), ".Trash")
                                      : piattaforma::tieniCartellaNonLink(cestino);
            if (cartella)
                for (auto& voce : piattaforma::nomiOppureNessuno(cartella->fd()))
                    if (const auto chi = piattaforma::identitaVoce(cartella->fd(), voce))
                        indiceCestino_->emplace(std::pair{chi->dispositivo, chi->inode},
                                                std::pair{std::move(voce), *chi});
        }
        const auto [da, a] = indiceCestino_->equal_range({identita.dispositivo, identita.inode});
        for (auto voce = da; voce != a; ++voce) {
            const auto& [nelCestino, chi] = voce->second;
            if (piattaforma::nomeDatoDalCestino(nelCestino, nome,
                                                ambiente_.prova == base::Casa::prova) &&
                confronta(identita, chi) == Confronto::stessa)
                return nelCestino;
        }
        return std::nullopt;
    }

    void reimporta(const records::PreferenzaTolta& p) {
        const std::string riga = "Impostazioni " + p.dominio;
        if (p.esportazione != records::Esportazione::esportate || !p.contenuto) {
            registra(riga + ": non esportate prima della cancellazione");
            esito_.daFareAMano.push_back(
                riga + (p.esportazione == records::Esportazione::strumentoAssente
                            ? ": non si possono ripristinare (lo strumento delle impostazioni "
                              "mancava quando sono state cancellate)."
                            : ": non si possono ripristinare (non erano state esportate)."));
            return;
        }
        // Root's run for a user never imports: the record is the user's to write, and root's
        // uninstallation leaves the preferences to the user's session anyway.
        if (ambiente_.perConto) {
            registra(riga + ": NON reimportate da root");
            esito_.daFareAMano.push_back(riga + ": si reimportano solo nella sessione di " +
                                         ambiente_.perConto->nome + ", mai da root.");
            return;
        }
        // Only what the uninstallation itself deletes, and in a test home nothing: the tool
        // acts on the preferences of the real user, outside the home.
        if (ambiente_.prova == base::Casa::prova || !dominioDelClient(casa_, p.dominio)) {
            registra(riga + ": NON reimportate, non sono impostazioni di Tavelo di questa casa");
            esito_.nonRipristinati.push_back(
                riga + (ambiente_.prova == base::Casa::prova
                            ? ": in una casa di prova le impostazioni non si reimportano."
                            : ": non e' un dominio di Tavelo, non l'ho reimportato."));
            return;
        }
        const auto byte = records::daBase64(*p.contenuto);
        // The tool reads the file by name: in a folder only this user can enter.
        const piattaforma::CartellaPrivata cartella("disinstalla-preferenze");
        const std::string nome = "esportate.plist";
        const auto fd = byte && cartella
                            ? piattaforma::apriFileNuovo(cartella.fd(), nome, 0600)
                            : piattaforma::Risultato<Descrittore>(piattaforma::Errore{"", EINVAL});
        if (!fd) {
            registra(riga + ": NON reimportate");
            esito_.nonRipristinati.push_back(
                riga + ": il contenuto esportato non si e' potuto preparare.");
            return;
        }
        const bool scritto = piattaforma::scriviTutto(fd->fd(), *byte);
        const auto uscita =
            scritto ? support::lancia(strumenti_.defaults,
                                      {"import", p.dominio, cartella.percorso(nome).string()}, 15)
                    : support::Uscita{};
        if (uscita.codice == 0) {
            registra(riga + ": reimportate");
            esito_.ripristinati.push_back(riga);
        } else if (uscita.codice == -1) {
            registra(riga + ": NON reimportate, strumento assente");
            esito_.nonRipristinati.push_back(riga + ": lo strumento " + strumenti_.defaults +
                                             " non c'e' su questo sistema.");
        } else {
            registra(riga + ": NON reimportate, codice " + std::to_string(uscita.codice));
            esito_.nonRipristinati.push_back(riga + ": importazione non riuscita (codice " +
                                             std::to_string(uscita.codice) + ").");
        }
    }

    void nonRipristinabile(const records::NonRipristinabile& v) {
        std::string riga = "Non si puo' ripristinare: " + v.titolo;
        if (v.tipo == "portachiavi")
            riga += ". Accedi di nuovo a Tavelo: le voci del Portachiavi si ricreano.";
        else if (v.tipo == "profilo")
            riga += ". Installa di nuovo il profilo dal server Tavelo.";
        else if (v.tipo == "server")
            riga += ". Installa di nuovo il server" +
                    (v.copiaDatabase ? "; la copia del suo database e' in " + *v.copiaDatabase
                                     : std::string()) +
                    ".";
        else
            riga += ".";
        registra(riga);
        esito_.daFareAMano.push_back(riga);
    }

    void scriviRegistro() {
        registra("");
        const std::pair<const char*, const std::vector<std::string>*> sezioni[] = {
            {"Ripristinati:", &esito_.ripristinati},
            {"Mai spostati (erano gia' al loro posto):", &maiSpostati_},
            {"Non ripristinati:", &esito_.nonRipristinati},
            {"Da fare a mano:", &esito_.daFareAMano}};
        for (const auto& [titolo, righe] : sezioni) {
            if (righe == &maiSpostati_ && righe->empty()) continue;
            registra(titolo);
            for (const auto& riga : *righe) registra("  • " + riga);
        }
        const auto documenti =
            casaFd_
                ? piattaforma::apriCartellaSotto(casaFd_.fd(), "Documents",
                                                 {.creazione = piattaforma::Creazione::mancanti})
                : Risultato<Descrittore>(piattaforma::Errore{"openat2", EBADF});
        int errore = documenti ? 0 : documenti.errore().numero;
        if (documenti) {
            togliTemporaneiLasciati(documenti->fd());  // under this run's lock
            const auto nome = scriviRegistroIn(
                documenti->fd(), "Ripristino Tavelo " + support::dataPerNomi(), ".txt", righe_);
            if (nome) {
                esito_.registro = (casa_ / "Documents" / *nome).string();
                return;
            }
            errore = nome.errore().numero;
        }
        // Said, as the uninstallation says it: a restore whose log is missing is not whole.
        esito_.nonRipristinati.push_back("Il registro del ripristino non e' stato scritto in " +
                                         (casa_ / "Documents").string() + ": " +
                                         (errore == ELOOP || errore == EXDEV
                                              ? "Documents non e' una cartella della casa"
                                              : motivoDiSistema(errore)) +
                                         ".");
    }

    base::Ambiente ambiente_;
    fs::path casa_;
    support::Strumenti strumenti_;
    records::Avanzamento avanzamento_;
    std::function<bool()> fermati_;
    bool fermato_ = false;
    Descrittore casaFd_;
    records::RecordRipristino record_;
    std::set<std::string> finiti_;  // the paths whose move the record says was done
    // The Trash's entries by device and inode, read at the first move without its end.
    std::optional<std::multimap<std::pair<std::uint64_t, std::uint64_t>,
                                std::pair<std::string, piattaforma::IdentitaVoce>>>
        indiceCestino_;
    std::vector<std::string> maiSpostati_;  // announced moves found never made
    std::vector<std::string> righe_;
    records::EsitoRipristino esito_;
};

}  // namespace

records::EsitoRipristino ripristina(const base::Ambiente& ambiente, const fs::path& file,
                                    const support::Strumenti& strumenti,
                                    const records::Avanzamento& avanzamento,
                                    const std::function<bool()>& fermati,
                                    std::shared_ptr<Esclusiva> presa) {
    return Ripristino(ambiente, strumenti, avanzamento, fermati).esegui(file, std::move(presa));
}

}  // namespace uninstall
