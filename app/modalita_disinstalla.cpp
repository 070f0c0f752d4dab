// `--disinstalla`: the unattended uninstall of the chosen homes, for management tools run as
// root; and `--ripristina --utenti`, which puts those homes back. Every home is checked
// first (setting, consent, lock, open client, readable containers) and nothing is changed
// unless all of it allows a start; then each home runs the same driver as the window,
// confined to that home, and what the run made there is given to its user.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>

#include "app/amministratore.h"
#include "app/avvio.h"
#include "app/modalita.h"
#include "inspection/controllo.h"
#include "platform/applicazioni.h"
#include "platform/cartella.h"
#include "platform/consegna.h"
#include "platform/descrittore.h"
#include "platform/segnali.h"
#include "platform/utenti.h"
#include "records/json.h"
#include "support/errori.h"
#include "support/formati.h"
#include "support/utf8.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/esclusiva.h"
#include "uninstall/passi.h"
#include "uninstall/ripristino.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using piattaforma::UtenteDiSistema;
using Orologio = std::chrono::steady_clock;

constexpr long long limiteMassimo = 7LL * 24 * 3600;

struct Opzioni {
    bool chiudiClient = false;
    bool accettaPerdita = false;
    std::optional<Orologio::time_point> scadenza;
    std::optional<std::vector<std::string>> elementi;  // --elementi: the groups, narrowed
};

// One home of the run, from its check to its outcome.
struct CasaUtente {
    UtenteDiSistema utente;
    base::Ambiente ambiente;
    records::Impostazione impostazione;
    bool consenso = false;
    std::optional<std::string> lasciata;  // why nothing was done in this home
    piattaforma::Descrittore casaFd;      // the home as opened from the root, no link followed
    std::optional<piattaforma::FileAperto> identita;  // the folder the check found
    std::optional<uninstall::Esclusiva> esclusiva;
    std::shared_ptr<inspection::Controllo> controllo;
    records::Rapporto rapporto;
    records::Esito esito;
    bool cestinoDiPrima = false;  // the home had its Trash before the run
    bool fatta = false;           // the driver ran in it
    bool doppia = false;          // the same folder as an earlier home of the run (another name)
};

void errore(const std::string& riga) {
    scrivi(STDERR_FILENO, riga + "\n");
}

std::optional<std::vector<std::string>> gruppiDa(const std::string& valore) {
    std::vector<std::string> gruppi;
    std::size_t inizio = 0;
    for (;;) {
        const auto virgola = valore.find(',', inizio);
        std::string g = valore.substr(inizio, virgola - inizio);
        if (!records::gruppoAmmesso(g)) return std::nullopt;
        gruppi.push_back(std::move(g));
        if (virgola == std::string::npos) return gruppi;
        inizio = virgola + 1;
    }
}

// The switches of `--disinstalla`; none after saying what is wrong (exit 64).
std::optional<Opzioni> leggiOpzioni(const std::vector<std::string>& argomenti) {
    Opzioni opzioni;
    opzioni.accettaPerdita = haOpzione(argomenti, "--accetta-perdita");
    if (const auto c = valoreDi(argomenti, "--client-aperto")) {
        if (*c != "rimanda" && *c != "chiudi") {
            errore("--client-aperto vuole rimanda o chiudi.");
            return std::nullopt;
        }
        opzioni.chiudiClient = *c == "chiudi";
    }
    if (const auto l = valoreDi(argomenti, "--limite")) {
        long long secondi = 0;
        const auto fine = l->data() + l->size();
        const auto [resto, e] = std::from_chars(l->data(), fine, secondi);
        if (l->empty() || e != std::errc() || resto != fine || secondi < 1 ||
            secondi > limiteMassimo) {
            errore("--limite vuole un numero di secondi tra 1 e " + std::to_string(limiteMassimo) +
                   ".");
            return std::nullopt;
        }
        opzioni.scadenza = Orologio::now() + std::chrono::seconds(secondi);
    }
    if (const auto g = valoreDi(argomenti, "--elementi")) {
        opzioni.elementi = gruppiDa(*g);
        if (!opzioni.elementi) {
            errore("--elementi vuole gruppi tra app, dati, resti, server, profili, portachiavi.");
            return std::nullopt;
        }
    }
    return opzioni;
}

