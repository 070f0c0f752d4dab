#pragma once
// The window mode's controller: the page's requests, the messages to the page, and the three
// long operations (check, uninstall, restore) with the state they share.

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ambiente.h"
#include "records/avanzamento.h"
#include "records/rapporto.h"
#include "support/strumenti.h"
#include "window/vista.h"

namespace inspection {
class Controllo;
}
namespace uninstall {
struct Esclusiva;
}

namespace window {

class Finestra : public Controllore {
  public:
    /// A controller for `ambiente` that shows the page `pagina` (none: no page), with the
    /// outside tools `strumenti`.
    Finestra(Vista& vista, base::Ambiente ambiente,
             std::optional<std::filesystem::path> pagina = std::nullopt,
             support::Strumenti strumenti = {});

    const Pagina& pagina() const override { return pagina_; }
    void dallaPagina(const Mittente& mittente, std::string_view testo) override;
    Decisione naviga(const Navigazione& navigazione) override;
    /// While work runs it shows why not and says false; while the confirmation is open it
    /// says false alone.
    bool puoChiudere() override;

    /// Dispatches one message posted by the page. Anything that is not an object with a
    /// known "azione" (exact case) and the members that action needs is ignored. Main thread.
    void ricevi(const nlohmann::json& corpo);
    /// The same for a message given as JSON text; text that does not parse is ignored.
    void riceviTesto(std::string_view testo);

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

    /// Shows `avviso` and gives back the work reserved for a confirmation: nothing starts.
    void rifiuta(const Avviso& avviso);
    /// With the work reserved for a confirmation: takes the home's right, then asks the user
    /// with `avviso`. The right when the user chose the first button and the program is not
    /// quitting; otherwise none, the work given back (after telling why when another run
    /// holds the home).
    std::shared_ptr<uninstall::Esclusiva> confermaConEsclusiva(const Avviso& avviso);

    Vista& vista_;
    base::Ambiente ambiente_;
    Pagina pagina_;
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

/// The fraction as the shortest text that reads back as the same double, with at least one
/// digit after the point for whole values ("1.0", "0.5", "0.05").
std::string testoFrazione(double frazione);

}  // namespace window
