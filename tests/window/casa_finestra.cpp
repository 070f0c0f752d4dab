/*
 * Builds the test home on disk: the constructor lays down the app, a settings file in the client's
 * container and an empty Documents folder for the home. The queue methods then add databases to
 * the container's own Documents folder, a different one, and must run before the check that should
 * find them. Each inserted row stands for one unsent change.
 */
#include "tests/window/casa_finestra.h"

#include <gtest/gtest.h>

#include "tests/comune/database.h"
#include "tests/comune/info_plist.h"

namespace prova {
namespace fs = std::filesystem;

// casa_ is built from cartella_, which must therefore stay declared before it.
CasaFinestra::CasaFinestra() : casa_(cartella_ / "casa") {
    scriviInfoPlist(app(), {{"CFBundleIdentifier", "com.kelvart.tavelo"},
                            {"CFBundleName", "Tavelo"},
                            {"CFBundleExecutable", "Tavelo"},
                            {"CFBundleShortVersionString", "2.4.1"}});
    scriviScript(app() / "Contents/MacOS/Tavelo", "exec sleep 3600\n");
    scriviFile(casa_ / "Library/Containers/com.kelvart.tavelo/Data/Library/impostazioni.plist",
               "dati");
    fs::create_directories(casa_ / "Documents");
}

fs::path CasaFinestra::documenti() const {
    return casa_ / "Library/Containers/com.kelvart.tavelo/Data/Documents";
}

void CasaFinestra::codaSemplice(const std::string& nome, int modifiche) const {
    std::string sql = "CREATE TABLE local_operazioni (id INTEGER PRIMARY KEY);";
    for (int i = 0; i < modifiche; ++i) sql += "INSERT INTO local_operazioni DEFAULT VALUES;";
    sqlite(documenti() / nome, sql);
}

void CasaFinestra::codaIllegibile(const std::string& nome) const {
    scriviFile(documenti() / nome, std::string(4096, 'x'));
}

fs::path CasaFinestra::codaCifrata(const std::string& nome, const std::string& chiave,
                                   int modifiche) const {
    std::string sql = "CREATE TABLE local_operazioni (id INTEGER PRIMARY KEY);";
    for (int i = 0; i < modifiche; ++i) sql += "INSERT INTO local_operazioni DEFAULT VALUES;";
    sqlcipher(documenti() / nome, chiave, sql);
    conSQLCipher(app());
    const fs::path chiavi = cartella_ / "chiavi.json";
    // The key is filed under the database's name without its extension:
    // valmoreto_local_cifrato.sqlite becomes valmoreto_local_cifrato.
    scriviFile(chiavi, "{\"" + fs::path(nome).stem().string() + "\": \"" + chiave + "\"}");
    return chiavi;
}

}  // namespace prova
