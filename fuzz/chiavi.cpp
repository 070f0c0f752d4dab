// The test key file through the unsent-changes reader of the inspection: a test home with a client
// app that carries SQLCipher and an encrypted queue database, and the fuzz bytes as the key file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "base/ambiente.h"
#include "fuzz/comune.h"
#include "inspection/controllo.h"

namespace {

namespace fs = std::filesystem;

struct Casa {
    fs::path casa = fuzz::cartellaDiLavoro() / "casa";
    fs::path app = casa / "Applications" / "Tavelo.app";
    fs::path chiavi = fuzz::cartellaDiLavoro() / "chiavi.json";

    Casa() {
        const fs::path libreria = app / "Contents/Frameworks/sqlcipher.framework";
        const fs::path documenti = casa / "Library/Containers/com.kelvart.tavelo/Data/Documents";
        std::error_code errore;
        fs::create_directories(libreria, errore);
        fs::create_directories(documenti, errore);
        std::ofstream(app / "Contents/Info.plist")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
               "<string>com.kelvart.tavelo</string></dict></plist>";
        fs::copy_file("/usr/lib/x86_64-linux-gnu/libsqlcipher.so.0", libreria / "sqlcipher",
                      fs::copy_options::overwrite_existing, errore);
        const std::string comando =
            "sqlcipher '" + (documenti / "valmoreto_local.sqlite").string() +
            "' \"PRAGMA key = 'chiave'; CREATE TABLE local_operazioni (id INTEGER "
            "PRIMARY KEY); INSERT INTO local_operazioni DEFAULT VALUES;\" >/dev/null";
        fuzz::verifica(std::system(comando.c_str()) == 0, "sqlcipher non crea il database");
        setenv("TAVELO_DISINSTALLA_CHIAVI_PROVA", chiavi.c_str(), 1);
    }
};

void niente(const std::string&, std::optional<double>) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t quanti) {
    static const Casa casa;
    {
        std::ofstream file(casa.chiavi, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(dati), static_cast<std::streamsize>(quanti));
    }
    // The whole inspection, for the reader is one of its steps; the tools are absent here.
    inspection::Controllo controllo(base::Ambiente::daVariabile(casa.casa.c_str(), casa.casa, {}),
                                    inspection::LeggiPortachiavi::no);
    const auto rapporto = controllo.esegui(niente);
    fuzz::verifica(rapporto.code.size() == 1, "la coda del database non c'è");
    for (const auto& coda : rapporto.code)
        if (coda.letto)
            fuzz::verifica(coda.codiceRecupero.has_value(), "letta con una chiave ma senza codice");
    return 0;
}
