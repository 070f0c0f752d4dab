// The bundled server uninstall procedure, run with /bin/sh against a fake home.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/comune/cartella.h"
#include "tests/comune/impronte.h"
#include "tests/comune/processo.h"
#include "tests/server/banco.h"
#include "uninstall/disinstallazione.h"

namespace prova {
namespace {
namespace fs = std::filesystem;
using Albero = std::map<std::string, std::string>;
using Lista = std::vector<std::string>;

const fs::path script = fs::path(BUNDLE_DIR) / "Contents" / "Resources" / "tavelo-server.sh";

// A Docker engine with the server's project: one container, one volume. On "down" it keeps
// the progress page as the procedure shows it then.
constexpr const char* dockerConProgetto = R"(case "$*" in
*"info --format"*) exit 0 ;;
*"ps -a -q"*) echo c0ffee ;;
*"volume ls -q"*) echo taveloserver_dati ;;
*"down --volumes"*) cat "$TMPDIR"/tavelo-server.*/avanzamento.html > "$TMPDIR/../pagina-giu.html" ;;
esac
exit 0)";

// These fixed places lie outside the PATH that the tests set, so the script may still find a
// client there; the no-client case picks its expected line by this answer.
bool dockerDiSistema() {
    for (const char* p :
         {"/Applications/Docker.app", "/usr/local/bin/docker", "/opt/homebrew/bin/docker"})
        if (fs::exists(p)) return true;
    return false;
}

