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

using piattaforma::Errore;
using piattaforma::Risultato;

// A new hidden file of the held folder holding the whole text, on disk: its name.
Risultato<std::string> fileTemporaneo(int cartella, const std::string& testo,
                                      const std::optional<piattaforma::Proprietario>& suo) {
    for (int prova = 0; prova < 100; ++prova) {
        const std::string nome =
            "." + std::string(prefissoTemporaneoRegistro) + "-" + suffissoCasuale();
        const auto scritto =
            piattaforma::scriviFileNuovo(cartella, nome, testo, 0644, piattaforma::Comparsa::subito,
                                         piattaforma::Dopo::chiudi, suo);
        if (scritto) return nome;
        if (scritto.errore().numero != EEXIST) return scritto.errore();
    }
    return Errore{"openat", EEXIST};
}

// The text written under the first free name `nome` + `estensione`, `nome` + " 2" + …, in
// the held folder, never replacing an entry; with `adatto`, only under a name (without
// `estensione`) that it accepts. The name taken.
Risultato<std::string> scriviNuovoIn(int cartella, const std::string& nome,
                                     const std::string& estensione, const std::string& testo,
                                     const std::optional<piattaforma::Proprietario>& suo,
                                     const std::function<bool(const std::string&)>& adatto = {}) {
    const auto temporaneo = fileTemporaneo(cartella, testo, suo);
    if (!temporaneo) return temporaneo;
    std::error_code errore;
    for (int numero = 1; numero < 10000; ++numero) {
        if (adatto && !adatto(conNumero(nome, numero))) continue;
        const std::string file = conNumero(nome, numero) + estensione;
        errore = piattaforma::rinominaSenzaSostituire(cartella, *temporaneo, file);
        if (!errore) {
            // The new name on disk too, where the folder allows.
            std::ignore = piattaforma::sincronizzaCartella(cartella);
            return file;
        }
        if (errore != std::errc::file_exists) break;
    }
    // Ours; no name was taken.
    std::ignore = piattaforma::togliFileNellaCartella(cartella, *temporaneo);
    return Errore{"renameat2", errore.value()};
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
        if (modo != 0 && piattaforma::fileComeScritto(documenti, nome, modo))
            std::ignore = piattaforma::togliFileNellaCartella(documenti, nome);  // ours, left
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

Risultato<std::string> scriviRegistroIn(int cartella, const std::string& nome,
                                        const std::string& estensione,
                                        const std::vector<std::string>& righe,
                                        const std::optional<piattaforma::Proprietario>& suo) {
    std::string testo;
    for (std::size_t i = 0; i < righe.size(); ++i)
        testo += (i == 0 ? "" : "\n") + support::testoVisibile(righe[i]);
    return scriviNuovoIn(cartella, nome, estensione, testo, suo);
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
    const auto documenti = documentiPerRecord();
    const std::string nome = "Disinstallazione Tavelo " + support::dataPerNomi();
    // The log takes only a name whose record is free or is this run's own, so that no log
    // is ever paired with another run's record.
    const auto adatto = [&](const std::string& base) {
        return base == nomeRecord_ || piattaforma::occupato(*documenti, base + ".json") == false;
    };
    const auto scritto = documenti
                             ? scriviNuovoIn(*documenti, nome, ".txt", testo, perUtente(), adatto)
                             : Risultato<std::string>(documenti.errore());
    if (scritto) {
        esito_.registro = (ambiente_.documenti() / *scritto).string();
        record_.registro = esito_.registro;
        const std::string base = fs::path(*scritto).replace_extension().string();
        // The record follows the log's name, never replacing; it was written under the date
        // of the run's first change, which may be an earlier minute.
        if (nomeRecord_ && *nomeRecord_ != base &&
            !piattaforma::rinominaSenzaSostituire(*documenti, *nomeRecord_ + ".json",
                                                  base + ".json"))
            nomeRecord_ = base;
        // The record's last line names the log: when it cannot be added, the outcome says so.
        if (const int errore = salvaRecord())
            esito_.nonTolti.push_back("Il record per il ripristino non è stato aggiornato in " +
                                      ambiente_.documenti().string() + ": " +
                                      motivo(errore, ambiente_) + "; non nomina il registro.");
        return;
    }
    salvaRecord();
    esito_.nonTolti.push_back("Il registro della disinstallazione non è stato scritto in " +
                              ambiente_.documenti().string() + ": " +
                              motivo(scritto.errore().numero, ambiente_) + ".");
}

int Disinstallazione::salvaRecord() {
    if (record_.cestino.empty() && record_.intenti.empty() && !record_.copia &&
        record_.preferenze.empty() && record_.nonRipristinabili.empty())
        return 0;
    const auto documenti = documentiPerRecord();
    if (!documenti) {  // the log's own writing says why too
        const int errore = documenti.errore().numero;
        return errore ? errore : EIO;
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
        if (piattaforma::occupato(*documenti, base + ".txt") != false) continue;
        const auto errore = fileRecord_.crea(record_, *documenti, base + ".json", perUtente());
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