bool ammesso(const std::optional<std::vector<std::string>>& gruppi, const std::string& g) {
    return !gruppi || std::find(gruppi->begin(), gruppi->end(), g) != gruppi->end();
}

std::string nomeGruppo(records::Gruppo g) {
    nlohmann::json j;
    records::to_json(j, g);
    return j.get<std::string>();
}

// The consent for one home: the managed setting, else root's switch, else the user's own
// `--conferma` for their own home. A setting that says no is never overruled by a switch.
bool consensoPer(const CasaUtente& casa, const std::vector<std::string>& argomenti) {
    if (casa.impostazione.consenti) return *casa.impostazione.consenti;
    if (piattaforma::eAmministratore()) return haOpzione(argomenti, "--consenso-amministratore");
    return haOpzione(argomenti, "--conferma") && casa.utente.uid == piattaforma::uidReale();
}

// The home opened once from the root, no link followed, its path one no user can change:
// every later step by that path reaches this same folder.
std::optional<std::string> apriLaCasa(CasaUtente& casa) {
    auto aperta = piattaforma::apriCasa(casa.utente.casa, casa.utente.uid);
    if (!aperta.fd) return aperta.motivo;
    casa.casaFd = std::move(aperta.fd);
    return std::nullopt;
}

// Between its check and its turn a home holds no open file: a run for many homes never
// meets the limit of open files.
void rilascia(CasaUtente& casa) {
    casa.esclusiva.reset();
    casa.casaFd = {};
}

// At its turn the home is opened and locked again, and must be the folder the check found.
std::optional<std::string> riprendi(CasaUtente& casa) {
    if (auto motivo = apriLaCasa(casa)) return motivo;
    if (piattaforma::fileDi(casa.casaFd.fd()) != casa.identita)
        return "la casa e' cambiata dopo il controllo";
    casa.esclusiva = uninstall::prendiEsclusiva(casa.ambiente.casa);
    if (casa.esclusiva->stato == uninstall::Esclusiva::Stato::occupata)
        return "un'altra disinstallazione ha preso la casa dopo il controllo: nulla e' stato "
               "cambiato";
    if (casa.esclusiva->stato != uninstall::Esclusiva::Stato::presa)
        return "la casa non si apre: " + uninstall::motivoDiSistema(casa.esclusiva->errore);
    if (!piattaforma::stessoFile(casa.esclusiva->casa.fd(), casa.casaFd.fd()))
        return "la casa e' cambiata dopo il controllo";
    return std::nullopt;
}

// The client's containers that the run may not list: on a Mac, without Full Disk Access.
std::vector<std::string> contenitoriIlleggibili(const CasaUtente& casa) {
    std::vector<std::string> chiusi;
    for (const auto id : base::bundleClient) {
        const fs::path relativo = fs::path("Library") / "Containers" / std::string(id);
        if (!piattaforma::elencabile(casa.casaFd.fd(), relativo)) chiusi.push_back(std::string(id));
    }
    return chiusi;
}

records::Scelte sceltePer(CasaUtente& casa, const Opzioni& opzioni) {
    const auto& imp = casa.impostazione;
    // Loss of unsent changes: the setting decides where it speaks, the switch elsewhere.
    const bool perdita = imp.accettaPerdita.value_or(opzioni.accettaPerdita);
    const bool trattieniDati = casa.rapporto.modificheNonInviate() > 0 && !perdita;
    records::Scelte scelte{{}, imp.copiaDiSicurezza.value_or(true), perdita};
    for (const auto& e : casa.rapporto.elementi) {
        const auto g = nomeGruppo(e.gruppo);
        if (!e.selezionato || !ammesso(imp.elementi, g) || !ammesso(opzioni.elementi, g)) continue;
        if (trattieniDati && e.gruppo == records::Gruppo::dati) continue;
        // The server is removed by its own procedure in the user's session, never by root.
        if (e.id == "server" || e.id == "docker") {
            casa.esito.daFareAMano.push_back(
                "Tavelo Server di " + casa.utente.nome +
                ": si toglie nella sua sessione (apri Disinstalla Tavelo come " + casa.utente.nome +
                ").");
            continue;
        }
        scelte.elementi.push_back(e.id);
    }
    if (trattieniDati)
        casa.esito.nonTolti.push_back(
            "I dati locali di Tavelo di " + casa.utente.nome +
            " sono rimasti: " + std::to_string(casa.rapporto.modificheNonInviate()) +
            " modifiche non ancora inviate al server andrebbero perse (serve AccettaPerdita "
            "nell'impostazione gestita o --accetta-perdita).");
    return scelte;
}