// Each test gets a new home with a server folder, bystander files and a fake Docker, runs the
// bundled script on it and compares whole trees from before and after. The first snapshot must
// precede corri(), because the script moves the data folder away.
class Procedura : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(casa);
        fs::create_directories(tmpdir);
        // Only these tools are on the path: no Docker of the machine's can ever be reached.
        fs::create_directories(sistema);
        // The first folder that has the tool wins, and a tool found in neither is left out without
        // an error. gio is what moves files to the Trash on Linux.
        for (const char* nome : {"sh", "find", "cp", "cmp", "mkdir", "mktemp", "date", "mv", "rm",
                                 "rmdir", "uname", "gio", "cat", "sleep", "ls", "head", "tr"})
            for (const char* cartella : {"/usr/bin/", "/bin/"})
                if (fs::exists(std::string(cartella) + nome) && !fs::exists(sistema / nome)) {
                    fs::create_symlink(std::string(cartella) + nome, sistema / nome);
                    break;
                }

        // The zero byte after the 15 characters of the header would end a plain C string, and the
        // last two bytes are not valid UTF-8: a copy that treats the file as text would not
        // compare equal.
        const char intestazione[] = "SQLite format 3\0\x10\x00 pagine\xff\xfe";
        const std::string db(intestazione, sizeof intestazione - 1);  // the zero bytes too
        scriviFile(dati / "tavelo.sqlite", db);
        scriviFile(dati / "tavelo.sqlite-wal", "wal");
        scriviFile(dati / "database" / "dump.sql", "CREATE TABLE t(x);\n");
        scriviFile(dati / "database" / "vecchi" / "copia.bin", "binario");
        // Names that break careless shell code: a blank splits an unquoted word, a leading dash
        // reads as an option and a line feed splits a list read line by line.
        scriviFile(dati / "a b.db", "spazi");
        scriviFile(dati / "-trattino.db", "trattino");
        scriviFile(dati / "nuova\nriga.sqlite", "a capo");
        // Not database files: they must reach the Trash with the folder but stay out of the copy.
        scriviFile(dati / "config" / "impostazioni.json", "{}");
        scriviFile(dati / "log" / "server.log", "righe");

        scriviFile(casa / "Documents" / "nota.txt", "mia");
        scriviFile(casa / "Library" / "Application Support" / "Altro" / "file.txt", "altro");
        // Its name begins with the data folder's, so a pattern with a star after that name would
        // take it too.
        scriviFile(casa / "Library" / "Application Support" / "Tavelo Server Manager" / "x", "m");
        scriviFile(banco.tmp / "fuori" / "file.txt", "fuori");
        banco.dockerFinto(dockerConProgetto);
    }

    // Runs the script in a fixed environment, where variabili replaces single entries or, with an
    // empty optional, removes them: that is how the refusal cases unset HOME. The fake bin folder
    // comes first in PATH, so a fake there hides the linked tool of the same name.
    Risultato corri(std::map<std::string, std::optional<std::string>> variabili = {}) const {
        std::map<std::string, std::optional<std::string>> ambiente = {
            {"HOME", casa.string()},
            {"PATH", (banco.tmp / "bin").string() + ":" + sistema.string()},
            {"XDG_DATA_HOME", (casa / ".local" / "share").string()},
            {"TMPDIR", tmpdir.string()},
            {"TAVELO_SERVER_SCELTA", "Disinstalla Tavelo Server"},
            {"TAVELO_SERVER_IN_APP", "1"},
            {"TAVELO_DISINSTALLA_DOCKER", std::nullopt},
            // A Docker client of the machine's, if the script found one, reaches no engine.
            {"DOCKER_HOST", "unix://" + (banco.tmp / "nessun-docker.sock").string()},
        };
        for (auto& [nome, valore] : variabili) ambiente[nome] = valore;
        return esegui("/bin/sh", {script.string()}, ambiente);
    }

    // The data folder's database files, as the procedure picks them.
    Albero databaseAttesi() const {
        // What lies under "database" counts whatever its extension, so copia.bin is in the set.
        // This reads the live folder, hence it must be called before the script has moved it.
        Albero attesi;
        for (const auto& [nome, voce] : albero(dati))
            if (nome.ends_with(".sqlite") || nome.ends_with(".sqlite-wal") ||
                nome.ends_with(".db") || nome.ends_with(".sql") || nome.starts_with("database"))
                attesi[nome] = voce;
        return attesi;
    }

    // The copies of the database in Documents, by folder name.
    std::vector<fs::path> copie() const {
        // Documents must be a folder, or directory_iterator throws; the test that puts a file
        // there does not call this. The order of a folder's entries is unspecified, hence the
        // sort.
        std::vector<fs::path> trovate;
        for (const auto& voce : fs::directory_iterator(casa / "Documents"))
            if (voce.path().filename().string().starts_with("Tavelo Server - database "))
                trovate.push_back(voce.path());
        std::sort(trovate.begin(), trovate.end());
        return trovate;
    }

    static bool ha(const std::string& testo, std::string_view parte) {
        return testo.find(parte) != std::string::npos;
    }

    // Members are initialized in declaration order and the paths below build on banco and casa, so
    // these two must stay first.
    BancoServer banco;
    fs::path casa = banco.ambiente.casa;
    fs::path dati = casa / "Library" / "Application Support" / "Tavelo Server";
    fs::path sistema = banco.tmp / "sistema";
    fs::path tmpdir = banco.tmp / "tmpdir";
    // Matches the XDG_DATA_HOME that corri() sets: the Trash lies in that folder, with the moved
    // items under files and their origin under info.
    fs::path cestino = casa / ".local" / "share" / "Trash";
};

