// The secrets module: the Secret Service through libsecret. Built as a module of its own and
// loaded on demand (see segreti_modulo.h); only the three C entry points are exported.

#include <libsecret/secret.h>

#include <type_traits>

#include "platform/segreti_modulo.h"

namespace {

// A store that answers nothing must not hold the run: every call to it gives up after this.
constexpr int limiteMillisecondi = 10000;
// A working session bus answers in a few milliseconds.
constexpr int limiteBusMillisecondi = 5000;

// Search attributes; the table borrows the texts, which outlive it.
GHashTable* attributi(const char* servizio, const char* account) {
    GHashTable* tabella = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(tabella, const_cast<char*>("service"), const_cast<char*>(servizio));
    if (account)
        g_hash_table_insert(tabella, const_cast<char*>("account"), const_cast<char*>(account));
    return tabella;
}

struct Attesa {
    GDBusConnection* bus = nullptr;
    bool finita = false;
};

gboolean svegliati(gpointer) {
    return G_SOURCE_REMOVE;
}

// The session bus, waited for at most `limiteBus`: a bus that accepts and never speaks would
// otherwise hold the run for ever. Once connected, the system's D-Bus library keeps it as
// the one session bus that libsecret then uses.
GDBusConnection* busDiSessione() {
    auto* attesa = new Attesa;  // left to a late answer when the wait ends first
    GMainContext* contesto = g_main_context_new();
    g_main_context_push_thread_default(contesto);
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* risultato, gpointer dati) {
            auto* a = static_cast<Attesa*>(dati);
            a->bus = g_bus_get_finish(risultato, nullptr);
            a->finita = true;
        },
        attesa);
    const gint64 fine = g_get_monotonic_time() + gint64{limiteBusMillisecondi} * 1000;
    for (gint64 ora = g_get_monotonic_time(); !attesa->finita && ora < fine;
         ora = g_get_monotonic_time()) {
        GSource* sveglia = g_timeout_source_new(static_cast<guint>((fine - ora) / 1000 + 1));
        g_source_set_callback(sveglia, svegliati, nullptr, nullptr);
        g_source_attach(sveglia, contesto);
        g_main_context_iteration(contesto, TRUE);
        g_source_destroy(sveglia);
        g_source_unref(sveglia);
    }
    g_main_context_pop_thread_default(contesto);
    g_main_context_unref(contesto);
    if (!attesa->finita) return nullptr;
    GDBusConnection* bus = attesa->bus;
    delete attesa;
    return bus;
}

SecretService* servizioSegreti() {
    GDBusConnection* bus = busDiSessione();
    if (!bus) return nullptr;
    GError* errore = nullptr;
    SecretService* servizio = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &errore);
    g_clear_error(&errore);
    g_object_unref(bus);  // the service holds its own reference
    if (servizio) g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(servizio), limiteMillisecondi);
    return servizio;
}

// Items of any schema: no schema means that no "xdg:schema" attribute is matched.
GList* cerca(SecretService* servizio, GHashTable* tabella, SecretSearchFlags opzioni,
             bool& risposto) {
    GError* errore = nullptr;
    GList* voci = secret_service_search_sync(servizio, nullptr, tabella, opzioni, nullptr, &errore);
    risposto = errore == nullptr;
    g_clear_error(&errore);
    return voci;
}

void libera(GList* voci) {
    g_list_free_full(voci, g_object_unref);
}

bool qualcunaBloccata(GList* voci) {
    for (GList* v = voci; v; v = v->next)
        if (secret_item_get_locked(SECRET_ITEM(v->data))) return true;
    return false;
}

// The store deletes only the matching items it can reach unlocked, and reports nothing of the
// locked ones: what it did is known only by looking again.
void cancellaRaggiungibili(SecretService* store, GHashTable* tabella) {
    GError* errore = nullptr;
    secret_service_clear_sync(store, nullptr, tabella, nullptr, &errore);
    g_clear_error(&errore);
}