// What only the user's own session can do, said for the administrator to arrange.
void daFareComeUtente(CasaUtente& casa) {
    const auto& u = casa.utente;
    casa.esito.daFareAMano.push_back(
        "Portachiavi e impostazioni di Tavelo di " + u.nome + ": " +
        (casa.ambiente.perConto && casa.ambiente.perConto->collegato
             ? std::string("da togliere nella sessione di ") + u.nome +
                   " (apri Disinstalla Tavelo come " + u.nome + ")."
             : u.nome +
                   " non e' collegato: si tolgono solo nella sua sessione, al prossimo "
                   "accesso (apri Disinstalla Tavelo come " +
                   u.nome + ")."));
}

// The entries of the safety copy `copia` (its own folder not counted) whose owner is not
// `uid`: the copy keeps each source's owner, so these were not the user's in the home.
std::size_t nonDellUtente(const fs::path& copia, unsigned uid) {
    std::size_t altrui = 0;
    std::error_code e;
    for (fs::recursive_directory_iterator voce(copia, e), fine; !e && voce != fine;
         voce.increment(e))
        if (piattaforma::proprietarioDi(voce->path()) != uid) ++altrui;
    return altrui;
}

// What the run made in the home is the user's from the start (Documents, the safety copy's
// own folder, the log, the record); the Trash, made by the platform's move, is given here
// only when the run made it. Inside the copy each entry keeps the owner its source had: what
// was root's (or another user's) in the home, a file linked there from outside, is never
// handed to the user, and the outcome says so; so it does when Documents went out of the home
// during the run, where the run's files are not the user's to reach.
void consegnaAllUtente(CasaUtente& casa) {
    const auto& fd = casa.casaFd;
    if (!fd) return;
    const auto& u = casa.utente;
    const auto dentro = [&](const std::optional<std::string>& p) {
        return p ? piattaforma::relativoSotto(casa.ambiente.casa, *p) : std::nullopt;
    };
    if (!casa.cestinoDiPrima) piattaforma::consegna(fd.fd(), ".Trash", u.uid, u.gid, false);
    bool fuori = false;
    for (const auto& p : {casa.esito.copia, casa.esito.registro, casa.esito.record})
        fuori = fuori || (p && !dentro(p));
    if (fuori)
        casa.esito.daFareAMano.push_back(
            "La copia di sicurezza, il registro o il record di " + u.nome +
            " non sono nella sua casa (Documents e' stata spostata durante la disinstallazione).");
    if (casa.esito.copia && dentro(casa.esito.copia))
        if (const auto altrui = nonDellUtente(*casa.esito.copia, u.uid))
            casa.esito.daFareAMano.push_back(
                "Copia di sicurezza di " + u.nome + ": " + std::to_string(altrui) +
                (altrui == 1 ? " voce non e' stata data a " : " voci non sono state date a ") +
                u.nome + " perche' nella casa non erano sue (restano del loro proprietario): " +
                *casa.esito.copia + ".");
}