TEST_F(Procedura, CopiaIlDatabaseFermaDockerESpostaLaCartellaNelCestino) {
    const Albero prima = albero(dati);
    const Albero attesi = databaseAttesi();
    const Albero fuori = albero(banco.tmp / "fuori");
    const Albero altro = albero(casa / "Library" / "Application Support" / "Altro");
    const Albero manager =
        albero(casa / "Library" / "Application Support" / "Tavelo Server Manager");

    const auto r = corri();
    EXPECT_EQ(r.codice, 0) << r.uscita << r.errori;
    EXPECT_FALSE(ha(r.uscita, "TAVELO_ERRORE="));

    const auto trovate = copie();
    ASSERT_EQ(trovate.size(), 1u) << r.uscita;
    // Equal trees mean the same names and contents and nothing more, so a stray config or log file
    // in the copy fails too.
    EXPECT_EQ(albero(trovate[0]), attesi);
    EXPECT_TRUE(ha(r.uscita,
                   "\nTAVELO_AVVISO=Disinstallazione riuscita: Tavelo Server (copia del "
                   "database in Documenti/" +
                       trovate[0].filename().string() + ")\n"));

    // symlink_status does not follow links, so a dangling link left in the folder's place would
    // still count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dati)));
    EXPECT_EQ(albero(cestino / "files" / "Tavelo Server"), prima);
    EXPECT_TRUE(ha(leggiFile(cestino / "info" / "Tavelo Server.trashinfo"), "Path="));

    // The order matters: ask if the engine answers, look for containers and volumes by label,
    // stop, take down. The database is copied between the last two, so the server is no longer
    // writing and its volumes are not yet deleted.
    const std::vector<Lista> chiamate = {
        {"info", "--format", "{{.ServerVersion}}"},
        {"ps", "-a", "-q", "--filter", "label=com.docker.compose.project=taveloserver"},
        {"volume", "ls", "-q", "--filter", "label=com.docker.compose.project=taveloserver"},
        {"compose", "-p", "taveloserver", "stop"},
        {"compose", "-p", "taveloserver", "down", "--volumes", "--remove-orphans"}};
    EXPECT_EQ(banco.chiamateDocker(), chiamate);

    // Nothing else touched; the procedure's own temporary folder is gone.
    EXPECT_EQ(albero(banco.tmp / "fuori"), fuori);
    EXPECT_EQ(albero(casa / "Library" / "Application Support" / "Altro"), altro);
    EXPECT_EQ(albero(casa / "Library" / "Application Support" / "Tavelo Server Manager"), manager);
    EXPECT_EQ(leggiFile(casa / "Documents" / "nota.txt"), "mia");
    Lista documenti;
    for (const auto& voce : fs::directory_iterator(casa / "Documents"))
        documenti.push_back(voce.path().filename().string());
    std::sort(documenti.begin(), documenti.end());
    EXPECT_EQ(documenti, (Lista{trovate[0].filename().string(), "nota.txt"}));
    EXPECT_TRUE(fs::is_empty(tmpdir));
}

TEST_F(Procedura, LaPaginaDiAvanzamentoHaIlFormatoCheIlProgrammaLegge) {
    const auto r = corri();
    ASSERT_EQ(r.codice, 0) << r.uscita;
    const auto annuncio =
        uninstall::Disinstallazione::estrai(r.uscita, "TAVELO_AVANZAMENTO=", "\n");
    ASSERT_TRUE(annuncio);
    EXPECT_TRUE(fs::path(*annuncio).string().starts_with(tmpdir.string()));
    EXPECT_FALSE(fs::exists(*annuncio));  // removed at the end

    // The page is deleted before the script ends, so the fake client saved this copy during
    // "down". Its width of 50 is what the driver turns into 0.59.
    const std::string pagina = leggiFile(banco.tmp / "pagina-giu.html");
    EXPECT_EQ(uninstall::Disinstallazione::estrai(pagina, "</h1><p>", "</p>"),
              "Tolgo Tavelo Server da Docker…");
    EXPECT_EQ(uninstall::Disinstallazione::estrai(pagina, "width:", "%"), "50");
}

TEST_F(Procedura, ConIlSocketDiDockerDesktopLoUsa) {
    const fs::path socket = casa / ".docker" / "run" / "docker.sock";
    fs::create_directories(socket.parent_path());
    // bind() creates the socket file, which is all that is needed: nothing listens, since the fake
    // client does not connect.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    // Strictly smaller, so that one of the zero bytes from the initialization is left as the
    // terminator that copy_n does not write.
    ASSERT_LT(socket.string().size(), sizeof indirizzo.sun_path);
    std::copy_n(socket.c_str(), socket.string().size(), indirizzo.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo), 0);

    const auto r = corri();
    close(fd);
    EXPECT_EQ(r.codice, 0) << r.uscita;
    const auto chiamate = banco.chiamateDocker();
    ASSERT_EQ(chiamate.size(), 5u);
    // --host takes the place of the DOCKER_HOST that corri() sets. The fake's patterns begin with
    // a star, so it still recognises the commands after these two words.
    for (const auto& c : chiamate) {
        ASSERT_GE(c.size(), 2u);
        EXPECT_EQ(c[0], "--host");
        EXPECT_EQ(c[1], "unix://" + socket.string());
    }
}

