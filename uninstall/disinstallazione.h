#pragma once
// The uninstall driver: one object per run, made from the report the user saw, what the
// check saw beyond it and the user's choices.

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ambiente.h"
#include "platform/descrittore.h"
#include "platform/identita.h"
#include "platform/risultato.h"
#include "platform/scrittura.h"
#include "records/avanzamento.h"
#include "records/esito.h"
#include "records/rapporto.h"
#include "records/ripristino.h"
#include "stores/portachiavi.h"
#include "support/strumenti.h"
#include "support/utf8.h"
#include "uninstall/esclusiva.h"
#include "uninstall/ripristino.h"

namespace uninstall {

/// Asked between steps, and by the safety copy between files: true asks the run to stop at
/// the next safe point. Called on the run's thread.
using Fermata = std::function<bool()>;

/// What the check saw beyond the report, that the run acts on; the caller takes it from its
/// check.
struct Visto {
    /// The client's keychain items, deleted when the keychain is chosen.
    std::vector<stores::VocePortachiavi> vociPortachiavi;
    /// The entry each item's path named when the check saw it, by path: the run acts on an
    /// item only while that entry is still the one at its place.
    std::map<std::string, piattaforma::IdentitaVoce> identita;
};

class Disinstallazione {
  public:
    /// A run on `ambiente`, with the tools `strumenti` (the system's by default).
    Disinstallazione(base::Ambiente ambiente, records::Rapporto rapporto, Visto visto,
                     records::Scelte scelte, support::Strumenti strumenti = {});

    /// Carries out the choices on the calling thread, step by step, and returns the outcome.
    /// Never fails: every problem becomes a line of the outcome and of the log. Called once.
    /// It first takes the home's `Esclusiva` (unless given one); when another run holds it,
    /// nothing is done and nothing written, and the outcome is that one line in `nonTolti`.
    /// Once `fermati` says so, nothing more is removed or moved: the run says in the outcome
    /// and the log that it was interrupted, and still writes the log.
    /// A run that copies, moves or deletes anything also writes the restore record: new in
    /// Documents once the first such step is done, rewritten whole after each later step and
    /// each move to the Trash (a kill leaves the last whole version), and at the end renamed,
    /// never replacing, to `fileRecordPer` of the log (the log takes only a name whose record
    /// name is free or its own). The outcome's `record` names it.
    records::Esito esegui(const records::Avanzamento& avanzamento, Fermata fermati = {});

    /// The run keeps `esclusiva`, taken by the caller before its own check of the home,
    /// instead of taking it at the start of `esegui`.
    void sottoEsclusiva(Esclusiva esclusiva) { esclusiva_ = std::move(esclusiva); }

    /// The log lines gathered so far (after `esegui`, exactly the text of the log file), each
    /// in `support::testoVisibile` form, so that no name or outside text can start a line.
    const std::vector<std::string>& registro() const { return registro_; }

    /// The text between the first `inizio` and the first `fine` after it; none when either
    /// is missing. Literal, case-sensitive.
    static std::optional<std::string> estrai(std::string_view testo, std::string_view inizio,
                                             std::string_view fine);

  private:
    // Each step lives in its own file of this folder.
    void chiudiTavelo();
    void copiaDiSicurezza(const std::vector<records::Elemento>& elementi,
                          const records::Avanzamento& avanzamento);
    void disinstallaServer(bool conDocker, const records::Avanzamento& avanzamento);
    void svuotaPreferenze(const std::vector<records::Elemento>& elementi);
    // The chosen apps, data, leftovers and server-side apps, one `nelCestino` each, with
    // their progress; stops before the next item once a stop is asked.
    void mettiNelCestino(const std::vector<records::Elemento>& scelti,
                         const records::Avanzamento& avanzamento);
    void nelCestino(const records::Elemento& elemento);
    // The client containers still on disk, in `base::bundleClient` order; when data was
    // chosen and some are left, the log and the advice say so (not after a stop).
    std::vector<std::string> controllaContenitori(const std::vector<records::Elemento>& scelti);
    // The log's first lines, and the restore record's home, test mode and date, the same
    // date as the log's first line.
    void scriviIntestazione();
    // Documents held for the steps that write there, made when missing: in test mode a
    // folder of the test home reached with no link, otherwise where the user's Documents
    // leads. Opened once, before the first step.
    void tieniDocumenti();
    // Documents for the record and the log: in test mode never another mount (the safety
    // copy may go there; a record or log would not be the home's). Else why not.
    piattaforma::Risultato<int> documentiPerRecord() const;
    void scriviRegistro();
    void ritrovaDocumenti();
    // In a run of root's for a user, that user: what the run makes in the home is theirs from
    // the start.
    std::optional<piattaforma::Proprietario> perUtente() const;
    // The restore record as it stands, beside where the log will be: made new the first
    // time the run has changed something, brought up to date after that. Nothing when the
    // run has changed nothing yet. The errno when the record is not on disk as it stands,
    // 0 when it is.
    int salvaRecord();
    // Said once, in the log and the outcome, when a move's intent could not be written: no
    // move is made after that (`recordMancante_`).
    void recordNonScritto(int errore);
    // Done by the driver itself, between the steps above.
    void togliProfili(const std::vector<records::Elemento>& profili);
    // Keeps the keychain items while any of `contenitori` is left: they open its data.
    void togliPortachiavi(const std::vector<std::string>& contenitori,
                          const records::Avanzamento& avanzamento);
    // The closing advice: the Server Manager's (not in the test mode), then the Trash's.
    void aggiungiConsigli();

    void registra(std::string_view riga) { registro_.push_back(support::testoVisibile(riga)); }
    // Whether a stop was asked; the first time it is seen, the log and outcome say so.
    bool fermata();

    base::Ambiente ambiente_;
    records::Rapporto rapporto_;
    Visto visto_;
    records::Scelte scelte_;
    support::Strumenti strumenti_;
    std::vector<std::string> registro_;
    records::Esito esito_;
    std::optional<Esclusiva> esclusiva_;
    // What a restore needs, filled by the steps as they change things.
    records::RecordRipristino record_;
    // Documents as `tieniDocumenti` held it, or why it did not open.
    piattaforma::Risultato<piattaforma::Descrittore> documenti_ = piattaforma::Errore{"", EBADF};
    bool documentiAltroMontaggio_ = false;   // Documents is a mount of its own in the home
    std::optional<std::string> nomeRecord_;  // its name in Documents, without ".json"
    FileRecord fileRecord_;                  // open on it, for the events that follow
    Fermata fermata_;
    bool interrotta_ = false;
    bool recordMancante_ = false;  // a move's intent could not be written: nothing more moves
};

}  // namespace uninstall
