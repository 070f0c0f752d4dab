#pragma once
// What the window needs from the system it runs on. The desktop module implements it with
// the real window and web view; tests implement it with a recorder.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace window {

/// A modal alert: its texts and its buttons, the first of them the default one.
struct Avviso {
    enum class Stile { normale, critico };
    Stile stile = Stile::normale;
    std::string messaggio;
    std::string informativo;
    /// The button titles in order; empty: the system's single default button.
    std::vector<std::string> pulsanti;
    /// The first button acts destructively (shown as such where the system can).
    bool primoDistruttivo = false;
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

}  // namespace window