TEST_F(Procedura, RifiutaDiPartireSenzaSceltaOSenzaUnaCasaSicura) {
    const Albero prima = albero(banco.tmp.percorso());
    // Each row changes one entry. "//" is the root written otherwise and "casa" is relative, so a
    // comparison with "/" alone would let both through.
    const std::map<std::string, std::optional<std::string>> casi[] = {
        {{"TAVELO_SERVER_SCELTA", std::nullopt}},
        {{"TAVELO_SERVER_SCELTA", "Installa Tavelo Server"}},
        {{"HOME", std::nullopt}},
        {{"HOME", ""}},
        {{"HOME", "/"}},
        {{"HOME", "//"}},
        {{"HOME", "casa"}},
        {{"HOME", (banco.tmp / "non-esiste").string()}},
    };
    for (const auto& c : casi) {
        const auto r = corri(c);
        EXPECT_NE(r.codice, 0);
        EXPECT_TRUE(ha(r.uscita, "TAVELO_ERRORE=")) << r.uscita;
        EXPECT_FALSE(ha(r.uscita, "TAVELO_AVVISO="));
    }
    EXPECT_EQ(albero(banco.tmp.percorso()), prima);  // not even Docker was asked
    EXPECT_TRUE(banco.chiamateDocker().empty());
}

TEST_F(Procedura, UnaCartellaDelServerCheECollegamentoRestaComE) {
    fs::remove_all(dati);
    fs::create_symlink(banco.tmp / "fuori", dati);
    // Taken after the link is made and over the whole temporary folder, so it covers the link, its
    // target and the absence of a record of Docker calls.
    const Albero prima = albero(banco.tmp.percorso());
    const auto r = corri();
    EXPECT_TRUE(ha(r.uscita, "TAVELO_ERRORE=la cartella di Tavelo Server e' un collegamento"))
        << r.uscita;
    EXPECT_EQ(albero(banco.tmp.percorso()), prima);
}

TEST_F(Procedura, QuandoDockerSiRifiutaNonSiTogliePiuNulla) {
    const Albero prima = albero(dati);
    // The refusals show where the copy falls: a refused stop comes before it, a refused down after
    // it. In both the data folder stays whole.
    struct Caso {
        const char* rifiuta;
        bool copiato;
    } casi[] = {{"stop", false}, {"down", true}};
    for (const auto& c : casi) {
        // This case runs before the normal fake's and exits, so just the refused command changes
        // its answer.
        banco.dockerFinto(std::string("case \"$*\" in *\" ") + c.rifiuta +
                          "\"*) echo no; exit 1 ;; esac\n" + dockerConProgetto);
        const auto r = corri();
        EXPECT_NE(r.codice, 0);
        EXPECT_TRUE(ha(r.uscita, "TAVELO_ERRORE=Docker non ha")) << r.uscita;
        EXPECT_FALSE(ha(r.uscita, "TAVELO_AVVISO="));
        EXPECT_EQ(albero(dati), prima) << c.rifiuta;
        EXPECT_EQ(copie().size(), c.copiato ? 1u : 0u) << c.rifiuta;
        for (const auto& copia : copie()) fs::remove_all(copia);
    }
}

