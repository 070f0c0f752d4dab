// Info.plist bytes through the reader in memory and through an app bundle on disk: never a
// crash, and the bundle search says what the reader says. The same bytes are also put at the
// bottom of a nesting as deep as the first two bytes say, in XML and in binary form: never a
// crash, and a list deeper than the limit is never read.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "fuzz/comune.h"
#include "inspection/bundle_app.h"
#include "platform/plist.h"
#include "tests/platform/plist_profondi.h"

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

    if (quanti < 2) return 0;
    const std::size_t livelli = 1 + ((std::size_t{dati[0]} << 8 | dati[1]) % 2048);
    const std::string resto(byte.substr(2));
    std::string xml = prova::xmlProfondo(livelli);
    xml.insert(xml.find("<string>fondo"), resto);
    const bool oltre = livelli + 2 > piattaforma::profonditaMassimaPlist;
    fuzz::verifica(!(piattaforma::testiPlist(std::string_view(xml)) && oltre),
                   "letto un XML troppo profondo");
    const auto catena = static_cast<prova::Catena>(dati[0] % 3);
    const std::string binario = prova::binarioProfondo(livelli, catena, resto);
    const bool rifiutato =
        livelli + 1 > piattaforma::profonditaMassimaPlist || catena == prova::Catena::ciclo;
    fuzz::verifica(!(piattaforma::testiPlist(std::string_view(binario)) && rifiutato),
                   "letto un binario troppo profondo o circolare");
    return 0;
}
