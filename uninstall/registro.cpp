#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <regex>
#include <tuple>

#include "platform/cartella.h"
#include "platform/descrittore.h"
#include "platform/scrittura.h"
#include "platform/sistema.h"
#include "platform/voce.h"
#include "support/errori.h"
#include "support/formati.h"
#include "support/utf8.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/passi.h"
#include "uninstall/ripristino.h"

namespace uninstall {
namespace fs = std::filesystem;

namespace {

// A name taken in a folder, or the errno that kept every name from being taken.
struct Scritto {
    std::optional<std::string> nome;
    int errore = 0;
};

// A new hidden file of the held folder holding the whole text, on disk.
Scritto fileTemporaneo(int cartella, const std::string& testo) {
    for (int prova = 0; prova < 100; ++prova) {
        const std::string nome =
            "." + std::string(prefissoTemporaneoRegistro) + "-" + suffissoCasuale();
        const int fd = openat(cartella, nome.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return {std::nullopt, errno};
        const bool scritto =
            piattaforma::scriviTutto(fd, testo) && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
        const int errore = errno;
        if (close(fd) == 0 && scritto) return {nome, 0};
        std::ignore = unlinkat(cartella, nome.c_str(), 0);  // ours and incomplete
        return {std::nullopt, scritto ? EIO : errore};
    }
    return {std::nullopt, EEXIST};
}

// The text written under the first free name `nome` + `estensione`, `nome` + " 2" + …, in
// the held folder, never replacing an entry; with `adatto`, only under a name (without
// `estensione`) that it accepts.
Scritto scriviNuovoIn(int cartella, const std::string& nome, const std::string& estensione,
                      const std::string& testo,
                      const std::function<bool(const std::string&)>& adatto = {}) {
    const auto temporaneo = fileTemporaneo(cartella, testo);
    if (!temporaneo.nome) return temporaneo;
    std::error_code errore;
    for (int numero = 1; numero < 10000; ++numero) {
        if (adatto && !adatto(conNumero(nome, numero))) continue;
        const std::string file = conNumero(nome, numero) + estensione;
        errore = piattaforma::rinominaSenzaSostituire(cartella, *temporaneo.nome, file);
        if (!errore) return {file, 0};
        if (errore != std::errc::file_exists) break;
    }
    std::ignore = unlinkat(cartella, temporaneo.nome->c_str(), 0);  // ours; no name was taken
    return {std::nullopt, errore.value()};
}

// The Documents folder held open, made when missing. In the test mode it must be a folder of
// the test home itself, never a link and never another mount; otherwise it is where the
// user's Documents leads. `casaTenuta` is the home already held, or -1. Empty on failure,
// with the errno in `errore`.
piattaforma::Descrittore apriDocumenti(const base::Ambiente& ambiente, int casaTenuta,
                                       int& errore) {
    piattaforma::Descrittore documenti;
    if (ambiente.prova == base::Casa::reale) {
        std::error_code ignorato;
        fs::create_directories(ambiente.documenti(), ignorato);  // the open below tells
        documenti = piattaforma::apri(ambiente.documenti(), O_RDONLY | O_DIRECTORY);
        errore = errno;
        return documenti;
    }
    piattaforma::Descrittore aperta;
    if (casaTenuta < 0) {
        aperta = piattaforma::apri(ambiente.casa, O_RDONLY | O_DIRECTORY);
        errore = errno;
        if (!aperta) return {};
        casaTenuta = aperta.fd();
    }
    const std::string nome = ambiente.documenti().filename();
    if (mkdirat(casaTenuta, nome.c_str(), 0755) != 0 && errno != EEXIST) {
        errore = errno;
        return {};
    }
    documenti = piattaforma::apriSotto(casaTenuta, nome, O_RDONLY | O_DIRECTORY);
    errore = errno;
    return documenti;
}

// Why the log could not be written in `ambiente`, for the person reading the outcome.
std::string motivo(int errore, const base::Ambiente& ambiente) {
    if (ambiente.prova == base::Casa::prova && errore == ELOOP)
        return "in prova Documents deve essere una cartella della casa di prova, non un "
               "collegamento";
    if (ambiente.prova == base::Casa::prova && errore == EXDEV)
        return "Documents porta fuori dalla casa di prova";
    if (errore == ENOTDIR) return "Documents non è una cartella";
    return motivoDiSistema(errore);
}

}  // namespace

void togliTemporaneiLasciati(int documenti) {
    static const std::regex registro("\\." + std::string(prefissoTemporaneoRegistro) +
                                     "-[0-9A-F]{6}");
    static const std::regex record("\\." + std::string(prefissoTemporaneoRecord) + "-[0-9a-f]{16}");
    for (const auto& nome : piattaforma::nomiOppureNessuno(documenti)) {
        // Each kind as this program makes it: its own file, one link, the mode it is made
        // with. A file of the user's that happens to bear such a name is not one.
        const mode_t modo = std::regex_match(nome, registro) ? 0644
                            : std::regex_match(nome, record) ? 0600
                                                             : 0;
        struct stat dati {};
        if (modo != 0 && fstatat(documenti, nome.c_str(), &dati, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(dati.st_mode) && dati.st_uid == geteuid() && dati.st_nlink == 1 &&
            (dati.st_mode & 07777) == modo)
            std::ignore = unlinkat(documenti, nome.c_str(), 0);  // a leftover of ours
    }
}

std::string motivoDiSistema(int errore) {
    switch (errore) {
        case ENOSPC:
        case EDQUOT:
            return "non c'è più spazio sul disco";
        case EACCES:
        case EPERM:
            return "permesso negato";
        case EROFS:
            return "il disco è di sola lettura";
        case ENOENT:
            return "la cartella non esiste";
        case ELOOP:
            return "troppi collegamenti nel percorso";
        default:
            return "errore di sistema " + std::to_string(errore) + " (" +
                   support::descrizioneErrore(errore) + ")";
    }
}

std::optional<fs::path> scriviNuovo(const fs::path& cartella, const std::string& nome,
                                    const std::string& estensione, const std::string& testo) {
    const auto aperta = piattaforma::apri(cartella, O_RDONLY | O_DIRECTORY);
    if (!aperta) return std::nullopt;
    const auto scritto = scriviNuovoIn(aperta.fd(), nome, estensione, testo);
    if (!scritto.nome) return std::nullopt;
    return cartella / *scritto.nome;
}

std::optional<std::string> scriviRegistroIn(int cartella, const std::string& nome,
                                            const std::string& estensione,
                                            const std::vector<std::string>& righe, int& errore) {
    std::string testo;
    for (std::size_t i = 0; i < righe.size(); ++i)
        testo += (i == 0 ? "" : "\n") + support::testoVisibile(righe[i]);
    const auto scritto = scriviNuovoIn(cartella, nome, estensione, testo);
    errore = scritto.errore;
    return scritto.nome;
}

void Disinstallazione::scriviIntestazione() {
    record_.casa = ambiente_.casa.lexically_normal().string();
    record_.prova = ambiente_.prova == base::Casa::prova;
    record_.data = support::dataPerNomi();
    registra("Disinstallazione di Tavelo — " + record_.data);
    registra("Mac: " + piattaforma::nomeComputer().value_or("") + " — utente " +
             piattaforma::nomeUtente());
    if (ambiente_.prova == base::Casa::prova)
        registra("MODALITA' DI PROVA su " + ambiente_.casa.string());
    if (esclusiva_->stato == Esclusiva::Stato::mancante)
        registra("Nessun blocco contro un'altra disinstallazione contemporanea: " +
                 motivoDiSistema(esclusiva_->errore));
    if (const auto perse = rapporto_.modificheNonInviate(); perse > 0)
        registra("Modifiche non inviate al server: " + std::to_string(perse) +
                 " — perdita confermata: " + (scelte_.accettaPerdita ? "true" : "false"));
}

void Disinstallazione::scriviRegistro() {
    // The outcome keeps the names as they are (its JSON writer repairs invalid UTF-8); only
    // the log's copy of its lines takes the visible form, so that no name starts a line.
    registra("");
    const std::pair<const char*, const std::vector<std::string>*> sezioni[] = {
        {"Tolti:", &esito_.tolti},
        {"Non tolti:", &esito_.nonTolti},
        {"Da fare a mano:", &esito_.daFareAMano}};
    for (const auto& [titolo, righe] : sezioni) {
        registra(titolo);
        for (const auto& riga : *righe) registra("  • " + riga);
    }

    std::string testo;
    for (std::size_t i = 0; i < registro_.size(); ++i) testo += (i == 0 ? "" : "\n") + registro_[i];
    const int casa = esclusiva_ && esclusiva_->casa ? esclusiva_->casa.fd() : -1;
    Scritto scritto;
    if (!documenti_) {
        documenti_ = apriDocumenti(ambiente_, casa, scritto.errore);
        if (documenti_ && esclusiva_->stato == Esclusiva::Stato::presa)
            togliTemporaneiLasciati(documenti_.fd());
    }
    const std::string nome = "Disinstallazione Tavelo " + support::dataPerNomi();
    // The log takes only a name whose record is free or is this run's own, so that no log
    // is ever paired with another run's record.
    const auto adatto = [&](const std::string& base) {
        return base == nomeRecord_ ||
               piattaforma::occupato(documenti_.fd(), base + ".json") == false;
    };
    if (documenti_) scritto = scriviNuovoIn(documenti_.fd(), nome, ".txt", testo, adatto);
    if (scritto.nome) {
        esito_.registro = (ambiente_.documenti() / *scritto.nome).string();
        record_.registro = esito_.registro;
        const std::string base = fs::path(*scritto.nome).replace_extension().string();
        // The record follows the log's name, never replacing; it was written under the date
        // of the run's first change, which may be an earlier minute.
        if (nomeRecord_ && *nomeRecord_ != base &&
            !piattaforma::rinominaSenzaSostituire(documenti_.fd(), *nomeRecord_ + ".json",
                                                  base + ".json"))
            nomeRecord_ = base;
        salvaRecord();
        return;
    }
    salvaRecord();
    esito_.nonTolti.push_back("Il registro della disinstallazione non è stato scritto in " +
                              ambiente_.documenti().string() + ": " +
                              motivo(scritto.errore, ambiente_) + ".");
}

int Disinstallazione::salvaRecord() {
    if (record_.cestino.empty() && record_.intenti.empty() && !record_.copia &&
        record_.preferenze.empty() && record_.nonRipristinabili.empty())
        return 0;
    if (!documenti_) {
        int errore = 0;
        const int casa = esclusiva_ && esclusiva_->casa ? esclusiva_->casa.fd() : -1;
        documenti_ = apriDocumenti(ambiente_, casa, errore);
        if (!documenti_) return errore ? errore : EIO;  // the log's own writing says why too
        if (esclusiva_->stato == Esclusiva::Stato::presa) togliTemporaneiLasciati(documenti_.fd());
    }
    if (nomeRecord_) {
        // Only the events since the last writing are appended; a failed one is tried again.
        const auto errore = fileRecord_.aggiorna(record_);
        esito_.record = (ambiente_.documenti() / (*nomeRecord_ + ".json")).string();
        return errore.value();
    }
    // A new name whose log is free too, so that the log can take the same one later.
    const std::string nome = "Disinstallazione Tavelo " + record_.data;
    for (int numero = 1; numero < 10000; ++numero) {
        const std::string base = conNumero(nome, numero);
        if (piattaforma::occupato(documenti_.fd(), base + ".txt") != false) continue;
        const auto errore = fileRecord_.crea(record_, documenti_.fd(), base + ".json");
        if (errore == std::errc::file_exists) continue;
        if (errore) return errore.value();
        nomeRecord_ = base;
        esito_.record = (ambiente_.documenti() / (base + ".json")).string();
        return 0;
    }
    return EEXIST;
}

void Disinstallazione::recordNonScritto(int errore) {
    recordMancante_ = true;
    registra(
        "Record per il ripristino non scritto: da qui in poi nulla e' stato spostato nel "
        "Cestino");
    esito_.nonTolti.push_back(
        std::string(esito_.record ? "Il record per il ripristino non è stato aggiornato in "
                                  : "Il record per il ripristino non è stato scritto in ") +
        ambiente_.documenti().string() + ": " + motivo(errore, ambiente_) +
        ". Da qui in poi nulla è stato spostato nel Cestino: quello che non è tra i tolti è "
        "rimasto al suo posto.");
}

}  // namespace uninstall