TEST_F(Procedura, SenzaDockerOSenzaProgettoTogliLaCartella) {
    if (fs::exists("/Applications/Docker.app")) GTEST_SKIP() << "Docker Desktop is installed here";
    // A client that fails info is not asked anything else. One that answers 0 but prints no
    // container and no volume means no project, so neither stop nor down is called. All three
    // cases still end well and move the folder.
    struct Caso {
        const char* docker;  // none: no client at all
        std::vector<Lista> chiamate;
        const char* riga;
    } casi[] = {
        {nullptr,
         {},
         dockerDiSistema() ? "Docker non risponde e Docker Desktop non c'e'"
                           : "Docker non c'e': nessun progetto da fermare."},
        {"exit 1",
         {{"info", "--format", "{{.ServerVersion}}"}},
         "Docker non risponde e Docker Desktop non c'e'"},
        {"exit 0",
         {{"info", "--format", "{{.ServerVersion}}"},
          {"ps", "-a", "-q", "--filter", "label=com.docker.compose.project=taveloserver"},
          {"volume", "ls", "-q", "--filter", "label=com.docker.compose.project=taveloserver"}},
         "In Docker non c'e' il progetto taveloserver."},
    };
    for (const auto& c : casi) {
        // The earlier round's call record and client would otherwise spoil this one's checks;
        // fs::remove on a missing file is no error.
        fs::remove(banco.tmp / "docker.txt");
        fs::remove(banco.tmp / "bin" / "docker");
        if (c.docker) banco.dockerFinto(c.docker);
        if (!fs::exists(dati)) scriviFile(dati / "tavelo.sqlite", "db");
        const auto r = corri();
        EXPECT_EQ(r.codice, 0) << r.uscita;
        EXPECT_TRUE(ha(r.uscita, c.riga)) << r.uscita;
        EXPECT_TRUE(ha(r.uscita, "TAVELO_AVVISO=Disinstallazione riuscita: Tavelo Server"));
        EXPECT_FALSE(fs::exists(dati));
        EXPECT_EQ(banco.chiamateDocker(), c.chiamate);
        fs::remove_all(cestino);
    }
}

TEST_F(Procedura, UnCestinoCheNonFunzionaLasciaLaCartella) {
    const Albero prima = albero(dati);
    for (const char* gio : {"echo rifiutato >&2; exit 1", "exit 0"}) {  // the second moves nothing
        // Placed in bin, ahead of the linked gio. An exit status of 0 is not enough: the script
        // must still check that the folder has gone, or it would announce a removal that did not
        // happen.
        scriviScript(banco.tmp / "bin" / "gio", gio);
        const auto r = corri();
        EXPECT_NE(r.codice, 0);
        EXPECT_TRUE(ha(r.uscita,
                       "TAVELO_ERRORE=non sono riuscito a spostare nel Cestino la "
                       "cartella di Tavelo Server"))
            << r.uscita;
        EXPECT_EQ(albero(dati), prima);
    }
}

TEST_F(Procedura, SenzaDatabaseOSenzaCartellaNonCeCopia) {
    fs::remove_all(dati);
    scriviFile(dati / "config" / "impostazioni.json", "{}");
    auto r = corri();
    EXPECT_TRUE(ha(r.uscita, "non c'e' un database da copiare")) << r.uscita;
    EXPECT_TRUE(ha(r.uscita, "\nTAVELO_AVVISO=Disinstallazione riuscita: Tavelo Server\n"));
    EXPECT_FALSE(fs::exists(dati));
    EXPECT_TRUE(copie().empty());

    r = corri();  // now there is no folder at all: the project still goes
    EXPECT_TRUE(ha(r.uscita, "La cartella di Tavelo Server non c'e'.")) << r.uscita;
    EXPECT_TRUE(ha(r.uscita, "\nTAVELO_AVVISO=Disinstallazione riuscita: Tavelo Server\n"));
    EXPECT_EQ(banco.chiamateDocker().back(),
              (Lista{"compose", "-p", "taveloserver", "down", "--volumes", "--remove-orphans"}));
}

