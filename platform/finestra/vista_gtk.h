#pragma once
// The window's system side on GTK and WebKitGTK: the main-context queue, the worker threads,
// the alerts, the clipboard and the desktop's openers.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "window/vista.h"

namespace piattaforma {

class VistaGtk : public window::Vista {
  public:
    /// The window and the web view are set once they are built, before any task runs.
    void imposta(GtkWindow* finestra, WebKitWebView* browser);

    void eseguiNellaPagina(const std::string& script) override;
    void sulPrincipale(std::function<void()> compito) override;
    void inSottofondo(std::function<void()> compito) override;
    int chiedi(const window::Avviso& avviso) override;
    void copiaTesto(const std::string& testo) override;
    void apriApplicazione(const std::filesystem::path& bundle) override;
    void apriIndirizzo(const std::string& indirizzo) override;
    void mostraNelFileViewer(const std::filesystem::path& percorso) override;
    void esci() override;

    /// Whether a background task is still running.
    bool occupata() const { return inCorso_ > 0; }

  private:
    static gboolean svuotaCoda(gpointer vista);

    GtkWindow* finestra_ = nullptr;
    std::vector<GtkDialog*> aperti_;  // the alerts now open, innermost last
    WebKitWebView* browser_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> coda_;
    bool programmata_ = false;
    std::atomic<int> inCorso_ = 0;
};

}  // namespace piattaforma
