/*
 * Builds the GTK window around one WebKit view and ties both to the controller. One Schermata is
 * the shared state behind the callbacks: page messages go to dallaPagina, navigation requests to
 * naviga, the close button to puoChiudere, and moves or resizes update the frame that salvaCornice
 * later writes. Order matters in costruisciFinestra: the view gets its bridge and policies first,
 * then the signals and vista.imposta follow, and only then is the page loaded, so that its first
 * message finds everything in place.
 */
#include "platform/finestra/finestra_gtk.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace piattaforma {
namespace {

// The world of the program's own script. The message handler exists only there, and the
// only script that runs there is the page's bridge, injected into the page's top frame
// alone: the engine itself keeps every other frame and every page script away from the
// handler, which is what the controller is told of each message.
constexpr const char* mondoPonte = "disinstalla-tavelo";

/// The work areas of the display's monitors, the primary one first.
std::vector<Cornice> schermi(GdkDisplay* schermo) {
    std::vector<Cornice> aree;
    // With an empty list corniceInVista gives the saved frame back unchanged.
    if (!schermo) return aree;
    GdkMonitor* primario = gdk_display_get_primary_monitor(schermo);
    auto aggiungi = [&aree](GdkMonitor* monitor) {
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        if (area.width > 0 && area.height > 0)
            aree.push_back({area.x, area.y, area.width, area.height});
    };
    // corniceInVista falls back to the front of this list, so the primary monitor goes in before
    // the loop, which then skips it.
    if (primario) aggiungi(primario);
    for (int i = 0; i < gdk_display_get_n_monitors(schermo); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(schermo, i);
        if (monitor && monitor != primario) aggiungi(monitor);
    }
    return aree;
}

// The cast is unchecked: a signal whose handler uses it must be connected with a Schermata* that
// stays valid while the main loop runs.
Schermata& di(gpointer dati) {
    return *static_cast<Schermata*>(dati);
}

// TRUE stops the close. FALSE lets GTK destroy the window, and its destroy signal then ends the
// main loop.
gboolean chiusura(GtkWidget*, GdkEvent*, gpointer dati) {
    return di(dati).controllore.puoChiudere() ? FALSE : TRUE;
}

// The frame is copied at each change because the window may already be destroyed when salvaCornice
// runs. FALSE lets GTK go on handling the event.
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
    JSCValue* valore = webkit_javascript_result_get_js_value(risultato);
    // Without this test jsc_value_to_string would turn other values into text too, an object into
    // "[object Object]" for example.
    if (!jsc_value_is_string(valore)) return;
    gchar* testo = jsc_value_to_string(valore);
    if (!testo) return;
    const std::string corpo = testo;
    g_free(testo);
    // The handler's world and the bridge's injection make it the program's world in the top
    // frame; the document is the one the view now shows.
    const char* indirizzo = webkit_web_view_get_uri(schermata.browser);
    schermata.controllore.dallaPagina(
        {indirizzo ? indirizzo : "", window::Mittente::Quadro::principale,
         window::Mittente::Mondo::programma},
        corpo);
}

gboolean decisione(WebKitWebView*, WebKitPolicyDecision* decisione, WebKitPolicyDecisionType tipo,
                   gpointer dati) {
    // A response decision is not a navigation one, so the cast below would not hold for it; FALSE
    // leaves it to WebKit.
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigazione = WEBKIT_NAVIGATION_POLICY_DECISION(decisione);
    WebKitNavigationAction* azione =
        webkit_navigation_policy_decision_get_navigation_action(navigazione);
    const char* indirizzo =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(azione));
    const window::Navigazione chiesta{indirizzo ? indirizzo : "",
                                      tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION
                                          ? window::Navigazione::Tipo::documento
                                          : window::Navigazione::Tipo::nuovaFinestra,
                                      webkit_navigation_action_is_user_gesture(azione)
                                          ? window::Navigazione::Gesto::utente
                                          : window::Navigazione::Gesto::nessuno};
    if (di(dati).controllore.naviga(chiesta) == window::Decisione::carica)
        webkit_policy_decision_use(decisione);
    else
        webkit_policy_decision_ignore(decisione);
    // TRUE tells WebKit that the decision was made here, so its default handling does not run.
    return TRUE;
}

