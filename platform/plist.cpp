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
    std::uint64_t lunghezza = 0;
    const char* valore = plist_get_string_ptr(nodo, &lunghezza);
    if (!valore) return std::nullopt;
    return std::string(valore, lunghezza);
}

// libplist aborts the process when it hands out a key or text holding a zero byte (a binary
// list may have one, and so may raw XML). Such a list is read again from its own XML form with
// every zero byte written as U+FFFD, so that no text it holds has one; other lists as they are.
Plist senzaZeri(Plist radice) {
    char* xml = nullptr;
    uint32_t lunghezza = 0;
    plist_to_xml(radice.get(), &xml, &lunghezza);
    if (!xml) return nullptr;
    std::string testo(xml, lunghezza);
    plist_to_xml_free(xml);
    if (testo.find('\0') == std::string::npos) return radice;
    std::string pulito;
    pulito.reserve(testo.size() + 16);
    for (char c : testo) {
        if (c == '\0')
            pulito += "\xEF\xBF\xBD";
        else
            pulito += c;
    }
    plist_t grezzo = nullptr;
    plist_from_xml(pulito.data(), static_cast<uint32_t>(pulito.size()), &grezzo);
    return Plist(grezzo);
}

}  // namespace

std::optional<std::map<std::string, std::string>> testiPlist(std::string_view byte) {
    if (byte.empty() || byte.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t grezzo = nullptr;
    plist_from_memory(byte.data(), static_cast<uint32_t>(byte.size()), &grezzo);
    Plist radice(grezzo);
    if (!radice || plist_get_node_type(radice.get()) != PLIST_DICT) return std::nullopt;
    radice = senzaZeri(std::move(radice));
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
