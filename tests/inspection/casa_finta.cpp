#include "tests/inspection/casa_finta.h"

#include <plist/plist.h>

#include <cstdlib>

#include "tests/comune/cartella.h"

namespace prova {
namespace fs = std::filesystem;

void scriviInfoPlist(const fs::path& bundle, const ValoriPlist& valori, Formato formato) {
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
    scriviFile(bundle / "Contents" / "Info.plist", std::string_view(byte, lunghezza));
    free(byte);
    plist_free(radice);
}

fs::path creaBundle(const fs::path& bundle, const std::string& id, const std::string& breve,
                    const std::string& build, Formato formato) {
    ValoriPlist valori{{"CFBundleIdentifier", id}};
    if (!breve.empty()) valori.emplace_back("CFBundleShortVersionString", breve);
    if (!build.empty()) valori.emplace_back("CFBundleVersion", build);
    scriviInfoPlist(bundle, valori, formato);
    scriviFile(bundle / "Contents" / "MacOS" / "eseguibile", std::string(10000, 'x'));
    return bundle;
}

support::Strumenti strumentiAssenti(const fs::path& cartella) {
    support::Strumenti strumenti;
    strumenti.mdfind = (cartella / "mdfind").string();
    strumenti.profiles = (cartella / "profiles").string();
    strumenti.defaults = (cartella / "defaults").string();
    strumenti.docker = {(cartella / "docker").string()};
    strumenti.dockerDesktop = (cartella / "Docker.app").string();
    return strumenti;
}

records::Rapporto controlla(inspection::Controllo& controllo) {
    return controllo.esegui([](const std::string&, std::optional<double>) {});
}

std::vector<records::Elemento> delGruppo(const records::Rapporto& rapporto,
                                         records::Gruppo gruppo) {
    std::vector<records::Elemento> trovati;
    for (const auto& e : rapporto.elementi)
        if (e.gruppo == gruppo) trovati.push_back(e);
    return trovati;
}

}  // namespace prova
