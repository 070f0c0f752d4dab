#include "platform/finestra/finestra_gtk.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bundle.h"
#include "platform/finestra/cornice.h"
#include "window/indirizzi.h"
#include "window/riquadro.h"

namespace piattaforma {
namespace fs = std::filesystem;
namespace {

// The program's own policy, on top of the page's: nothing but the page's folder, no
// connections, no frames.
constexpr const char* politicaContenuti =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'none'; frame-src 'none'; child-src 'none'; "
    "object-src 'none'; base-uri 'none'; form-action 'none'";

// The world of the program's own script. The message handler exists only there, and the
// only script that runs there is `copionePonte`, injected into the page's top frame alone:
// the engine itself keeps every other frame and every page script away from the handler.
constexpr const char* mondoPonte = "disinstalla-tavelo";

// Passes on what the page's own top frame dispatches on its window. The listener hangs on
// the window, which lives as long as the page; the handler is looked up at every message.
// Another frame cannot dispatch on this window: it is of another origin (file pages are).
constexpr const char* copionePonte =
    "window.addEventListener('tavelo', function (evento) {"
    "  if (typeof evento.detail === 'string')"
    "    window.webkit.messageHandlers.tavelo.postMessage(evento.detail);"
    "});";

/// The work areas of the display's monitors, the primary one first.
std::vector<window::Riquadro> schermi(GdkDisplay* schermo) {
    std::vector<window::Riquadro> aree;
    if (!schermo) return aree;
    GdkMonitor* primario = gdk_display_get_primary_monitor(schermo);
    auto aggiungi = [&aree](GdkMonitor* monitor) {
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        if (area.width > 0 && area.height > 0)
            aree.push_back({area.x, area.y, area.width, area.height});
    };
    if (primario) aggiungi(primario);
    for (int i = 0; i < gdk_display_get_n_monitors(schermo); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(schermo, i);
        if (monitor && monitor != primario) aggiungi(monitor);
    }
    return aree;
}

Schermata& di(gpointer dati) {
    return *static_cast<Schermata*>(dati);
}

gboolean chiusura(GtkWidget*, GdkEvent*, gpointer dati) {
    return di(dati).finestra.puoChiudere() ? FALSE : TRUE;
}

gboolean cornice(GtkWidget* widget, GdkEvent*, gpointer dati) {
    Schermata& schermata = di(dati);
    Cornice c;
    gtk_window_get_position(GTK_WINDOW(widget), &c.x, &c.y);
    gtk_window_get_size(GTK_WINDOW(widget), &c.larghezza, &c.altezza);
    schermata.cornice = c;
    return FALSE;
}

void messaggio(WebKitUserContentManager*, WebKitJavascriptResult* risultato, gpointer dati) {
    Schermata& schermata = di(dati);
    // Only the page itself, in the view's own top frame, may ask the program to act.
    const char* indirizzo = webkit_web_view_get_uri(schermata.browser);
    if (!schermata.pagina || !indirizzo || !window::eLaPagina(indirizzo, *schermata.pagina)) return;
    JSCValue* valore = webkit_javascript_result_get_js_value(risultato);
    if (!jsc_value_is_string(valore)) return;
    gchar* testo = jsc_value_to_string(valore);
    if (!testo) return;
    const std::string corpo = testo;
    g_free(testo);
    schermata.finestra.riceviTesto(corpo);
}

gboolean decisione(WebKitWebView*, WebKitPolicyDecision* decisione, WebKitPolicyDecisionType tipo,
                   gpointer dati) {
    Schermata& schermata = di(dati);
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigazione = WEBKIT_NAVIGATION_POLICY_DECISION(decisione);
    WebKitNavigationAction* azione =
        webkit_navigation_policy_decision_get_navigation_action(navigazione);
    const char* indirizzo =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(azione));
    const fs::path cartella = schermata.pagina ? schermata.pagina->parent_path() : fs::path();
    if (indirizzo && schermata.pagina && tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        window::dentroCartella(indirizzo, cartella)) {
        webkit_policy_decision_use(decisione);
        return TRUE;
    }
    // Everything else stays out of the view; a link the user follows to the web opens in
    // the browser.
    if (indirizzo && window::daAprireFuori(indirizzo) &&
        webkit_navigation_action_is_user_gesture(azione))
        schermata.vista.apriIndirizzo(indirizzo);
    webkit_policy_decision_ignore(decisione);
    return TRUE;
}

void voce(GtkWidget* menu, GtkAccelGroup* tasti, const char* titolo, guint tasto,
          void (*azione)(GtkMenuItem*, gpointer), Schermata& schermata) {
    GtkWidget* v = gtk_menu_item_new_with_label(titolo);
    gtk_widget_add_accelerator(v, "activate", tasti, tasto, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    g_signal_connect(v, "activate", G_CALLBACK(azione), &schermata);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), v);
}

GtkWidget* sottomenu(GtkWidget* barra, const char* titolo) {
    GtkWidget* voceBarra = gtk_menu_item_new_with_label(titolo);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(voceBarra), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(barra), voceBarra);
    return menu;
}

