#include "platform/finestra/vista_gtk.h"

#include <unistd.h>

#include <thread>

#include "platform/info_plist.h"

namespace piattaforma {
namespace fs = std::filesystem;
namespace {

// The theme's focus ring is a thin dotted line in the text's colour, hardly seen on a coloured
// button: a solid ring in the theme's selection colour (lighter in dark themes, darker in
// light ones) inside the button's edge, which the dialog's own edge would cut, reads in light
// and dark alike.
constexpr const char* anelloDiFuoco =
    "button:focus { outline-style: solid; outline-width: 3px; outline-offset: -5px; "
    "outline-color: mix(@theme_selected_bg_color, @theme_fg_color, 0.4); "
    "box-shadow: inset 0 0 0 2px @theme_base_color; }";

/// Gives the button the focus ring above.
void conAnelloDiFuoco(GtkWidget* pulsante) {
    GtkCssProvider* stile = gtk_css_provider_new();
    if (gtk_css_provider_load_from_data(stile, anelloDiFuoco, -1, nullptr))
        gtk_style_context_add_provider(gtk_widget_get_style_context(pulsante),
                                       GTK_STYLE_PROVIDER(stile),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(stile);
}

}  // namespace

void VistaGtk::imposta(GtkWindow* finestra, WebKitWebView* browser) {
    finestra_ = finestra;
    browser_ = browser;
}

void VistaGtk::eseguiNellaPagina(const std::string& script) {
    if (!browser_) return;
    webkit_web_view_evaluate_javascript(browser_, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void VistaGtk::sulPrincipale(std::function<void()> compito) {
    // One queue drained by one idle source keeps the order in which tasks were queued,
    // whichever thread queued them.
    std::lock_guard<std::mutex> blocco(mutex_);
    coda_.push_back(std::move(compito));
    if (programmata_) return;
    programmata_ = true;
    g_idle_add(&VistaGtk::svuotaCoda, this);
}

gboolean VistaGtk::svuotaCoda(gpointer dati) {
    auto* vista = static_cast<VistaGtk*>(dati);
    for (;;) {
        std::function<void()> compito;
        {
            std::lock_guard<std::mutex> blocco(vista->mutex_);
            if (vista->coda_.empty()) {
                vista->programmata_ = false;
                return G_SOURCE_REMOVE;
            }
            compito = std::move(vista->coda_.front());
            vista->coda_.pop_front();
        }
        compito();
    }
}

void VistaGtk::inSottofondo(std::function<void()> compito) {
    ++inCorso_;
    std::thread([this, compito = std::move(compito)] {
        compito();
        --inCorso_;
    }).detach();  // the program may end while it runs (quit at once)
}

int VistaGtk::chiedi(const window::Avviso& avviso) {
    const auto tipo =
        avviso.stile == window::Avviso::Stile::critico ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
    GtkWidget* dialogo = gtk_message_dialog_new(
        finestra_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), tipo,
        avviso.pulsanti.empty() ? GTK_BUTTONS_OK : GTK_BUTTONS_NONE, "%s",
        avviso.messaggio.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialogo), "%s",
                                             avviso.informativo.c_str());
    gtk_window_set_title(GTK_WINDOW(dialogo), avviso.messaggio.c_str());
    // GTK's order: the default action rightmost, the others to its left, each answering with
    // its index in the alert.
    for (std::size_t i = avviso.pulsanti.size(); i-- > 0;) {
        GtkWidget* pulsante = gtk_dialog_add_button(GTK_DIALOG(dialogo), avviso.pulsanti[i].c_str(),
                                                    static_cast<int>(i));
        if (i == 0 && avviso.primo == window::Avviso::Primo::distruttivo)
            gtk_style_context_add_class(gtk_widget_get_style_context(pulsante),
                                        "destructive-action");
        conAnelloDiFuoco(pulsante);
    }
    const int predefinito = avviso.pulsanti.empty() ? GTK_RESPONSE_OK : 0;
    if (avviso.pulsanti.empty())
        if (GtkWidget* ok =
                gtk_dialog_get_widget_for_response(GTK_DIALOG(dialogo), GTK_RESPONSE_OK))
            conAnelloDiFuoco(ok);
    gtk_dialog_set_default_response(GTK_DIALOG(dialogo), predefinito);
    if (GtkWidget* pulsante = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialogo), predefinito))
        gtk_widget_grab_focus(pulsante);
    // The focus is where Return acts: shown from the start, not only after a key.
    gtk_window_set_focus_visible(GTK_WINDOW(dialogo), TRUE);
    aperti_.push_back(GTK_DIALOG(dialogo));
    const int risposta = gtk_dialog_run(GTK_DIALOG(dialogo));
    aperti_.pop_back();
    gtk_widget_destroy(dialogo);
    if (avviso.pulsanti.empty()) return risposta == GTK_RESPONSE_OK ? 0 : -1;
    return risposta >= 0 ? risposta : -1;
}

void VistaGtk::copiaTesto(const std::string& testo) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), testo.data(),
                           static_cast<int>(testo.size()));
}

void VistaGtk::apriApplicazione(const fs::path& bundle) {
    std::string nome = bundle.stem().string();
    if (const auto testi = testiInfoPlist(bundle)) {
        const auto eseguibile = testi->find("CFBundleExecutable");
        if (eseguibile != testi->end() && !eseguibile->second.empty()) nome = eseguibile->second;
    }
    const std::string programma = (bundle / "Contents" / "MacOS" / nome).string();
    char* argv[] = {const_cast<char*>(programma.c_str()), nullptr};
    // A session of its own, so that the app outlives this program; GLib reaps it.
    std::ignore = g_spawn_async(
        nullptr, argv, nullptr,
        GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
        [](gpointer) { setsid(); }, nullptr, nullptr, nullptr);
}

void VistaGtk::apriIndirizzo(const std::string& indirizzo) {
    std::ignore = g_app_info_launch_default_for_uri(indirizzo.c_str(), nullptr, nullptr);
}

void VistaGtk::mostraNelFileViewer(const fs::path& percorso) {
    gchar* uri = g_filename_to_uri(percorso.c_str(), nullptr, nullptr);
    gchar* cartella = g_filename_to_uri(percorso.parent_path().c_str(), nullptr, nullptr);
    if (!uri || !cartella) {
        g_free(uri);
        g_free(cartella);
        return;
    }
    const gchar* uris[] = {uri, nullptr};
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
        std::ignore = g_app_info_launch_default_for_uri(cartella, nullptr, nullptr);
        g_free(uri);
        g_free(cartella);
        return;
    }
    // Without a file manager on the bus, the folder is opened instead.
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* sorgente, GAsyncResult* risultato, gpointer dati) {
            gchar* daAprire = static_cast<gchar*>(dati);
            GError* errore = nullptr;
            GVariant* risposta =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(sorgente), risultato, &errore);
            if (risposta) g_variant_unref(risposta);
            if (errore) {
                g_error_free(errore);
                std::ignore = g_app_info_launch_default_for_uri(daAprire, nullptr, nullptr);
            }
            g_free(daAprire);
        },
        cartella);
    g_object_unref(bus);
    g_free(uri);
}

void VistaGtk::esci() {
    // An alert's own loop would keep running: each open one is answered as dismissed.
    for (auto it = aperti_.rbegin(); it != aperti_.rend(); ++it)
        gtk_dialog_response(*it, GTK_RESPONSE_DELETE_EVENT);
    gtk_main_quit();
}

}  // namespace piattaforma
