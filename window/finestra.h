#pragma once
// The window mode's controller: the page's requests, the messages to the page, and the two
// long operations (check and uninstall) with the state they share.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/ambiente.h"
#include "inspection/controllo.h"
#include "records/avanzamento.h"
#include "records/rapporto.h"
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

    /// Whether the window may close now; while work runs it shows why not and says false.
    /// Main thread.
    bool puoChiudere();

    /// Sends one message to the page: {"stato", "dati" (when given), "prova"}. Any thread.
    void invia(const std::string& stato, const std::optional<nlohmann::json>& dati = {});
    /// The progress callback that sends each step as a message with state `stato`.
    records::Avanzamento avanzamento(std::string stato);

    /// Starts a check unless work is running. Main thread.
    void avviaControllo();
    /// Guards against loss, asks for confirmation, then starts the uninstall. Every refusal
    /// is silent. Main thread.
    void confermaEDisinstalla(const nlohmann::json& scelte);

    bool lavoro() const { return lavoro_; }
    const std::optional<records::Rapporto>& rapporto() const { return rapporto_; }

  private:
    Vista& vista_;
    app::Ambiente ambiente_;
    support::Strumenti strumenti_;
    std::optional<records::Rapporto> rapporto_;
    std::shared_ptr<inspection::Controllo> controllo_;
    bool lavoro_ = false;
};

/// The fraction as the shortest text that reads back as the same double, with at least one
/// digit after the point for whole values ("1.0", "0.5", "0.05").
std::string testoFrazione(double frazione);

/// The confirmation alert for an uninstall of `elementi` items, with or without the copy,
/// with `perse` unsent changes (the paragraph about them only when above zero).
Avviso avvisoConferma(std::size_t elementi, bool copia, std::int64_t perse);

}  // namespace window
