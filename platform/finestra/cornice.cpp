/*
 * Keeps the window's frame as four integers in one group of a GKeyFile, written and read under the
 * same key names. Reading is all or nothing: a missing file, a missing or non-integer key, or a
 * size of zero or less gives no frame at all.
 */
#include "platform/finestra/cornice.h"

#include <glib.h>

#include <tuple>

namespace piattaforma {
namespace {

constexpr const char* gruppo = "DisinstallaTavelo";

}  // namespace

std::filesystem::path fileCornice() {
    return std::filesystem::path(g_get_user_config_dir()) / "disinstalla-tavelo" / "finestra.ini";
}

std::optional<Cornice> leggiCornice(const std::filesystem::path& file) {
    GKeyFile* chiavi = g_key_file_new();
    std::optional<Cornice> cornice;
    if (g_key_file_load_from_file(chiavi, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
        GError* errore = nullptr;
        Cornice letta;
        int* campi[] = {&letta.x, &letta.y, &letta.larghezza, &letta.altezza};
        const char* nomi[] = {"x", "y", "larghezza", "altezza"};
        // Stopping at the first failed key also keeps an errore already set from being passed to
        // GLib again.
        for (int i = 0; i < 4 && !errore; ++i)
            *campi[i] = g_key_file_get_integer(chiavi, gruppo, nomi[i], &errore);
        // x and y may be negative, as on a monitor left of the primary one.
        if (!errore && letta.larghezza > 0 && letta.altezza > 0) cornice = letta;
        if (errore) g_error_free(errore);
    }
    g_key_file_free(chiavi);
    return cornice;
}

void scriviCornice(const std::filesystem::path& file, const Cornice& cornice) {
    std::error_code errore;
    // The error_code overload keeps a failure from throwing; the save is tried anyway.
    std::filesystem::create_directories(file.parent_path(), errore);
    GKeyFile* chiavi = g_key_file_new();
    g_key_file_set_integer(chiavi, gruppo, "x", cornice.x);
    g_key_file_set_integer(chiavi, gruppo, "y", cornice.y);
    g_key_file_set_integer(chiavi, gruppo, "larghezza", cornice.larghezza);
    g_key_file_set_integer(chiavi, gruppo, "altezza", cornice.altezza);
    std::ignore =
        g_key_file_save_to_file(chiavi, file.c_str(), nullptr);  // a lost frame is harmless
    g_key_file_free(chiavi);
}

}  // namespace piattaforma
