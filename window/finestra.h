#pragma once
// The window mode's controller: the page's requests, the messages to the page, and the three
// long operations (check, uninstall, restore) with the state they share.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ambiente.h"
#include "inspection/controllo.h"
#include "records/avanzamento.h"
#include "records/esito.h"
#include "records/rapporto.h"
#include "records/ripristino.h"
#include "support/strumenti.h"
#include "window/vista.h"

namespace window {

class Finestra {
  public:
    /// A controller for the current environment.
    explicit Finestra(Vista& vista);
    /// A controller for a given environment and tools (tests).
    Finestra(Vista& vista, app::Ambiente ambiente, support::Strumenti strumenti = {});

    /// Dispatches one message posted by the page. Anything that is not an object with a
    /// known "azione" (exact case) and the members that action needs is ignored. Main thread.
    void ricevi(const nlohmann::json& corpo);
    /// The same for a message given as JSON text; text that does not parse is ignored.
    void riceviTesto(std::string_view testo);

    /// Whether the window may close now; while work runs it shows why not and says false,
    /// while the confirmation is open it says false alone. Main thread.
    bool puoChiudere();

    /// Sends one message to the page: {"stato", "dati" (when given), "prova"}. Any thread.
    void invia(const std::string& stato, const std::optional<nlohmann::json>& dati = {});
    /// The progress callback that sends each step as a message with state `stato`.
    records::Avanzamento avanzamento(std::string stato);

    /// Starts a check unless work is running. Main thread.
    void avviaControllo();
    /// Guards against loss, asks for confirmation, then starts the uninstall on the report,
    /// check and choices the alert described. Every refusal is silent, except choices that
    /// are not in the report, which get `avvisoSceltaSconosciuta`. Messages that arrive while
    /// an alert is open start nothing. Main thread.
    void confermaEDisinstalla(const nlohmann::json& scelte);
    /// On the outcome page of an uninstall whose record is beside its log: reads the record,
    /// refuses when another run holds the home, asks for confirmation with what will come
    /// back and what cannot, then restores from that record with progress messages and shows
    /// the outcome as the page state "ripristinato". Anywhere else it does nothing; a record
    /// that is gone, unreadable or changed while the alert was open gets an alert and
    /// nothing starts. Messages that arrive while an alert is open start nothing. Main thread.
    void confermaERipristina();

    /// True while a check, an uninstall or a restore runs, and while a confirmation is open.
    bool lavoro() const { return lavoro_ != Lavoro::nessuno; }
    const std::optional<records::Rapporto>& rapporto() const { return rapporto_; }

  private:
    /// What holds the window. The confirmation reserves the work before its alert opens:
    /// the alert runs a nested loop in which the page's messages still arrive.
    enum class Lavoro { nessuno, conferma, controllo, disinstallazione, ripristino };

    Vista& vista_;
    app::Ambiente ambiente_;
    support::Strumenti strumenti_;
    std::optional<records::Rapporto> rapporto_;
    std::shared_ptr<inspection::Controllo> controllo_;
    /// The id the page knows for each item of `rapporto_`, in the same order.
    std::vector<std::string> idPagina_;
    /// The record of the uninstall whose outcome the page shows; none on any other page.
    std::optional<std::filesystem::path> recordEsito_;
    Lavoro lavoro_ = Lavoro::nessuno;
    bool uscitaChiesta_ = false;
};

/// The id the page gets for each item of the report, in order: the item's own id when it is
/// valid UTF-8 (so that it comes back unchanged), otherwise "elemento:" and the item's index;
/// the result never holds the same id twice.
std::vector<std::string> idPerLaPagina(const records::Rapporto& rapporto);

/// The report's own ids for the ids the page sent back: each page id is looked up in
/// `idPagina` (built by `idPerLaPagina` for that report). Absent when any page id matches
/// no item, so that nothing the user did not tick is ever chosen.
std::optional<std::vector<std::string>> idDelRapporto(const std::vector<std::string>& dallaPagina,
                                                      const std::vector<std::string>& idPagina,
                                                      const records::Rapporto& rapporto);

/// The fraction as the shortest text that reads back as the same double, with at least one
/// digit after the point for whole values ("1.0", "0.5", "0.05").
std::string testoFrazione(double frazione);

/// The confirmation alert for an uninstall of `elementi` items, with or without the copy,
/// with `perse` unsent changes (the paragraph about them only when above zero).
Avviso avvisoConferma(std::size_t elementi, bool copia, std::int64_t perse);

/// The alert shown instead of the confirmation when the page chose items that are not in the
/// report of the last check: nothing starts.
Avviso avvisoSceltaSconosciuta();

/// The alert shown instead of the confirmation when another uninstallation holds the home
/// `casa`: nothing starts.
Avviso avvisoOccupata(const std::filesystem::path& casa);

/// The restore record the run whose outcome is `esito` wrote beside its log; none when it
/// wrote none.
std::optional<std::filesystem::path> recordDellEsito(const records::Esito& esito);

/// Whether a restore from `record` has anything to bring back: an item in the Trash or a
/// preference whose content was exported.
bool daRipristinare(const records::RecordRipristino& record);

/// The confirmation alert for a restore from `record`: how many items and preferences come
/// back, and each thing removed that cannot (keychain items, profiles, the server).
Avviso avvisoRipristino(const records::RecordRipristino& record);

/// The alert shown instead of the confirmation when the record of the outcome cannot be read
/// (gone, not a regular file, malformed), or changed while the confirmation was open.
Avviso avvisoRecordIllegibile(const std::filesystem::path& file);

}  // namespace window
