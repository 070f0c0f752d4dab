// The uninstall driver outside test mode, on a temporary home, in namespaces of its own so
// that it sees and closes only the apps the test starts: the client closed, the preference
// domains deleted, the items in a real freedesktop.org Trash that trash-cli lists and restores.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <set>
#include <sstream>

#include "support/file.h"
#include "tests/comune/app_finta.h"
#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/isolato.h"
#include "tests/comune/processo.h"
#include "tests/comune/righe.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/ripristino.h"

namespace {
namespace fs = std::filesystem;
using records::Elemento;
using records::Gruppo;

// Builds one report entry for a path on disk. The id is the path behind "file:", and the choice
// handed to the driver names entries by that id. The size is measured during the call, so the path
// has to exist and be filled before this runs.
Elemento file(Gruppo gruppo, const fs::path& percorso, std::string titolo) {
    return {"file:" + percorso.string(), gruppo, std::move(titolo), "", percorso.string(),
            support::peso(percorso),     true};
}

// Joins the values for a failure message, each in brackets so that an empty one or a stray space
// still shows: {"a", ""} gives "[a] [] ".
template <typename T>
std::string testo(const std::vector<T>& lista) {
    std::ostringstream out;
    for (const auto& v : lista) out << "[" << v << "] ";
    return out.str();
}

TEST(FuoriProva, ChiudeCancellaESpostaNelCestino) {
    prova::CartellaTemporanea c;
    const fs::path casa = c / "casa";
    const fs::path contenitore = casa / "Library" / "Containers" / "com.kelvart.tavelo";
    const fs::path cache = casa / "Library" / "Caches" / "com.kelvart.tavelo.demo";
    prova::riempi(contenitore / "Data", 40, 10);
    // This item is a plain file while the container is a folder, so the run has to move, record
    // and give back one of each kind.
    prova::scriviFile(cache, "cache");
    // Only the first domain is there: its export gives its content, its delete goes through.
    prova::scriviScript(
        c / "defaults",
        "echo \"$@\" >> \"$(dirname \"$0\")/chiamate\"\n"
        "if [ \"$1\" = export ]; then [ -s \"$(dirname \"$0\")/fatta\" ] && exit 1\n"
        "  printf '<plist>%s</plist>' \"$2\" > \"$3\"; exit 0; fi\n"
        "[ -s \"$(dirname \"$0\")/fatta\" ] && echo \"Domain $2 not found.\" && "
        "exit 1\necho si > "
        "\"$(dirname \"$0\")/fatta\"\n");
    // The script names the database copy twice. The record is expected to hold the later value,
    // "/copia del database", with its spaces whole.
    prova::scriviScript(c / "server.sh",
                        "echo TAVELO_COPIA_DATABASE=/vecchia\necho TAVELO_AVVISO=Tavelo Server "
                        "tolto\necho TAVELO_COPIA_DATABASE=/copia del database\n");
    // Taken before anything runs, and compared with the tree left once trash-restore has put both
    // items back.
    const auto prima = prova::albero(casa / "Library");

    // The body gathers its complaints in a string and hands that back instead of using EXPECT: an
    // empty string means that every check held, and no value at all means that the isolation could
    // not be set up.
    const auto esito = prova::inIsolamento([&]() -> std::string {
        // The app's bundle on a tmpfs only this namespace sees: other tests never find it.
        fs::create_directories(casa / "Applications");
        // The folder has to exist first, as the mount point. A refused mount returns a text, so
        // the test fails; it does not count as skipped.
        if (!prova::montaTmpfs((casa / "Applications").string())) return "no tmpfs";
        const auto programma = prova::bundleFinto(casa / "Applications" / "Tavelo.app",
                                                  "com.kelvart.tavelo", "Tavelo", "/bin/sleep");
        // Set before the app starts and before the driver runs. Under the freedesktop.org rules
        // the home Trash lies in XDG_DATA_HOME, so it ends up inside the temporary folder;
        // trash-list and trash-restore are given the same two values below.
        setenv("HOME", casa.c_str(), 1);
        setenv("XDG_DATA_HOME", (c / "dati").c_str(), 1);
        // The fake app is `sleep` for 600 seconds, far longer than the run, so it should still be
        // open when the closing step looks for it.
        const pid_t app = prova::avviaApp(programma, {"Tavelo", "600"});
        records::Rapporto rapporto;
        rapporto.elementi = {file(Gruppo::dati, contenitore, "Dati locali di Tavelo"),
                             file(Gruppo::resti, cache, "Resti di Tavelo (Caches)")};
        support::Strumenti strumenti;
        strumenti.defaults = (c / "defaults").string();
        // Nothing is ever created at "manca": for this run the profiles and docker tools do not
        // exist.
        strumenti.profiles = (c / "manca").string();
        strumenti.docker = {(c / "manca").string()};
        strumenti.scriptServer = c / "server.sh";
        // Casa::reale is what takes the run out of test mode; the record must then say `prova`
        // false, and the log must have no "MODALITA'" line.
        const base::Ambiente ambiente{casa, {casa / "Applications"}, base::Casa::reale};
        // Chosen are the two files and the server. The app's bundle is not among the report's
        // entries: the client is to be closed here, not moved.
        uninstall::Disinstallazione d(
            ambiente, rapporto, uninstall::Visto{},
            {{rapporto.elementi[0].id, rapporto.elementi[1].id, "server"}, false, false},
            strumenti);
        const auto fatto = d.esegui([](const std::string&, std::optional<double>) {});

        std::ostringstream errori;
        int stato = 0;
        // WNOHANG asks for the state right now: the app must be gone by the time `esegui` returns,
        // since a live one gives 0 and not its pid. It must also have died of a signal, because a
        // `sleep` that ended by itself would show as a normal exit.
        if (waitpid(app, &stato, WNOHANG) != app || !WIFSIGNALED(stato)) errori << "app open; ";
        const auto& r = d.registro();
        // The container's own domain is named by its full path, without an extension, while the
        // other two go by plain name.
        const std::string preferenze =
            (contenitore / "Data/Library/Preferences/com.kelvart.tavelo").string();
        // The fake tool lets the first delete through and notes it in "fatta". From then on it
        // answers "Domain ... not found." with code 1, so the path domain reads "cancellate" and
        // the two after it "gia' assenti".
        for (const std::string& riga :
             {"Impostazioni " + preferenze + ": cancellate",
              std::string("Impostazioni com.kelvart.tavelo: gia' assenti"),
              std::string("Impostazioni com.kelvart.tavelo.server: gia' assenti"),
              "Nel Cestino: " + contenitore.string(), "Nel Cestino: " + cache.string()})
            if (std::find(r.begin(), r.end(), riga) == r.end())
                errori << "missing " << riga << "; ";
        // Lines that must not appear: a client that would not close, or the mark of test mode.
        for (const auto& riga : r)
            if (riga.find("non si e' chiusa") != std::string::npos || riga.starts_with("MODALITA'"))
                errori << riga << "; ";
        // Each domain exported to a file of its own just before its delete.
        const auto chiamate = prova::righe(prova::leggiFile(c / "chiamate"));
        // In the order in which the driver has to go through them; the loop below pairs calls and
        // domains by index.
        const std::vector<std::string> domini{preferenze, "com.kelvart.tavelo",
                                              "com.kelvart.tavelo.server"};
        // Three domains make 2 * 3 + 1 = 7 entries: an export and a delete for each, and a last
        // one that the loop does not look at.
        if (chiamate.size() != 2 * domini.size() + 1)
            errori << "defaults: " << prova::leggiFile(c / "chiamate");
        // Domain i owns entries 2i and 2i + 1, so the second has 2 and 3. The export is matched
        // only up to the slash that opens its target path, since the target's name is not known
        // here. The bound on the size keeps a short list from being read past its end.
        for (std::size_t i = 0; i < domini.size() && chiamate.size() > 2 * i + 1; ++i)
            if (!chiamate[2 * i].starts_with("export " + domini[i] + " /") ||
                chiamate[2 * i + 1] != "delete " + domini[i])
                errori << "defaults: " << prova::leggiFile(c / "chiamate");

        // The record, paired with the log by name, holds what a restore needs.
        const auto record = fatto.record ? uninstall::leggiRecord(*fatto.record) : std::nullopt;
        // The pairing is checked both ways: the record's path follows from the log's, and the
        // record names that same log.
        if (!record || !fatto.registro ||
            uninstall::fileRecordPer(*fatto.registro) != fs::path(*fatto.record) ||
            record->registro != fatto.registro)
            errori << "no record paired with the log; ";
        // A missing record has been reported just above; the checks inside read through it, so
        // they are passed over.
        if (record) {
            if (record->casa != casa.string() || record->prova) errori << "record's home; ";
            // Only one domain is kept, because the exports of the other two end with code 1. Its
            // content is the base64 of the very bytes that the fake tool wrote, "<plist>", the
            // domain and "</plist>".
            if (record->preferenze.size() != 1 || record->preferenze[0].dominio != preferenze ||
                record->preferenze[0].contenuto !=
                    records::inBase64("<plist>" + preferenze + "</plist>"))
                errori << "record's preferences; ";
            // A removed server cannot be put back from the Trash, so it stands in a list of its
            // own with the place of its database copy.
            if (record->nonRipristinabili.size() != 1 ||
                record->nonRipristinabili[0].tipo != "server" ||
                record->nonRipristinabili[0].copiaDatabase != "/copia del database")
                errori << "record's server; ";
            // A set, since the order of the moves does not matter here.
            std::set<std::string> originali;
            for (const auto& v : record->cestino) {
                originali.insert(v.percorso);
                if (!v.info || !fs::exists(*v.info) ||
                    !fs::exists(fs::symlink_status(v.nelCestino)))
                    errori << "record's Trash place " << v.nelCestino << "; ";
            }
            if (originali != std::set<std::string>{contenitore.string(), cache.string()})
                errori << "record's Trash items; ";
        }
        const std::vector<std::string> daFare(fatto.daFareAMano.end() - 2, fatto.daFareAMano.end());
        if (daFare != std::vector<std::string>{
                          "Nel Server Manager del server Tavelo che usi, in Dispositivi, togli "
                          "questo Mac.",
                          "Quando sei sicuro, svuota il Cestino."})
            errori << testo(fatto.daFareAMano);

        const std::map<std::string, std::optional<std::string>> ambienteCestino{
            {"HOME", casa.string()}, {"XDG_DATA_HOME", (c / "dati").string()}};
        const auto elenco = prova::esegui("/usr/bin/trash-list", {}, ambienteCestino).uscita;
        // trash-list ends each line with a space and the original path. The space before and the
        // line feed after make sure that the whole path is matched, not the beginning of a longer
        // one.
        for (const auto& voce : {contenitore, cache}) {
            if (elenco.find(" " + voce.string() + "\n") == std::string::npos)
                errori << "not listed " << voce << ": " << elenco;
            // trash-restore lists what came from the given path and asks for a number; 0 takes the
            // first. The path goes in as "$1", with "sh" filling $0, so the shell never has to
            // parse it. The exit code is not read: a failed restore shows when the trees are
            // compared.
            prova::esegui("/bin/sh",
                          {"-c", "echo 0 | exec trash-restore \"$1\"", "sh", voce.string()},
                          ambienteCestino);
        }
        return errori.str();
    });
    // Only the lack of namespaces skips the test; any complaint from inside reaches the comparison
    // below and fails it.
    if (!esito) GTEST_SKIP() << "no process-id namespace here";
    EXPECT_EQ(*esito, "");
    // Restored by trash-restore exactly as it was (the app bundle was never touched).
    auto dopo = prova::albero(casa / "Library");
    EXPECT_EQ(dopo, prima);
}

}  // namespace