// The signal keeps the address of schermata, so it must be the long-lived object. azione is a
// plain function pointer: a lambda passed here cannot capture and reaches the window through its
// data.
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
    // Ctrl+Q goes through vista.esci, which ends the main loop without asking puoChiudere, unlike
    // the close button.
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
    const window::Pagina& pagina = schermata.controllore.pagina();
    WebKitUserContentManager* contenuti = webkit_user_content_manager_new();
    // The detail after "::" must match the handler name registered below. Connecting first means
    // no message can arrive unheard.
    g_signal_connect(contenuti, "script-message-received::tavelo", G_CALLBACK(messaggio),
                     &schermata);
    webkit_user_content_manager_register_script_message_handler_in_world(contenuti, "tavelo",
                                                                         mondoPonte);
    // The bridge goes into the page and nothing else, even when the view reaches another
    // file of the page's folder.
    gchar* uri = pagina.file ? g_filename_to_uri(pagina.file->c_str(), nullptr, nullptr) : nullptr;
    // The URI is null when there is no page file or its path is not absolute; the view is then
    // built without a bridge.
    if (uri) {
        const gchar* soloLaPagina[] = {uri, nullptr};
        WebKitUserScript* ponte = webkit_user_script_new_for_world(
            pagina.ponte.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, mondoPonte, soloLaPagina, nullptr);
        webkit_user_content_manager_add_script(contenuti, ponte);
        webkit_user_script_unref(ponte);
    }
    g_free(uri);

    // Nothing of the page is kept on disk.
    WebKitWebContext* contesto = webkit_web_context_new_ephemeral();
    // These three properties can be set only at construction, hence g_object_new with all of them
    // at once.
    auto* browser = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", contesto, "user-content-manager", contenuti,
        "default-content-security-policy", pagina.politica.c_str(), nullptr));
    // The view holds its own references, so the ones from creation are given up.
    g_object_unref(contesto);
    g_object_unref(contenuti);

    WebKitSettings* impostazioni = webkit_web_view_get_settings(browser);
    webkit_settings_set_allow_file_access_from_file_urls(impostazioni, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(impostazioni, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(impostazioni, FALSE);
    webkit_settings_set_enable_developer_extras(impostazioni, FALSE);
    const GdkRGBA trasparente = {0, 0, 0, 0};
    webkit_web_view_set_background_color(browser, &trasparente);
    // Connected before the first load, so the page's own address also passes through naviga and
    // appears only if the answer is carica.
    g_signal_connect(browser, "decide-policy", G_CALLBACK(decisione), &schermata);
    return browser;
}

}  // namespace

std::unique_ptr<Schermata> costruisciFinestra(VistaGtk& vista, window::Controllore& controllore) {
    // On the heap, so that the address given to the signals stays the same when the unique_ptr is
    // returned.
    auto costruita = std::make_unique<Schermata>(Schermata{vista, controllore});
    Schermata* schermata = costruita.get();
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
    // Without a saved frame the centred 760 by 700 set above stands.
    if (const auto salvata = leggiCornice(fileCornice())) {
        // A frame saved on a monitor that is gone comes back where it can be seen.
        const auto r = corniceInVista(*salvata, schermi(gtk_widget_get_display(w)),
                                      {0, 0, minimo.min_width, minimo.min_height});
        // Centring is withdrawn so that it does not compete with the position given to
        // gtk_window_move.
        gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_NONE);
        gtk_window_set_default_size(GTK_WINDOW(w), r.larghezza, r.altezza);
        gtk_window_move(GTK_WINDOW(w), r.x, r.y);
        // Stored at once, so that there is a frame to save even if no configure-event comes.
        schermata->cornice = r;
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
    // Until this call eseguiNellaPagina drops its scripts, so it must come before the page is
    // loaded.
    vista.imposta(GTK_WINDOW(w), schermata->browser);

    if (const auto& pagina = controllore.pagina().file) {
        gchar* uri = g_filename_to_uri(pagina->c_str(), nullptr, nullptr);
        if (uri) webkit_web_view_load_uri(schermata->browser, uri);
        g_free(uri);
    }
    gtk_widget_show_all(w);
    gtk_window_present(GTK_WINDOW(w));
    // Keys go to the page from the start, without a click in it first.
    gtk_widget_grab_focus(GTK_WIDGET(schermata->browser));
    return costruita;
}

void salvaCornice(const Schermata& schermata) {
    // With no frame recorded, the file of an earlier run is left as it was.
    if (schermata.cornice) scriviCornice(fileCornice(), *schermata.cornice);
}

}  // namespace piattaforma
