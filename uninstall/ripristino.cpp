#include "uninstall/ripristino.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>
#include <vector>

#include "platform/ripristino.h"
#include "platform/scrittura.h"
#include "support/errori.h"
#include "support/formati.h"
#include "support/lancia.h"
#include "uninstall/esclusiva.h"
#include "uninstall/passi.h"

namespace uninstall {
namespace fs = std::filesystem;
using piattaforma::Descrittore;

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

bool stessaVoce(const records::Identita& registrata, const piattaforma::IdentitaVoce& vista) {
    return registrata.dispositivo == vista.dispositivo && registrata.inode == vista.inode;
}

bool uguale(const records::Identita& registrata, const piattaforma::IdentitaVoce& vista) {
    return stessaVoce(registrata, vista) && registrata.tipo == piattaforma::nomeTipo(vista.tipo) &&
           registrata.dimensione == vista.dimensione && registrata.modificato == vista.modificato;
}

// Writes `testo` under a new name of the held folder, `nome` + [" N"] + `estensione`, whole
// or not at all and never replacing; the name taken, or none.
std::optional<std::string> scriviNuovoIn(int cartella, const std::string& nome,
                                         const std::string& estensione, const std::string& testo) {
    const std::string temporaneo = piattaforma::nomeNascosto("ripristino");
    const int fd = openat(cartella, temporaneo.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::nullopt;
    const bool scritto = piattaforma::scriviTutto(fd, testo);
    if (close(fd) == 0 && scritto) {
        for (int numero = 1; numero < 10000; ++numero) {
            const std::string file = conNumero(nome, numero) + estensione;
            const auto errore = piattaforma::rinominaTra(cartella, temporaneo, cartella, file);
            if (!errore) return file;
            if (errore != std::errc::file_exists) break;
        }
    }
    std::ignore = piattaforma::togliFile(cartella, temporaneo);  // ours, not in place
    return std::nullopt;
}

class Ripristino {
  public:
    Ripristino(const app::Ambiente& ambiente, const support::Strumenti& strumenti,
               const records::Avanzamento& avanzamento)
        : ambiente_(ambiente),
          casa_(normale(ambiente.casa)),
          strumenti_(strumenti),
          avanzamento_(avanzamento) {}

    records::EsitoRipristino esegui(const fs::path& file) {
        registra("Ripristino di Tavelo — " + support::dataPerNomi());
        if (ambiente_.prova == app::Casa::prova)
            registra("MODALITA' DI PROVA su " + casa_.string());
        // The same right as an uninstallation's: neither runs while the other changes the home.
        const auto esclusiva = prendiEsclusiva(casa_);
        if (esclusiva.stato != Esclusiva::Stato::presa) {
            esito_.nonRipristinati.push_back(
                "Un'altra disinstallazione o un altro ripristino di Tavelo e' in corso su questa "
                "casa: riprova quando sara' finito.");
            return esito_;  // the other run writes its own log
        }
        esito_.record = file.string();
        registra("Record: " + file.string());
        casaFd_ = piattaforma::tieniCartella(casa_);
        const auto record = leggiRecord(file);
        if (!record) {
            esito_.nonRipristinati.push_back("Record di ripristino illeggibile: " + file.string());
        } else if (normale(record->casa) != casa_ ||
                   record->prova != (ambiente_.prova == app::Casa::prova)) {
            esito_.nonRipristinati.push_back("Il record e' di un'altra casa (" + record->casa +
                                             "): non ho rimesso nulla.");
        } else if (!casaFd_) {
            esito_.nonRipristinati.push_back("La casa " + casa_.string() + " non si apre.");
        } else {
            record_ = *record;
            const std::size_t n = record_.cestino.size();
            for (std::size_t i = 0; i < n; ++i) {
                const auto& voce = record_.cestino[i];
                avanza("Rimetto al suo posto: " + voce.titolo + "…",
                       0.05 + 0.85 * static_cast<double>(i) / static_cast<double>(n));
                rimetti(voce);
            }
            avanza("Reimporto le impostazioni…", 0.92);
            for (const auto& p : record_.preferenze) reimporta(p);
            for (const auto& v : record_.nonRipristinabili) nonRipristinabile(v);
        }
        avanza("Scrivo il registro…", 0.98);
        scriviRegistro();
        avanza("Fatto.", 1.0);
        return esito_;
    }

  private:
    void registra(std::string riga) { righe_.push_back(std::move(riga)); }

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

    // The folder the item stood in: beneath the home created where missing, never through a
    // link; outside the home (only for a real home) as named, and only when it exists.
    Descrittore cartellaOriginale(const fs::path& percorso) {
        const fs::path sopra = percorso.parent_path();
        if (sopra == casa_) return piattaforma::apriCartellaSotto(casaFd_.fd(), "");
        if (const auto relativo = piattaforma::relativoSotto(casa_, sopra))
            return piattaforma::apriCartellaSotto(casaFd_.fd(), *relativo,
                                                  piattaforma::Creazione::mancanti);
        if (ambiente_.prova == app::Casa::prova) return Descrittore{};
        return piattaforma::tieniCartella(sopra);
    }

    // The Trash folder of the entry, when the entry's place is one a Trash can have: the test
    // home's ".Trash", or the `files/` of a real Trash whose `info/` holds the record's file.
    Descrittore cartellaCestino(const records::VoceCestino& v) {
        const fs::path posto(v.nelCestino);
        if (ambiente_.prova == app::Casa::prova) {
            if (v.info || posto.parent_path() != casa_ / ".Trash") return Descrittore{};
            return piattaforma::apriCartellaSotto(casaFd_.fd(), ".Trash");
        }
        if (posto.parent_path().filename() != "files") return Descrittore{};
        if (v.info && fs::path(*v.info) != posto.parent_path().parent_path() / "info" /
                                               (posto.filename().string() + ".trashinfo"))
            return Descrittore{};
        return piattaforma::tieniCartella(posto.parent_path());
    }

    // The real Trash's info file goes only once the item is back: a kill before leaves an
    // entry the Trash still lists, never a listed entry with nothing behind it.
    void togliInfo(const records::VoceCestino& v) {
        if (!v.info) return;
        const fs::path info(*v.info);
        const auto cartella = piattaforma::tieniCartella(info.parent_path());
        if (cartella && piattaforma::occupato(cartella.fd(), info.filename().string()) == true &&
            !piattaforma::togliFile(cartella.fd(), info.filename().string()))
            registra("Resta nel Cestino il file " + info.string());
    }

    void rimetti(const records::VoceCestino& v) {
        if (!formaPiana(v.percorso) || !formaPiana(v.nelCestino) ||
            (ambiente_.prova == app::Casa::prova && !piattaforma::relativoSotto(casa_, v.percorso)))
            return nonTornato(v, "voce del record non valida");
        const fs::path percorso(v.percorso), posto(v.nelCestino);
        const std::string nome = percorso.filename().string();
        const std::string nomeCestino = posto.filename().string();
        const auto cestino = cartellaCestino(v);
        if (!cestino) return nonTornato(v, "il suo posto nel Cestino non e' valido o non si apre");
        const auto cartella = cartellaOriginale(percorso);
        if (!cartella)
            return nonTornato(v, "la cartella che lo conteneva non si apre: e' rimasto nel Cestino",
                              "Rimetti a mano " + v.nelCestino + " in " + v.percorso + ".");

        const auto voce = piattaforma::apriVoce(cestino.fd(), nomeCestino);
        if (!voce && errno == ENOENT) return daCopia(v, cartella.fd(), "non e' piu' nel Cestino");
        const auto vista = voce ? piattaforma::identitaVoce(voce.fd()) : std::nullopt;
        if (!vista) return nonTornato(v, "il suo posto nel Cestino non si legge");
        if (!uguale(v.identita, *vista))
            return nonTornato(v,
                              "nel Cestino c'e' ora qualcos'altro con quel nome: non l'ho toccato",
                              "Controlla nel Cestino " + v.nelCestino + ": se e' " + v.titolo +
                                  ", rimettilo a mano in " + v.percorso + ".");
        const auto errore =
            piattaforma::rinominaTra(cestino.fd(), nomeCestino, cartella.fd(), nome);
        if (errore == std::errc::file_exists)
            return nonTornato(
                v, "il posto e' occupato: e' rimasto nel Cestino",
                "Per rimettere " + v.titolo + ", libera " + v.percorso +
                    " e ripeti il ripristino, oppure prendilo dal Cestino: " + v.nelCestino + ".");
        if (errore == std::errc::cross_device_link) {
            if (v.gruppo == records::Gruppo::dati)
                return daCopia(v, cartella.fd(), "e' su un altro volume");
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
        const auto chi = arrivato ? piattaforma::identitaVoce(arrivato.fd()) : std::nullopt;
        if (!chi || !stessaVoce(v.identita, *chi)) {
            const bool indietro =
                !piattaforma::rinominaTra(cartella.fd(), nome, cestino.fd(), nomeCestino);
            return nonTornato(v,
                              indietro ? "nel Cestino e' cambiato mentre lo rimettevo: "
                                         "e' rimasto nel Cestino"
                                       : "nel Cestino e' cambiato mentre lo rimettevo",
                              "Controlla " + v.percorso + " e il Cestino " + v.nelCestino + ".");
        }
        togliInfo(v);
        tornato(v, "");
    }

    // From the safety copy: copied beside the original under a hidden name, each entry
    // compared with its source as it is made, and only then renamed into place, never
    // replacing.
    void daCopia(const records::VoceCestino& v, int cartella, const std::string& perche) {
        const std::string nome = fs::path(v.percorso).filename().string();
        // An earlier run may have put it back already, from the Trash or from the copy. The
        // whole identity, as an inode freed since may have been given to something new.
        if (const auto gia = piattaforma::apriVoce(cartella, nome)) {
            const auto chi = piattaforma::identitaVoce(gia.fd());
            if (chi && uguale(v.identita, *chi)) {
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
            cartellaCopia.parent_path() != casa_ / "Documents" || !sotto || relativo.empty() ||
            relativo.is_absolute() || relativo.lexically_normal() != relativo ||
            *relativo.begin() == ".." || !relativo.has_filename())
            return nonTornato(v, perche + " e la copia di sicurezza del record non e' valida");
        const auto sopra =
            piattaforma::apriCartellaSotto(casaFd_.fd(), *sotto / relativo.parent_path());
        const std::string sorgente = relativo.filename().string();
        if (!sopra || piattaforma::occupato(sopra.fd(), sorgente) != true)
            return nonTornato(v, perche + " e la copia di sicurezza non lo contiene piu'");
        if (piattaforma::occupato(cartella, nome) != false) {
            if (piattaforma::stessoAlbero(sopra.fd(), sorgente, cartella, nome))
                return tornato(v, " (era gia' al suo posto)");
            return nonTornato(v, perche + " e il posto e' occupato",
                              "Per rimettere " + v.titolo + ", libera " + v.percorso +
                                  " e ripeti il ripristino, oppure copialo da " +
                                  (cartellaCopia / relativo).string() + ".");
        }
        const std::string temporaneo = piattaforma::nomeNascosto("ripristino");
        if (piattaforma::copiaAlbero(sopra.fd(), sorgente, cartella, temporaneo) &&
            !piattaforma::rinominaTra(cartella, temporaneo, cartella, nome))
            return tornato(v, " (dalla copia di sicurezza)");
        std::ignore = piattaforma::rimuoviAlbero(cartella, temporaneo);  // ours, never in place
        nonTornato(
            v, perche + " e la copia di sicurezza non si e' potuta rimettere intera",
            "Copia a mano " + (cartellaCopia / relativo).string() + " in " + v.percorso + ".");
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
        const auto byte = records::daBase64(*p.contenuto);
        std::string modello =
            (fs::temp_directory_path() / "disinstalla-preferenze-XXXXXX").string();
        const int fd = byte ? mkstemp(modello.data()) : -1;
        if (fd < 0) {
            registra(riga + ": NON reimportate");
            esito_.nonRipristinati.push_back(
                riga + ": il contenuto esportato non si e' potuto preparare.");
            return;
        }
        const bool scritto = piattaforma::scriviTutto(fd, *byte);
        const bool chiuso = close(fd) == 0;
        const auto uscita = scritto && chiuso ? support::lancia(strumenti_.defaults,
                                                                {"import", p.dominio, modello}, 15)
                                              : support::Uscita{};
        std::ignore = unlink(modello.c_str());  // ours, a temporary copy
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
            {"Non ripristinati:", &esito_.nonRipristinati},
            {"Da fare a mano:", &esito_.daFareAMano}};
        for (const auto& [titolo, righe] : sezioni) {
            registra(titolo);
            for (const auto& riga : *righe) registra("  • " + riga);
        }
        if (!casaFd_) return;
        const auto documenti = piattaforma::apriCartellaSotto(casaFd_.fd(), "Documents",
                                                              piattaforma::Creazione::mancanti);
        if (!documenti) return;
        std::string testo;
        for (std::size_t i = 0; i < righe_.size(); ++i) testo += (i == 0 ? "" : "\n") + righe_[i];
        if (const auto nome = scriviNuovoIn(
                documenti.fd(), "Ripristino Tavelo " + support::dataPerNomi(), ".txt", testo))
            esito_.registro = (casa_ / "Documents" / *nome).string();
    }

    app::Ambiente ambiente_;
    fs::path casa_;
    support::Strumenti strumenti_;
    records::Avanzamento avanzamento_;
    Descrittore casaFd_;
    records::RecordRipristino record_;
    std::vector<std::string> righe_;
    records::EsitoRipristino esito_;
};

}  // namespace

records::EsitoRipristino ripristina(const app::Ambiente& ambiente, const fs::path& file,
                                    const support::Strumenti& strumenti,
                                    const records::Avanzamento& avanzamento) {
    return Ripristino(ambiente, strumenti, avanzamento).esegui(file);
}

}  // namespace uninstall
