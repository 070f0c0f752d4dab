/*
 * Builds a throwaway system root with the demo script and runs the program against it, either with
 * the caller's own rights or as another user. The constructor does not throw when the script
 * fails: it leaves the outcome in pronta_, which a test has to check before it relies on the root.
 */
#include "tests/amministratore/radice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/comune/isolato.h"

namespace prova {
namespace fs = std::filesystem;

// radice_ is computed from tmp_, so tmp_ must stay declared before it in the class: members are
// initialised in declaration order.
RadiceProva::RadiceProva(unsigned primo) : primo_(primo), radice_(tmp_ / "radice") {
    // The users must reach their homes and the program below the temporary folder.
    fs::permissions(tmp_.percorso(), fs::perms::others_exec | fs::perms::group_exec,
                    fs::perm_options::add);
    fs::create_directories(fuori());
    scriviFile(fuori() / "segreto", "di root\n");
    const auto r = prova::esegui(
        "/bin/bash", {std::string(SORGENTI) + "/demo/crea-radice-prova.sh", radice_.string()},
        {{"PRIMO_UID", std::to_string(primo)}});
    pronta_ = r.codice == 0;
}

Risultato RadiceProva::esegui(const std::vector<std::string>& argomenti) const {
    return prova::esegui(ESEGUIBILE, argomenti,
                         {{"TAVELO_DISINSTALLA_RADICE", radice_.string()},
                          {"TAVELO_DISINSTALLA_CASA", std::nullopt},
                          {"TAVELO_DISINSTALLA_CHIAVI_PROVA", std::nullopt}});
}

Risultato RadiceProva::eseguiCome(unsigned uid, const std::vector<std::string>& argomenti) const {
    Risultato r;
    // The callback hands back one string, so the exit code goes first on a line of its own: code 0
    // with output "ok" comes back as "0\nok". Standard error is not carried over.
    const std::string testo = comeUtente(uid, [&] {
        const auto dentro = esegui(argomenti);
        return std::to_string(dentro.codice) + "\n" + dentro.uscita;
    });
    const auto a = testo.find('\n');
    // Text without a line break holds no result, so the caller gets a default Risultato.
    if (a == std::string::npos) return r;
    r.codice = std::stoi(testo.substr(0, a));
    r.uscita = testo.substr(a + 1);
    return r;
}

void RadiceProva::imposta(const std::string& utente, const std::string& corpo,
                          unsigned proprietario, unsigned modo) const {
    fs::path cartella = radice_ / "Library" / "Managed Preferences";
    if (!utente.empty()) cartella /= utente;
    const fs::path file = cartella / "com.kelvart.tavelo.disinstalla.plist";
    scriviFile(file, plistDi(corpo));
    // The group is set to the same number as the owner. chown comes first because changing the
    // owner can clear the set-user-ID bits of a mode.
    if (chown(file.c_str(), proprietario, proprietario) != 0 || chmod(file.c_str(), modo) != 0)
        ADD_FAILURE() << "chown/chmod " << file;
}

std::string plistDi(const std::string& corpo) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + corpo +
           "</dict>\n</plist>\n";
}

}  // namespace prova
