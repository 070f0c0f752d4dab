#include "tests/window/casa_finestra.h"

#include <gtest/gtest.h>

#include "tests/comune/processo.h"

namespace prova {
namespace fs = std::filesystem;

CasaFinestra::CasaFinestra() : casa_(cartella_ / "casa") {
    scriviFile(app() / "Contents/Info.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>com.kelvart.tavelo</string>"
               "<key>CFBundleName</key><string>Tavelo</string>"
               "<key>CFBundleExecutable</key><string>Tavelo</string>"
               "<key>CFBundleShortVersionString</key><string>2.4.1</string>"
               "</dict></plist>\n");
    scriviScript(app() / "Contents/MacOS/Tavelo", "exec sleep 3600\n");
    scriviFile(casa_ / "Library/Containers/com.kelvart.tavelo/Data/Library/impostazioni.plist",
               "dati");
    fs::create_directories(casa_ / "Documents");
}

fs::path CasaFinestra::documenti() const {
    return casa_ / "Library/Containers/com.kelvart.tavelo/Data/Documents";
}

void CasaFinestra::codaSemplice(const std::string& nome, int modifiche) const {
    fs::create_directories(documenti());
    std::string sql = "CREATE TABLE local_operazioni (id INTEGER PRIMARY KEY);";
    for (int i = 0; i < modifiche; ++i) sql += "INSERT INTO local_operazioni DEFAULT VALUES;";
    const auto fatto = esegui("/usr/bin/sqlite3", {(documenti() / nome).string(), sql});
    ASSERT_EQ(fatto.codice, 0) << fatto.errori;
}

void CasaFinestra::codaIllegibile(const std::string& nome) const {
    scriviFile(documenti() / nome, std::string(4096, 'x'));
}

fs::path CasaFinestra::codaCifrata(const std::string& nome, const std::string& chiave,
                                   int modifiche) const {
    fs::create_directories(documenti());
    std::string sql =
        "PRAGMA key = '" + chiave + "'; CREATE TABLE local_operazioni (id INTEGER PRIMARY KEY);";
    for (int i = 0; i < modifiche; ++i) sql += "INSERT INTO local_operazioni DEFAULT VALUES;";
    const auto fatto = esegui("/usr/bin/sqlcipher", {(documenti() / nome).string(), sql});
    EXPECT_EQ(fatto.codice, 0) << fatto.errori;
    const fs::path libreria = app() / "Contents/Frameworks/sqlcipher.framework/sqlcipher";
    fs::create_directories(libreria.parent_path());
    fs::copy_file("/usr/lib/x86_64-linux-gnu/libsqlcipher.so.0", libreria,
                  fs::copy_options::overwrite_existing);
    const fs::path chiavi = cartella_ / "chiavi.json";
    scriviFile(chiavi, "{\"" + fs::path(nome).stem().string() + "\": \"" + chiave + "\"}");
    return chiavi;
}

}  // namespace prova