GtkWidget* menuPrincipale(GtkAccelGroup* tasti, Schermata& schermata) {
    GtkWidget* barra = gtk_menu_bar_new();
    GtkWidget* applicazione = sottomenu(barra, "Disinstalla Tavelo");
    voce(
        applicazione, tasti, "Esci da Disinstalla Tavelo", GDK_KEY_q,
        [](GtkMenuItem*, gpointer dati) { di(dati).vista.esci(); }, schermata);
    GtkWidget* modifica = sottomenu(barra, "Modifica");
    voce(
        modifica, tasti, "Copia", GDK_KEY_c,
        [](GtkMenuItem*, gpointer dati) {
            webkit_web_view_execute_editing_command(di(dati).browser, WEBKIT_EDITING_COMMAND_COPY);
        },
        schermata);
    voce(
        modifica, tasti, "Seleziona tutto", GDK_KEY_a,
        [](GtkMenuItem*, gpointer dati) {
            webkit_web_view_execute_editing_command(di(dati).browser,
                                                    WEBKIT_EDITING_COMMAND_SELECT_ALL);
        },
        schermata);
    return barra;
}

WebKitWebView* nuovoBrowser(Schermata& schermata) {
    WebKitUserContentManager* contenuti = webkit_user_content_manager_new();
    g_signal_connect(contenuti, "script-message-received::tavelo", G_CALLBACK(messaggio),
                     &schermata);
    webkit_user_content_manager_register_script_message_handler_in_world(contenuti, "tavelo",
                                                                         mondoPonte);
    // The bridge goes into the page and nothing else, even when the view reaches another
    // file of the page's folder.
    gchar* uri =
        schermata.pagina ? g_filename_to_uri(schermata.pagina->c_str(), nullptr, nullptr) : nullptr;
    if (uri) {
        const gchar* soloLaPagina[] = {uri, nullptr};
        WebKitUserScript* ponte = webkit_user_script_new_for_world(
            copionePonte, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, mondoPonte, soloLaPagina, nullptr);
        webkit_user_content_manager_add_script(contenuti, ponte);
        webkit_user_script_unref(ponte);
    }
    g_free(uri);

    // Nothing of the page is kept on disk.
    WebKitWebContext* contesto = webkit_web_context_new_ephemeral();
    auto* browser = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contesto, "user-content-manager",
                     contenuti, "default-content-security-policy", politicaContenuti, nullptr));
    g_object_unref(contesto);
    g_object_unref(contenuti);

    WebKitSettings* impostazioni = webkit_web_view_get_settings(browser);
    webkit_settings_set_allow_file_access_from_file_urls(impostazioni, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(impostazioni, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(impostazioni, FALSE);
    webkit_settings_set_enable_developer_extras(impostazioni, FALSE);
    const GdkRGBA trasparente = {0, 0, 0, 0};
    webkit_web_view_set_background_color(browser, &trasparente);
    g_signal_connect(browser, "decide-policy", G_CALLBACK(decisione), &schermata);
    return browser;
}

}  // namespace

std::unique_ptr<Schermata> costruisciFinestra(VistaGtk& vista, window::Finestra& finestra) {
    auto costruita = std::make_unique<Schermata>(Schermata{vista, finestra});
    Schermata* schermata = costruita.get();
    schermata->pagina = risorsa("disinstalla", "html");
    schermata->browser = nuovoBrowser(*schermata);

    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    schermata->finestraGtk = w;
    gtk_window_set_title(GTK_WINDOW(w), "Disinstalla Tavelo");
    GdkGeometry minimo = {};
    minimo.min_width = 560;
    minimo.min_height = 520;
    gtk_window_set_geometry_hints(GTK_WINDOW(w), nullptr, &minimo, GDK_HINT_MIN_SIZE);
    gtk_window_set_default_size(GTK_WINDOW(w), 760, 700);
    gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_CENTER);
    if (const auto salvata = leggiCornice(fileCornice())) {
        // A frame saved on a monitor that is gone comes back where it can be seen.
        const auto r = window::riquadroInVista(
            {salvata->x, salvata->y, salvata->larghezza, salvata->altezza},
            schermi(gtk_widget_get_display(w)), {0, 0, minimo.min_width, minimo.min_height});
        gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_NONE);
        gtk_window_set_default_size(GTK_WINDOW(w), r.larghezza, r.altezza);
        gtk_window_move(GTK_WINDOW(w), r.x, r.y);
        schermata->cornice = Cornice{r.x, r.y, r.larghezza, r.altezza};
    }

    GtkAccelGroup* tasti = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(w), tasti);
    GtkWidget* colonna = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(colonna), menuPrincipale(tasti, *schermata), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(colonna), GTK_WIDGET(schermata->browser), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(w), colonna);

    g_signal_connect(w, "delete-event", G_CALLBACK(chiusura), schermata);
    g_signal_connect(w, "configure-event", G_CALLBACK(cornice), schermata);
    g_signal_connect(w, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    vista.imposta(GTK_WINDOW(w), schermata->browser);

    if (schermata->pagina) {
        gchar* uri = g_filename_to_uri(schermata->pagina->c_str(), nullptr, nullptr);
        if (uri) webkit_web_view_load_uri(schermata->browser, uri);
        g_free(uri);
    }
    gtk_widget_show_all(w);
    gtk_window_present(GTK_WINDOW(w));
    gtk_widget_grab_focus(GTK_WIDGET(schermata->browser));
    return costruita;
}

void salvaCornice(const Schermata& schermata) {
    if (schermata.cornice) scriviCornice(fileCornice(), *schermata.cornice);
}

}  // namespace piattaforma