// The entry `nome` of the held Documents, held, when it is a log as the uninstall writes it:
// a file of root's, one name, not writable by others, that begins as every such log does. The
// user may have put any other file of root's under a log's name.
std::optional<piattaforma::Descrittore> registroDiRoot(int documenti, const std::string& nome) {
    auto fd = piattaforma::apriSotto(documenti, nome, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat dati {};
    if (!fd || fstat(fd->fd(), &dati) != 0 || !S_ISREG(dati.st_mode) || dati.st_uid != 0 ||
        dati.st_nlink != 1 || (dati.st_mode & (S_IWGRP | S_IWOTH)))
        return std::nullopt;
    const std::string inizio = "Disinstallazione di Tavelo — ";
    std::string letto(inizio.size(), '\0');
    if (pread(fd->fd(), letto.data(), letto.size(), 0) != static_cast<ssize_t>(letto.size()) ||
        letto != inizio)
        return std::nullopt;
    return std::move(*fd);
}

// What an earlier run of root's, stopped before it could hand them over, left in the home's
// Documents: each record of this home that reads as one of this program's and is still root's
// (a file of root's the user renamed to a record's name does not read as one; a record the
// user could write proves nothing), the log it pairs with when it reads as a log, and its
// safety copy's own folder (what is inside a copy keeps its source's owner). No file is given
// for its name alone: the user can put any file of root's that lies in the home under such a
// name. A copy cut short, named in no record, stays root's.
void consegnaAvanzi(const CasaUtente& casa) {
    if (!casa.casaFd) return;
    const auto documenti =
        piattaforma::apriSotto(casa.casaFd.fd(), "Documents", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!documenti) return;
    const auto& u = casa.utente;
    const auto inDocumenti =
        [&](const std::optional<std::string>& p) -> std::optional<std::string> {
        if (!p) return std::nullopt;
        const fs::path percorso(*p);
        if (percorso.parent_path() != casa.ambiente.documenti()) return std::nullopt;
        return percorso.filename().string();
    };
    for (const auto& nome : piattaforma::nomiOppureNessuno(documenti->fd())) {
        struct stat dati {};
        if (!nome.starts_with("Disinstallazione Tavelo ") || !nome.ends_with(".json")) continue;
        // Only a record of root's was written by a run of root's: one the user wrote (or
        // could write) may name any file of root's that lies in the home.
        if (fstatat(documenti->fd(), nome.c_str(), &dati, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(dati.st_mode) || dati.st_uid != 0 || (dati.st_mode & (S_IWGRP | S_IWOTH)))
            continue;
        const auto record =
            uninstall::leggiRecordSotto(casa.casaFd.fd(), fs::path("Documents") / nome);
        if (!record || record->casa != casa.ambiente.casa.string()) continue;
        piattaforma::consegna(documenti->fd(), nome, u.uid, u.gid, false);
        if (const auto registro = inDocumenti(record->registro))
            if (const auto tenuto = registroDiRoot(documenti->fd(), *registro))
                piattaforma::consegnaTenuta(tenuto->fd(), u.uid, u.gid);
        if (record->copia)
            if (const auto copia = inDocumenti(record->copia->cartella))
                piattaforma::consegna(documenti->fd(), *copia, u.uid, u.gid, false);
    }
}

nlohmann::json jsonCasa(const CasaUtente& casa) {
    nlohmann::json j{{"utente", casa.utente.nome},
                     {"uid", casa.utente.uid},
                     {"casa", casa.utente.casa.string()},
                     {"consenso", casa.consenso},
                     {"esito", casa.esito}};
    if (casa.lasciata) j["lasciata"] = *casa.lasciata;
    return j;
}

// The plain-text log of root's run, in the machine's Library/Logs folder `percorso`: reached from
// "/" with no link followed, every folder on the way root's alone, so that nobody else can lead
// root to write somewhere else. Each line is shown as text by the writer, names from the users file
// included, so that none reorders a line.
piattaforma::Risultato<fs::path> scriviRegistroAmministratore(
    const fs::path& percorso, const std::vector<CasaUtente>& case_) {
    const auto cartella = piattaforma::apriCartellaDiRoot(percorso);
    if (!cartella) return cartella.errore();
    std::vector<std::string> righe{"Disinstallazione di Tavelo da amministratore — " +
                                   support::dataPerNomi()};
    for (const auto& c : case_) {
        righe.emplace_back();
        righe.push_back("Utente " + c.utente.nome + " (" + std::to_string(c.utente.uid) + "), " +
                        c.utente.casa.string() + (c.consenso ? "" : " — senza consenso"));
        if (c.lasciata) righe.push_back("Lasciata: " + *c.lasciata);
        for (const auto& [titolo, voci] :
             {std::pair{"Tolti:", &c.esito.tolti}, std::pair{"Non tolti:", &c.esito.nonTolti},
              std::pair{"Da fare a mano:", &c.esito.daFareAMano}}) {
            if (voci->empty()) continue;
            righe.emplace_back(titolo);
            for (const auto& r : *voci) righe.push_back("  • " + r);
        }
        if (c.esito.registro) righe.push_back("Registro: " + *c.esito.registro);
    }
    righe.emplace_back();  // the file ends with a line feed, as it did
    const auto nome = uninstall::scriviRegistroIn(
        cartella->fd(), "Disinstallazione Tavelo " + support::dataPerNomi(), ".log", righe);
    if (!nome) return nome.errore();
    return percorso / *nome;
}

}  // namespace

int modalitaDisinstalla(const std::vector<std::string>& argomenti) {
    const base::Ambiente& corrente = ambienteCorrente();
    const auto opzioni = leggiOpzioni(argomenti);
    if (!opzioni || casaDiProvaSenzaRadice(corrente)) return codiceUso;

    std::string avviso;
    const auto macchina = leggiImpostazione(corrente, std::nullopt, avviso);
    if (!avviso.empty()) errore(avviso);
    if (macchina.stato == records::LetturaImpostazione::Stato::errata) {
        errore("Impostazione gestita errata, nulla e' stato cambiato: " + macchina.motivo);
        return codiceConfigurazione;
    }
    int codice = 0;
    auto utenti = caseDelComando(argomenti, corrente, codice);
    if (!utenti) return codice;
    if (macchina.valori.utenti) {  // the setting narrows the homes, never widens them
        const auto tutti = piattaforma::utentiDelSistema(corrente.radice);
        const auto scelta =
            scegliUtenti(*macchina.valori.utenti, tutti, piattaforma::uidConsole(corrente.radice));
        if (scelta.sconosciuto) {
            errore(
                "Impostazione gestita errata, nulla e' stato cambiato: Utenti nomina un "
                "utente sconosciuto (" +
                *scelta.sconosciuto + ")");
            return codiceConfigurazione;
        }
        utenti = comuni(*utenti, scelta.utenti);
    }

    const auto console = piattaforma::uidConsole(corrente.radice);
    std::vector<CasaUtente> case_;
    for (const auto& u : *utenti) {
        CasaUtente casa{u, ambientePer(u, corrente, console)};
        std::string avvisoUtente;
        const auto suo = leggiImpostazione(corrente, u.nome, avvisoUtente);
        if (!avvisoUtente.empty()) errore(avvisoUtente);
        if (suo.stato == records::LetturaImpostazione::Stato::errata) {
            errore("Impostazione gestita errata, nulla e' stato cambiato: " + suo.motivo);
            return codiceConfigurazione;
        }
        casa.impostazione = records::unisci(macchina.valori, suo.valori);
        casa.consenso = consensoPer(casa, argomenti);
        case_.push_back(std::move(casa));
    }
    if (!case_.empty() &&
        std::none_of(case_.begin(), case_.end(), [](const CasaUtente& c) { return c.consenso; })) {
        errore(
            "Nessun consenso alla disinstallazione: nulla e' stato cambiato. Serve "
            "l'impostazione gestita Consenti, --consenso-amministratore (da root) o "
            "--conferma (nella propria casa).");
        return codiceSenzaPermesso;
    }

    // Every home is checked before any is changed: a run that cannot start leaves all as is.
    for (std::size_t i = 0; i < case_.size(); ++i) {
        if (i > 0) rilascia(case_[i - 1]);
        auto& casa = case_[i];
        if (!casa.consenso) {
            casa.lasciata = "nessun consenso per questa casa";
            continue;
        }
        if ((casa.lasciata = apriLaCasa(casa))) continue;
        // Two names of one home (an alias in the users file): it is done once.
        casa.identita = piattaforma::fileDi(casa.casaFd.fd());
        casa.doppia = std::any_of(case_.begin(), case_.begin() + static_cast<long>(i),
                                  [&](const CasaUtente& prima) {
                                      return prima.identita && prima.identita == casa.identita;
                                  });
        if (casa.doppia) continue;
        casa.esclusiva = uninstall::prendiEsclusiva(casa.ambiente.casa);
        if (casa.esclusiva->stato == uninstall::Esclusiva::Stato::occupata) {
            errore(uninstall::avvisoOccupata(casa.ambiente.casa));
            return codiceRiprova;
        }
        if (casa.esclusiva->stato != uninstall::Esclusiva::Stato::presa) {
            casa.lasciata =
                "la casa non si apre: " + uninstall::motivoDiSistema(casa.esclusiva->errore);
            continue;
        }
        if (!piattaforma::stessoFile(casa.esclusiva->casa.fd(), casa.casaFd.fd())) {
            casa.lasciata = "la casa e' cambiata mentre la controllavo";
            casa.esclusiva.reset();
            continue;
        }
        if (const auto chiusi = contenitoriIlleggibili(casa); !chiusi.empty()) {
            std::string elenco;
            for (const auto& id : chiusi) elenco += (elenco.empty() ? "" : ", ") + id;
            casa.lasciata = "contenitori non leggibili (" + elenco + ")";
            casa.esito.daFareAMano.push_back(
                "Nella casa di " + casa.utente.nome + " nulla e' stato toccato: i contenitori " +
                elenco +
                " non si leggono. Concedi a Disinstalla Tavelo l'Accesso completo al disco "
                "(Impostazioni di Sistema › Privacy e sicurezza › Accesso completo al disco, o "
                "un profilo PPPC con SystemPolicyAllFiles) e ripeti; le voci del Portachiavi "
                "restano.");
            continue;
        }
        casa.controllo = std::make_shared<inspection::Controllo>(casa.ambiente,
                                                                 inspection::LeggiPortachiavi::no);
        casa.rapporto = casa.controllo->esegui([&](const std::string& fase, std::optional<double>) {
            errore(casa.utente.nome + ": " + fase);
        });
        if (!casa.rapporto.taveloAncoraAperta.empty() && !opzioni->chiudiClient) {
            errore("Tavelo e' aperta nella sessione di " + casa.utente.nome +
                   ": nulla e' stato cambiato. Riprova piu' tardi o usa --client-aperto chiudi.");
            return codiceRiprova;
        }
    }
    if (!case_.empty()) rilascia(case_.back());
    if (opzioni->scadenza && Orologio::now() >= *opzioni->scadenza) {
        errore("Limite di tempo raggiunto prima di cominciare: nulla e' stato cambiato.");
        return codiceRiprova;
    }

    std::erase_if(case_, [](const CasaUtente& c) { return c.doppia; });

    const piattaforma::FermataDaSegnali segnali;
    const auto fermati = [&] {
        return segnali.chiesta() || (opzioni->scadenza && Orologio::now() >= *opzioni->scadenza);
    };
    for (auto& casa : case_) {
        if (casa.lasciata) continue;
        if (fermati()) {
            casa.lasciata =
                "interrotta prima di cominciare in questa casa: nulla e' stato cambiato";
            continue;
        }
        if ((casa.lasciata = riprendi(casa))) {
            rilascia(casa);
            continue;
        }
        consegnaAvanzi(casa);
        auto scelte = sceltePer(casa, *opzioni);
        if (scelte.elementi.empty()) {  // nothing to do: no log, no record
            rilascia(casa);
            continue;
        }
        // A client asked to quit that is still running would write while its data are
        // copied and moved: that home is left as it is.
        if (!casa.rapporto.taveloAncoraAperta.empty() &&
            !uninstall::chiudiApp(piattaforma::appInEsecuzione(casa.ambiente.proprietario))
                 .empty()) {
            casa.lasciata = "Tavelo non si e' chiusa nella sessione di " + casa.utente.nome +
                            ": in questa casa nulla e' stato cambiato";
            errore(casa.utente.nome + ": " + *casa.lasciata);
            rilascia(casa);
            continue;
        }
        errore(casa.utente.nome + ": comincio la disinstallazione");
        struct stat cestino {};
        casa.cestinoDiPrima =
            fstatat(casa.casaFd.fd(), ".Trash", &cestino, AT_SYMLINK_NOFOLLOW) == 0;
        uninstall::Disinstallazione disinstallazione(
            casa.ambiente, casa.rapporto,
            {casa.controllo->vociPortachiavi, casa.controllo->identita}, std::move(scelte));
        disinstallazione.sottoEsclusiva(std::move(*casa.esclusiva));
        casa.esclusiva.reset();
        auto esito = disinstallazione.esegui(
            [&](const std::string& fase, std::optional<double>) {
                errore(casa.utente.nome + ": " + fase);
            },
            fermati);
        esito.nonTolti.insert(esito.nonTolti.begin(), casa.esito.nonTolti.begin(),
                              casa.esito.nonTolti.end());
        esito.daFareAMano.insert(esito.daFareAMano.end(), casa.esito.daFareAMano.begin(),
                                 casa.esito.daFareAMano.end());
        casa.esito = std::move(esito);
        casa.fatta = true;
        consegnaAllUtente(casa);
        if (!casa.rapporto.vociPortachiavi.empty() || casa.rapporto.elementi.size() > 0)
            daFareComeUtente(casa);
        rilascia(casa);
    }
    const bool interrotta = fermati();

    nlohmann::json elenco = nlohmann::json::array();
    bool qualcosaResta = false;
    for (const auto& c : case_) {
        elenco.push_back(jsonCasa(c));
        qualcosaResta = qualcosaResta || c.lasciata || !c.esito.nonTolti.empty();
    }
    nlohmann::json documento{{"versione", 1}, {"case", elenco}};
    if (piattaforma::eAmministratore()) {
        const fs::path cartella =
            corrente.radice.value_or("/") / "Library" / "Logs" / "Disinstalla Tavelo";
        if (const auto registro = scriviRegistroAmministratore(cartella, case_))
            documento["registro"] = registro->string();
        else  // said, never silent: the JSON then has no log
            scrivi(STDERR_FILENO, "Registro di root non scritto in " +
                                      support::testoVisibile(cartella.string()) + ": " +
                                      support::descrizioneErrore(registro.errore().numero) + " (" +
                                      registro.errore().chiamata + ").\n");
    }
    scrivi(STDOUT_FILENO, records::testoRigaDiComando(documento) + "\n");
    if (segnali.chiesta()) return 128 + segnali.segnale();
    return interrotta || qualcosaResta ? 1 : 0;
}

int modalitaRipristinoCase(const std::vector<std::string>& argomenti) {
    const base::Ambiente& corrente = ambienteCorrente();
    int codice = 0;
    const auto utenti = caseDelComando(argomenti, corrente, codice);
    if (!utenti) return codice;
    const auto console = piattaforma::uidConsole(corrente.radice);
    nlohmann::json elenco = nlohmann::json::array();
    bool tutto = true;
    bool unRecord = false;
    for (const auto& u : *utenti) {
        nlohmann::json voce{{"utente", u.nome}, {"uid", u.uid}, {"casa", u.casa.string()}};
        std::error_code e;
        const auto documenti = u.casa / "Documents";
        auto aperta = piattaforma::apriCasa(u.casa, u.uid);
        const bool vera =
            aperta.fd && fs::symlink_status(documenti, e).type() == fs::file_type::directory;
        const auto record = vera ? uninstall::recordPiuRecente(documenti) : std::nullopt;
        if (!record) {
            voce["lasciata"] =
                aperta.fd ? std::string("nessun record di disinstallazione") : aperta.motivo;
            elenco.push_back(voce);
            continue;
        }
        unRecord = true;
        const auto ambiente = ambientePer(u, corrente, console);
        const auto esito = uninstall::ripristina(ambiente, *record);
        tutto = tutto && uninstall::tuttoRipristinato(esito);
        voce["esito"] = esito;
        elenco.push_back(voce);
        if (esito.registro)
            if (const auto r = piattaforma::relativoSotto(u.casa, *esito.registro))
                piattaforma::consegna(aperta.fd.fd(), *r, u.uid, u.gid, false);
    }
    scrivi(STDOUT_FILENO,
           records::testoRigaDiComando(nlohmann::json{{"versione", 1}, {"case", elenco}}) + "\n");
    if (!unRecord) return 66;
    return tutto ? 0 : 1;
}

}  // namespace app
