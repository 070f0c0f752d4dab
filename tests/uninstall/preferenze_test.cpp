// The preferences step outside test mode: what its log line says of a domain against what the
// preferences tool answered. Each run in namespaces of its own, so that the closing step of
// the run meets none of the apps that other tests start meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/comune/cartella.h"
#include "tests/comune/isolato.h"
#include "uninstall/disinstallazione.h"

namespace {
namespace fs = std::filesystem;

// The log line of the server manager's domain, the one domain of a run that removes the
// server alone; `defaults` the tool's path.
std::string rigaDelDominio(const fs::path& cartella, const fs::path& defaults) {
    prova::scriviScript(cartella / "server.sh", "echo TAVELO_AVVISO=tolto\n");
    support::Strumenti strumenti;
    strumenti.defaults = defaults.string();
    strumenti.profiles = (cartella / "manca").string();
    strumenti.docker = {(cartella / "manca").string()};
    strumenti.scriptServer = cartella / "server.sh";
    const base::Ambiente ambiente{
        cartella / "casa", {cartella / "casa" / "Applications"}, base::Casa::reale};
    uninstall::Disinstallazione d(ambiente, {}, uninstall::Visto{}, {{"server"}, false, false},
                                  strumenti);
    d.esegui([](const std::string&, std::optional<double>) {});
    std::string righe;
    for (const auto& riga : d.registro())
        if (riga.starts_with("Impostazioni ")) righe += riga + "\n";
    return righe;
}

// "Already absent" only when the tool said that it has no such domain.
TEST(SvuotaPreferenze, DiceSoloQuelloCheLoStrumentoHaDetto) {
    struct Caso {
        const char* corpo;  ///< the fake tool's script; none: no tool at all
        const char* stato;
    } casi[] = {
        {"exit 0\n", "cancellate"},
        {"echo \"Domain ($2) not found.\"\necho 'Defaults have not been changed.'\nexit 1\n",
         "gia' assenti"},
        {"exit 1\n", "non cancellate (codice 1)"},
        {"echo 'not found' >&2\nexit 4\n", "non cancellate (codice 4)"},
        {"kill -KILL $$\n", "non cancellate (codice 9)"},
        {nullptr, "non cancellate (lo strumento non e' partito)"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.stato);
        prova::CartellaTemporanea c;
        const auto esito = prova::inIsolamento([&]() -> std::string {
            if (caso.corpo) prova::scriviScript(c / "defaults", caso.corpo);
            return rigaDelDominio(c.percorso(), c / "defaults");
        });
        if (!esito) GTEST_SKIP() << "no namespaces here";
        EXPECT_EQ(*esito,
                  std::string("Impostazioni com.kelvart.tavelo.server: ") + caso.stato + "\n");
    }
}

// With TMPDIR naming a folder that does not exist, the export still runs, in a private folder
// of the program's own (mode 0700, gone afterwards), and the run goes on to its end.
TEST(SvuotaPreferenze, UnTmpdirMancanteNonFermaLaCorsa) {
    prova::CartellaTemporanea c;
    const auto esito = prova::inIsolamento([&]() -> std::string {
        setenv("TMPDIR", (c / "manca").c_str(), 1);
        // `export` writes the file and notes the mode of its folder and the folder itself.
        prova::scriviScript(c / "defaults",
                            "[ \"$1\" = export ] && { printf 'dati' > \"$3\"; d=$(dirname \"$3\"); "
                            "stat -c %a \"$d\" > \"" +
                                (c / "modo").string() + "\"; echo \"$d\" > \"" +
                                (c / "dove").string() + "\"; }\nexit 0\n");
        const std::string righe = rigaDelDominio(c.percorso(), c / "defaults");
        const std::string dove = prova::leggiFile(c / "dove");
        return righe + prova::leggiFile(c / "modo") +
               (fs::exists(dove.substr(0, dove.size() - 1)) ? "rimasta" : "tolta");
    });
    if (!esito) GTEST_SKIP() << "no namespaces here";
    EXPECT_EQ(*esito, "Impostazioni com.kelvart.tavelo.server: cancellate\n700\ntolta");
}

}  // namespace