TEST_F(Procedura, UnaSecondaCopiaNonScriveMaiNellaPrima) {
    const Albero attesi = databaseAttesi();
    ASSERT_EQ(corri().codice, 0);
    ASSERT_EQ(copie().size(), 1u);
    const fs::path prima = copie()[0];
    // The first run moved the folder away, so this makes a new one with a single file, and the
    // second copy must hold just that.
    scriviFile(dati / "tavelo.sqlite", "seconda");
    ASSERT_EQ(corri().codice, 0);
    const auto trovate = copie();
    ASSERT_EQ(trovate.size(), 2u);
    EXPECT_EQ(albero(prima), attesi);
    const fs::path seconda = trovate[0] == prima ? trovate[1] : trovate[0];
    EXPECT_EQ(albero(seconda), (Albero{{"tavelo.sqlite", "F:seconda"}}));
}

TEST_F(Procedura, DocumentiInutilizzabiliFermanoPrimaDiTogliere) {
    fs::remove_all(casa / "Documents");
    scriviFile(casa / "Documents", "un file");
    const Albero prima = albero(dati);
    const auto r = corri();
    EXPECT_NE(r.codice, 0);
    EXPECT_TRUE(ha(r.uscita, "TAVELO_ERRORE=")) << r.uscita;
    EXPECT_EQ(albero(dati), prima);
    EXPECT_EQ(leggiFile(casa / "Documents"), "un file");
    // Just the down command ends with this word, so stopping the project is allowed here and
    // deleting it is not.
    for (const auto& c : banco.chiamateDocker()) EXPECT_NE(c.back(), "--remove-orphans");
}

TEST_F(Procedura, UnaSottocartellaIllegibileFermaPrimaDiTogliere) {
    scriviFile(dati / "privata" / "segreto.db", "segreto");
    // Taken while the subfolder is still open: without permissions an ordinary user could not read
    // it for the snapshot.
    const Albero prima = albero(dati);
    fs::permissions(dati / "privata", fs::perms::none);
    Risultato r;
    if (geteuid() == 0) {
        // As an unprivileged user who owns everything but that folder's content. The script
        // is copied in, since the build folder may lie where that user cannot reach.
        const fs::path copia = banco.tmp / "tavelo-server.sh";
        fs::copy_file(script, copia, fs::copy_options::overwrite_existing);
        fs::permissions(banco.tmp.percorso(), fs::perms::owner_all | fs::perms::others_exec);
        // lchown and not chown: the folder holds links to the system's tools, and chown would
        // follow them and change the owner of the real programs.
        for (const auto& voce : fs::recursive_directory_iterator(banco.tmp.percorso()))
            if (voce.path() != dati / "privata" / "segreto.db")
                lchown(voce.path().c_str(), 65534, 65534);
        lchown(banco.tmp.percorso().c_str(), 65534, 65534);
        fs::permissions(dati / "privata", fs::perms::none);
        // Root ignores missing permissions and would read the folder, so user, group and extra
        // groups are all dropped. A status of 127 means a command was not found, which skips the
        // test instead of failing it.
        r = esegui(
            "/usr/bin/setpriv",
            {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "/usr/bin/env",
             "HOME=" + casa.string(),
             "PATH=" + (banco.tmp / "bin").string() + ":" + sistema.string(),
             "XDG_DATA_HOME=" + (casa / ".local/share").string(), "TMPDIR=" + tmpdir.string(),
             "TAVELO_SERVER_SCELTA=Disinstalla Tavelo Server", "/bin/sh", copia.string()});
        if (r.codice == 127 || ha(r.errori, "setpriv")) GTEST_SKIP() << r.errori;
    } else {
        r = corri();
    }
    // Access is given back so that the tree can be compared with the first one and the temporary
    // folder removed.
    fs::permissions(dati / "privata", fs::perms::owner_all);
    EXPECT_TRUE(ha(r.uscita, "TAVELO_ERRORE=non riesco a leggere tutta la cartella")) << r.uscita;
    EXPECT_EQ(albero(dati), prima);
}

