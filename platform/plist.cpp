#include "platform/plist.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

namespace piattaforma {
namespace {

// An Info.plist is a few kilobytes; anything far larger is not one worth parsing.
constexpr std::uintmax_t massimoByte = 16 * 1024 * 1024;

struct Libera {
    void operator()(plist_t p) const { plist_free(p); }
};
using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, Libera>;

std::optional<std::string> testoDi(plist_t nodo) {
    if (plist_get_node_type(nodo) != PLIST_STRING) return std::nullopt;
    char* valore = nullptr;
    plist_get_string_val(nodo, &valore);
    if (!valore) return std::nullopt;
    std::string testo(valore);
    free(valore);
    return testo;
}

}  // namespace

std::optional<std::map<std::string, std::string>> testiPlist(std::string_view byte) {
    if (byte.empty() || byte.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t grezzo = nullptr;
    plist_from_memory(byte.data(), static_cast<uint32_t>(byte.size()), &grezzo);
    Plist radice(grezzo);
    if (!radice || plist_get_node_type(radice.get()) != PLIST_DICT) return std::nullopt;

    std::map<std::string, std::string> testi;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(radice.get(), &iter);
    for (;;) {
        char* chiave = nullptr;
        plist_t valore = nullptr;
        plist_dict_next_item(radice.get(), iter, &chiave, &valore);
        if (!valore) {
            if (chiave) free(chiave);
            break;
        }
        if (chiave) {
            if (auto testo = testoDi(valore)) testi.emplace(chiave, std::move(*testo));
            free(chiave);
        }
    }
    free(iter);
    return testi;
}

std::optional<std::map<std::string, std::string>> testiPlist(const std::filesystem::path& file) {
    std::error_code errore;
    const auto dimensione = std::filesystem::file_size(file, errore);
    if (errore || dimensione > massimoByte) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream flusso;
    flusso << in.rdbuf();
    const std::string contenuto = std::move(flusso).str();
    return testiPlist(std::string_view(contenuto));
}

}  // namespace piattaforma
