#include "tests/comune/info_plist.h"

#include <plist/plist.h>

#include <cstdlib>

#include "tests/comune/cartella.h"

namespace prova {

std::string infoPlist(const ValoriPlist& valori, Formato formato) {
    plist_t radice = plist_new_dict();
    for (const auto& [chiave, valore] : valori) {
        if (const auto* testo = std::get_if<std::string>(&valore))
            plist_dict_set_item(radice, chiave.c_str(), plist_new_string(testo->c_str()));
        else
            plist_dict_set_item(
                radice, chiave.c_str(),
                plist_new_uint(static_cast<uint64_t>(std::get<std::int64_t>(valore))));
    }
    char* byte = nullptr;
    uint32_t lunghezza = 0;
    if (formato == Formato::xml)
        plist_to_xml(radice, &byte, &lunghezza);
    else
        plist_to_bin(radice, &byte, &lunghezza);
    std::string testo(byte, lunghezza);
    free(byte);
    plist_free(radice);
    return testo;
}

void scriviInfoPlist(const std::filesystem::path& bundle, const ValoriPlist& valori,
                     Formato formato) {
    scriviFile(bundle / "Contents" / "Info.plist", infoPlist(valori, formato));
}

}  // namespace prova