TEST_F(Procedura, SuMacUsaIlFinderEDockerDesktopSoloSeChiesto) {
    if (fs::exists("/Applications/Docker.app")) GTEST_SKIP() << "Docker Desktop is installed here";
    const fs::path cestinoMac = banco.tmp / "cestino-mac";
    fs::create_directories(cestinoMac);
    // Makes the script take its Mac branch on other systems too. The separate Trash shows that the
    // folder went through osascript and not gio.
    scriviScript(banco.tmp / "bin" / "uname", "echo Darwin");
    // Records its arguments and moves the last one as Finder would.
    scriviScript(banco.tmp / "bin" / "osascript",
                 "for a do printf '%s\\n' \"$a\" >> '" + (banco.tmp / "osascript.txt").string() +
                     "'; ultimo=$a; done\nmv \"$ultimo\" '" + cestinoMac.string() + "/'\n");
    const Albero prima = albero(dati);
    const auto r = corri({{"TAVELO_DISINSTALLA_DOCKER", "1"}});
    EXPECT_EQ(r.codice, 0) << r.uscita;
    EXPECT_EQ(albero(cestinoMac / "Tavelo Server"), prima);
    // The path is a separate argument and not part of the AppleScript text, so quotes or blanks in
    // it cannot change the program.
    EXPECT_EQ(leggiFile(banco.tmp / "osascript.txt"),
              "-e\non run argv\n-e\ntell application \"Finder\" to delete (POSIX file (item 1 of "
              "argv) as alias)\n-e\nend run\n" +
                  dati.string() + "\n");
    EXPECT_TRUE(ha(r.uscita, "Docker Desktop non e' in Applicazioni.")) << r.uscita;
}

TEST_F(Procedura, SuLinuxDockerDesktopNonCE) {
    // Asking for Docker Desktop where there is none to remove is not an error: a line says so and
    // the status stays 0.
    const auto r = corri({{"TAVELO_DISINSTALLA_DOCKER", "1"}});
    EXPECT_EQ(r.codice, 0) << r.uscita;
    EXPECT_TRUE(ha(r.uscita, "Docker Desktop: su questo sistema non c'e' nulla da togliere."));
}

TEST_F(Procedura, IlDriverLaEseguePerInteroSullaCasaFinta) {
    const Albero prima = albero(dati);
    const Albero attesi = databaseAttesi();
    banco.strumenti.scriptServer = script;
    // TAVELO_SERVER_SCELTA is not given here: the driver sets it, and without it the script
    // refuses to start.
    const auto corsa = banco.esegui(
        {"server"}, {{"HOME", casa.string()},
                     {"PATH", (banco.tmp / "bin").string() + ":" + sistema.string()},
                     {"XDG_DATA_HOME", (casa / ".local" / "share").string()},
                     {"TMPDIR", tmpdir.string()},
                     {"DOCKER_HOST", "unix://" + (banco.tmp / "nessun-docker.sock").string()}});
    if (!corsa) GTEST_SKIP() << "no process namespaces allowed";
    const auto trovate = copie();
    ASSERT_EQ(trovate.size(), 1u);
    EXPECT_EQ(albero(trovate[0]), attesi);
    // The script's notice has "Disinstallazione riuscita: " in front; the driver keeps what
    // follows the colon.
    EXPECT_EQ(corsa->esito.tolti, Lista{"Tavelo Server (copia del database in Documenti/" +
                                        trovate[0].filename().string() + ")"});
    EXPECT_TRUE(corsa->esito.nonTolti.empty());
    EXPECT_EQ(albero(cestino / "files" / "Tavelo Server"), prima);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dati)));
    EXPECT_FALSE(corsa->righe("Server: TAVELO_AVANZAMENTO=").empty());
    // Just the script's own five calls: the driver's step for the old project, which would add
    // two, did not run.
    EXPECT_EQ(banco.chiamateDocker().size(), 5u);
}

}  // namespace
}  // namespace prova