// Unlocks the collections of `voci` through the store's own prompt; the answer is not known
// here, the caller looks again.
void sbloccaChiedendo(SecretService* store, GList* voci) {
    GError* errore = nullptr;
    secret_service_unlock_sync(store, voci, nullptr, nullptr, &errore);
    g_clear_error(&errore);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int disinstalla_segreti_elenca(const char* servizio,
                                                                      DisinstallaVoceSegreta voce,
                                                                      void* contesto) {
    SecretService* store = servizioSegreti();
    if (!store) return 0;
    GHashTable* tabella = attributi(servizio, nullptr);
    bool risposto = false;
    GList* voci = cerca(store, tabella, SECRET_SEARCH_ALL, risposto);
    for (GList* v = voci; v; v = v->next) {
        GHashTable* suoi = secret_item_get_attributes(SECRET_ITEM(v->data));
        voce(contesto,
             suoi ? static_cast<const char*>(g_hash_table_lookup(suoi, "account")) : nullptr);
        if (suoi) g_hash_table_unref(suoi);
    }
    libera(voci);
    g_hash_table_unref(tabella);
    g_object_unref(store);
    return risposto ? 1 : 0;
}

__attribute__((visibility("default"))) int disinstalla_segreti_leggi(const char* servizio,
                                                                     const char* account,
                                                                     DisinstallaSblocco sblocco,
                                                                     DisinstallaDatiSegreti dati,
                                                                     void* contesto) {
    SecretService* store = servizioSegreti();
    if (!store) return 0;
    GHashTable* tabella = attributi(servizio, account);
    bool risposto = false;
    const int opzioni = SECRET_SEARCH_LOAD_SECRETS |
                        (sblocco == DISINSTALLA_SBLOCCA_CHIEDENDO ? SECRET_SEARCH_UNLOCK : 0);
    GList* voci = cerca(store, tabella, static_cast<SecretSearchFlags>(opzioni), risposto);
    int letto = 0;
    if (voci) {
        if (SecretValue* valore = secret_item_get_secret(SECRET_ITEM(voci->data))) {
            gsize lunghezza = 0;
            const gchar* byte = secret_value_get(valore, &lunghezza);
            if (byte) {
                dati(contesto, byte, lunghezza);
                letto = 1;
            }
            secret_value_unref(valore);
        }
    }
    libera(voci);
    g_hash_table_unref(tabella);
    g_object_unref(store);
    return letto;
}

__attribute__((visibility("default"))) int disinstalla_segreti_cancella(
    const char* servizio, const char* account, DisinstallaSblocco sblocco) {
    SecretService* store = servizioSegreti();
    if (!store) return DISINSTALLA_RIFIUTATA;
    GHashTable* tabella = attributi(servizio, account);
    cancellaRaggiungibili(store, tabella);
    bool risposto = false;
    GList* rimaste = cerca(store, tabella, SECRET_SEARCH_ALL, risposto);
    if (rimaste && sblocco == DISINSTALLA_SBLOCCA_CHIEDENDO && qualcunaBloccata(rimaste)) {
        sbloccaChiedendo(store, rimaste);
        libera(rimaste);
        cancellaRaggiungibili(store, tabella);
        rimaste = cerca(store, tabella, SECRET_SEARCH_ALL, risposto);
    }
    int esito = DISINSTALLA_RIFIUTATA;
    if (risposto && !rimaste)
        esito = DISINSTALLA_TOLTA;
    else if (qualcunaBloccata(rimaste))
        esito = DISINSTALLA_BLOCCATA;
    libera(rimaste);
    g_hash_table_unref(tabella);
    g_object_unref(store);
    return esito;
}
}

// The loader finds these by name only: their types must be the ones it calls them with.
static_assert(std::is_same_v<decltype(&disinstalla_segreti_elenca), DisinstallaElencaSegreti>);
static_assert(std::is_same_v<decltype(&disinstalla_segreti_leggi), DisinstallaLeggiSegreto>);
static_assert(std::is_same_v<decltype(&disinstalla_segreti_cancella), DisinstallaCancellaSegreto>);
