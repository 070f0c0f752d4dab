// Info.plist bytes through the reader in memory and through an app bundle on disk: never a
// crash, and the bundle search says what the reader says.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "fuzz/comune.h"
#include "inspection/bundle_app.h"
#include "platform/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t quanti) {
    const std::string_view byte(reinterpret_cast<const char*>(dati), quanti);
    const auto testi = piattaforma::testiPlist(byte);

    const auto bundle = fuzz::cartellaDiLavoro() / "Prova.app";
    std::error_code errore;
    std::filesystem::create_directories(bundle / "Contents", errore);
    {
        std::ofstream file(bundle / "Contents" / "Info.plist", std::ios::binary | std::ios::trunc);
        file.write(byte.data(), static_cast<std::streamsize>(byte.size()));
    }
    const auto id = inspection::bundleId(bundle);
    const std::string versione = inspection::versione(bundle);

    std::optional<std::string> atteso;
    if (testi) {
        const auto trovato = testi->find("CFBundleIdentifier");
        if (trovato != testi->end()) atteso = trovato->second;
    }
    fuzz::verifica(id == atteso, "bundleId non dice ciò che dice il lettore");
    if (!testi) fuzz::verifica(versione.empty(), "versione di un Info.plist illeggibile");
    return 0;
}
