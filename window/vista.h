#pragma once
// Where the window's portable side meets the system it runs on, both ways: `Vista` is what
// the window asks of the system (the desktop module implements it with the real window and
// web view, tests with a recorder); `Controllore` is what the system side tells the window
// and asks of it (the page's messages, the view's navigations, the close button), so that
// the rules about them are decided here and the system side only asks and acts.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace window {

/// A modal alert: its texts and its buttons, the first of them the default one.
struct Avviso {
    enum class Stile { normale, critico };
    /// How the first button acts: destructively is shown as such where the system can.
    enum class Primo { normale, distruttivo };
    Stile stile = Stile::normale;
    std::string messaggio;
    std::string informativo;
    /// The button titles in order; empty: the system's single default button.
    std::vector<std::string> pulsanti;
    Primo primo = Primo::normale;
};

class Vista {
  public:
    virtual ~Vista() = default;

    /// Runs script text in the page; its result and errors are ignored. Main thread.
    virtual void eseguiNellaPagina(const std::string& script) = 0;
    /// Queues a task on the main context; tasks run one at a time in the order queued.
    /// Any thread.
    virtual void sulPrincipale(std::function<void()> compito) = 0;
    /// Runs a task on a background thread. Main thread.
    virtual void inSottofondo(std::function<void()> compito) = 0;
    /// Shows the alert modally and returns the index of the button chosen (0 for the first
    /// or the single default one), -1 when it was dismissed otherwise. Main thread.
    virtual int chiedi(const Avviso& avviso) = 0;
    /// Replaces the clipboard's content by exactly this plain text.
    virtual void copiaTesto(const std::string& testo) = 0;
    /// Starts the application of a bundle, detached; the result is not observed.
    virtual void apriApplicazione(const std::filesystem::path& bundle) = 0;
    /// Opens a location with the system's handler for it; the result is not observed.
    virtual void apriIndirizzo(const std::string& indirizzo) = 0;
    /// Shows a file or folder selected in the file viewer; the result is not observed.
    virtual void mostraNelFileViewer(const std::filesystem::path& percorso) = 0;
    /// Ends the program at once, whatever is running.
    virtual void esci() = 0;
};

/// Who posted a message to the program, as the web view tells it.
struct Mittente {
    /// The view's own top frame, or a frame inside the page.
    enum class Quadro { principale, interno };
    /// The script world that posted: the program's own (its bridge script) or the page's.
    enum class Mondo { programma, pagina };
    /// The location of the document that posted.
    std::string indirizzo;
    Quadro quadro = Quadro::interno;
    Mondo mondo = Mondo::pagina;
};

/// A load the web view is about to make, in its top frame or in a frame of the page.
struct Navigazione {
    /// A document in the view, or a new window the page asks for.
    enum class Tipo { documento, nuovaFinestra };
    /// Whether the user's own click or key started it.
    enum class Gesto { utente, nessuno };
    std::string indirizzo;
    Tipo tipo = Tipo::documento;
    Gesto gesto = Gesto::nessuno;
};

/// What the view does with a navigation.
enum class Decisione { carica, rifiuta };

/// The page the view shows and what the view sets up for it before it loads.
struct Pagina {
    /// The page's file; none: nothing is loaded and the window stays empty.
    std::optional<std::filesystem::path> file;
    /// The program's own script, run in the program's script world of the page's top frame
    /// at document start, and only in the page itself (not in any other document): it alone
    /// can post to the message handler "tavelo", which exists only in that world.
    std::string ponte;
    /// The content policy the view enforces on top of the page's own.
    std::string politica;
};

class Controllore {
  public:
    virtual ~Controllore() = default;

    /// The page to show. Main thread.
    virtual const Pagina& pagina() const = 0;
    /// One message posted to the handler "tavelo" as JSON text. It is obeyed only when it
    /// comes from the page itself in the view's top frame, through the program's own script
    /// world; anything else is ignored. Main thread.
    virtual void dallaPagina(const Mittente& mittente, std::string_view testo) = 0;
    /// Whether the view loads a navigation: only files of the page's folder, in the view or
    /// a frame of it. A link to the web or a mail address that the user follows is handed
    /// to the system's handler instead; everything else is refused. Main thread.
    virtual Decisione naviga(const Navigazione& navigazione) = 0;
    /// Whether the window may close now; while work runs it shows why not and says false.
    /// Main thread.
    virtual bool puoChiudere() = 0;
};

}  // namespace window
