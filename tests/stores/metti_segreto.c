/* Test helper that handles the private Secret Service directly, beside the program's code:
 *   metti-segreto metti SCHEMA|- ETICHETTA NOME=VALORE...   stores standard input as the secret
 *   metti-segreto conta NOME=VALORE...                      prints how many items match
 *   metti-segreto blocca                                     locks the default collection
 * SCHEMA "-" stores the item without a schema name. */
#include <libsecret/secret.h>
#include <stdio.h>
#include <string.h>

static GHashTable* attributi(int argc, char** argv) {
    GHashTable* tabella = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    for (int i = 0; i < argc; ++i) {
        const char* uguale = strchr(argv[i], '=');
        if (!uguale) continue;
        g_hash_table_insert(tabella, g_strndup(argv[i], (gsize)(uguale - argv[i])),
                            g_strdup(uguale + 1));
    }
    return tabella;
}

static int esci(GError* errore) {
    if (!errore) return 0;
    fprintf(stderr, "%s\n", errore->message);
    g_error_free(errore);
    return 1;
}

static int metti(SecretService* servizio, int argc, char** argv) {
    if (argc < 2) return 2;
    GString* segreto = g_string_new(NULL);
    char blocco[4096];
    size_t n;
    while ((n = fread(blocco, 1, sizeof blocco, stdin)) > 0)
        g_string_append_len(segreto, blocco, (gssize)n);
    SecretValue* valore =
        secret_value_new(segreto->str, (gssize)segreto->len, "application/octet-stream");
    SecretSchema schema = {argv[0],
                           SECRET_SCHEMA_DONT_MATCH_NAME,
                           {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                            {NULL, 0}}};
    GHashTable* tabella = attributi(argc - 2, argv + 2);
    GError* errore = NULL;
    /* A new item every time: storing through the service would replace every item whose
     * attributes include the new one's. */
    SecretCollection* raccolta = secret_collection_for_alias_sync(
        servizio, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, NULL, &errore);
    if (raccolta) {
        SecretItem* voce =
            secret_item_create_sync(raccolta, strcmp(argv[0], "-") == 0 ? NULL : &schema, tabella,
                                    argv[1], valore, SECRET_ITEM_CREATE_NONE, NULL, &errore);
        if (voce) g_object_unref(voce);
        g_object_unref(raccolta);
    }
    g_hash_table_unref(tabella);
    secret_value_unref(valore);
    g_string_free(segreto, TRUE);
    return esci(errore);
}

static int conta(SecretService* servizio, int argc, char** argv) {
    GHashTable* tabella = attributi(argc, argv);
    GError* errore = NULL;
    GList* voci =
        secret_service_search_sync(servizio, NULL, tabella, SECRET_SEARCH_ALL, NULL, &errore);
    printf("%u\n", g_list_length(voci));
    for (GList* v = voci; v; v = v->next) {
        gchar* etichetta = secret_item_get_label(v->data);
        fprintf(stderr, "%s\n", etichetta);
        g_free(etichetta);
    }
    g_list_free_full(voci, g_object_unref);
    g_hash_table_unref(tabella);
    return esci(errore);
}

static int blocca(SecretService* servizio) {
    GError* errore = NULL;
    SecretCollection* raccolta = secret_collection_for_alias_sync(
        servizio, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, NULL, &errore);
    if (!raccolta) return esci(errore);
    GList* elenco = g_list_append(NULL, raccolta);
    secret_service_lock_sync(servizio, elenco, NULL, NULL, &errore);
    g_list_free_full(elenco, g_object_unref);
    return esci(errore);
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    GError* errore = NULL;
    SecretService* servizio = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, NULL, &errore);
    if (!servizio) return esci(errore);
    int esito = 2;
    if (strcmp(argv[1], "metti") == 0)
        esito = metti(servizio, argc - 2, argv + 2);
    else if (strcmp(argv[1], "conta") == 0)
        esito = conta(servizio, argc - 2, argv + 2);
    else if (strcmp(argv[1], "blocca") == 0)
        esito = blocca(servizio);
    g_object_unref(servizio);
    return esito;
}
