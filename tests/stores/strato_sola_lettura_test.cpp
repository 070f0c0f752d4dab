// The file layer a database is read through: only regular files, never waited on; the journal
// and the log beside the real file; whatever SQLite writes stays in memory, within a limit
// whose passing is told as such; nothing anywhere on disk changes.

#include "stores/strato_sola_lettura.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "platform/percorsi.h"
#include "platform/posto.h"
#include "stores/forma_database.h"
#include "stores/libreria_sqlite.h"
#include "tests/comune/cartella.h"
#include "tests/comune/database.h"
#include "tests/comune/impronte.h"
#include "tests/comune/isolato.h"

namespace stores {
namespace {
namespace fs = std::filesystem;
using Guasto = StratoSolaLettura::Guasto;

// Far more than a cache of two pages holds: the writer writes into the database before commit.
constexpr const char* transazioneGrande =
    "PRAGMA cache_size = 2; BEGIN;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
    " INSERT INTO local_operazioni(dati) SELECT randomblob(3000) FROM n;";

std::shared_ptr<const LibreriaSQLite> sistema() {
    return LibreriaSQLite::carica(piattaforma::libreriaSQLiteDiSistema,
                                  LibreriaSQLite::Cifrata::no);
}

std::optional<std::int64_t> conta(const fs::path& db) {
    const auto c = sistema()->apri(db);
    if (!c) return std::nullopt;
    return c->numero("SELECT count(*) FROM local_operazioni");
}

// A database whose writer died in the middle of a large transaction: its journal is hot.
void conGiornaleCaldo(const fs::path& lavoro, const fs::path& db) {
    prova::sqlite(lavoro, prova::codaDiDue);
    prova::ScrittoreAperto client(lavoro);
    client.esegui(transazioneGrande);
    prova::copiaComeDopoUnCrollo(lavoro, db, {"-journal"});
}

TEST(StratoSolaLettura, SoloUnFileRegolareSiApreESenzaAttendere) {
    prova::CartellaTemporanea casa;
    ASSERT_EQ(mkfifo((casa / "fifo").c_str(), 0600), 0);
    fs::create_directories(casa / "cartella");
    fs::create_symlink(casa / "fifo", casa / "verso-fifo");
    fs::create_symlink("/dev/zero", casa / "verso-zero");
    fs::create_symlink(casa / "cartella", casa / "verso-cartella");
    const auto prima = prova::intatto(casa.percorso());
    for (const fs::path& voce :
         {casa / "fifo", casa / "verso-fifo", casa / "verso-zero", casa / "cartella",
          casa / "verso-cartella", fs::path("/dev/zero"), casa / "manca"}) {
        SCOPED_TRACE(voce);
        const auto c = sistema()->apri(voce);
        EXPECT_FALSE(c && c->numero("SELECT count(*) FROM sqlite_master"));
    }
    EXPECT_EQ(prova::intatto(casa.percorso()), prima);
}

// The journal that counts is the one beside the real file; one beside a link is not looked at,
// and one that is a link or a fifo is never followed or waited on: that database is not read.
TEST(StratoSolaLettura, IFileAccantoSonoQuelliDelFileVeroEDevonoEssereRegolari) {
    prova::CartellaTemporanea casa;
    conGiornaleCaldo(casa / "lavoro/db", casa / "vero/db");
    prova::scriviFile(casa / "documenti/db-journal", "accanto al collegamento");
    fs::create_symlink(casa / "vero/db", casa / "documenti/db");
    const auto prima = prova::intatto(casa.percorso());
    EXPECT_EQ(conta(casa / "documenti/db"), 2);  // rolled back, in memory
    EXPECT_EQ(prova::intatto(casa.percorso()), prima);

    prova::scriviFile(casa / "fuori", "di un altro");
    prova::sqlite(casa / "fermo/db", prova::codaDiDue);
    for (const char* suffisso : {"-wal", "-journal"}) {
        SCOPED_TRACE(suffisso);
        const fs::path accanto = casa.percorso() / ("fermo/db" + std::string(suffisso));
        fs::create_symlink(casa / "fuori", accanto);
        const auto conCollegamento = prova::intatto(casa.percorso());
        EXPECT_EQ(conta(casa / "fermo/db"), std::nullopt) << "a link beside it";
        EXPECT_EQ(prova::intatto(casa.percorso()), conCollegamento);
        fs::remove(accanto);
        ASSERT_EQ(mkfifo(accanto.c_str(), 0600), 0);
        EXPECT_EQ(conta(casa / "fermo/db"), std::nullopt) << "a fifo beside it";
        fs::remove(accanto);
    }
    EXPECT_EQ(conta(casa / "fermo/db"), 2);
}

// Reading leaves the files' access times as they were, where the system allows it (the owner);
// another user still reads them.
TEST(StratoSolaLettura, ITempiDiAccessoRestanoDovePossibile) {
    prova::CartellaTemporanea casa;
    fs::permissions(casa.percorso(), fs::perms(0755));
    const fs::path db = casa / "documenti/db";
    prova::sqlite(db, prova::codaDiDue);
    fs::permissions(db.parent_path(), fs::perms(0755));
    fs::permissions(db, fs::perms(0644));
    const auto accesso = [&] {
        struct stat dati {};
        return stat(db.c_str(), &dati) == 0 ? dati.st_atim.tv_sec : -1;
    };
    const struct timespec vecchio[2] = {{978307200, 0}, {0, UTIME_OMIT}};  // 2001
    ASSERT_EQ(utimensat(AT_FDCWD, db.c_str(), vecchio, 0), 0);
    EXPECT_EQ(conta(db), 2);
    EXPECT_EQ(accesso(), 978307200);
    const std::string altro =
        prova::comeUtente(65534, [&] { return std::to_string(conta(db).value_or(-1)); });
    EXPECT_EQ(altro, "2");
}

// A fifo where the log's index should be is not opened at all: a writer waiting on it stays
// waiting, and the log is read as one no client has open.
TEST(StratoSolaLettura, UnaFifoAccantoNonSiApre) {
    prova::CartellaTemporanea casa;
    const fs::path db = casa / "db";
    prova::sqlite(casa / "lavoro/db", std::string("PRAGMA journal_mode = WAL;") + prova::codaDiDue);
    {
        prova::ScrittoreAperto client(casa / "lavoro/db");
        client.esegui("SELECT count(*) FROM local_operazioni;");
        prova::copiaComeDopoUnCrollo(casa / "lavoro/db", db, {"-wal"});
    }
    const fs::path fifo = db.string() + "-shm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int aperta[2];
    ASSERT_EQ(pipe(aperta), 0);
    const pid_t scrittore = fork();
    if (scrittore == 0) {
        close(aperta[0]);
        if (open(fifo.c_str(), O_WRONLY) >= 0) std::ignore = write(aperta[1], "x", 1);
        _exit(0);
    }
    close(aperta[1]);
    // Once the writer sleeps it waits in its open, the one thing it does.
    const fs::path statoScrittore = "/proc/" + std::to_string(scrittore) + "/stat";
    for (int i = 0; i < 1000; ++i) {
        const std::string riga = prova::leggiFile(statoScrittore);
        const auto chiusa = riga.rfind(')');
        if (chiusa != std::string::npos && riga.substr(chiusa + 2, 1) == "S") break;
        usleep(1000);
    }
    EXPECT_EQ(conta(db), 2);
    struct pollfd attesa {
        aperta[0], POLLIN, 0
    };
    EXPECT_EQ(poll(&attesa, 1, 300), 0) << "the writer was let go";
    kill(scrittore, SIGKILL);
    waitpid(scrittore, nullptr, 0);
    close(aperta[0]);
}

// A database named through its held folder is that folder's, whatever is put at the folder's
// name before SQLite opens it: a link out of the home, or a mount over the folder above it
// with a database of its own at the same place (by name, the layer would read that one). When
// the held folder is gone, or the database in it became a link, nothing is read: never the
// database a link at the folder's old name (as the kernel names a removed folder) leads to.
TEST(StratoSolaLettura, NominatoTramiteLaSuaCartellaTenutaSiLeggeQuello) {
    enum class AlSuoPosto { collegamento, montaggio, cartellaTolta, databaseCollegato };
    struct Caso {
        AlSuoPosto alSuoPosto;
        const char* nome;
        const char* atteso;  // the count read, then the form told of the file
    };
    const Caso casi[] = {
        {AlSuoPosto::collegamento, "a link in the folder's place", "2 semplice"},
        {AlSuoPosto::montaggio, "a mount over the folder above", "2 semplice"},
        {AlSuoPosto::cartellaTolta, "the folder removed", "nessuna illeggibile"},
        {AlSuoPosto::databaseCollegato, "the database become a link", "nessuna nonDatabase"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        prova::CartellaTemporanea casa;
        const fs::path cartella = casa / "Library/coda";
        prova::sqlite(cartella / "db", prova::codaDiDue);
        const std::string cinque = std::string(prova::codaDiDue) +
                                   "INSERT INTO local_operazioni(dati) VALUES (1), (2), (3);";
        prova::sqlite(casa / "fuori/db", cinque);
        const auto esito = prova::inIsolamento([&]() -> std::string {
            const auto posto = piattaforma::apriPosto(cartella / "db", casa.percorso(),
                                                      piattaforma::Collegamenti::dentroCasa);
            if (!posto.cartella) return "not held";
            switch (caso.alSuoPosto) {
                case AlSuoPosto::collegamento:
                    fs::rename(cartella, casa / "Library/altrove");
                    fs::create_directory_symlink(casa / "fuori", cartella);
                    break;
                case AlSuoPosto::montaggio:
                    if (!prova::montaTmpfs((casa / "Library").string())) return "no tmpfs";
                    prova::sqlite(cartella / "db", cinque);
                    break;
                case AlSuoPosto::cartellaTolta:
                    fs::rename(cartella / "db", casa / "db-spostato");
                    fs::remove(cartella);
                    fs::create_directory_symlink(casa / "fuori", cartella.string() + " (deleted)");
                    break;
                case AlSuoPosto::databaseCollegato:
                    fs::rename(cartella / "db", casa / "db-spostato");
                    fs::create_symlink(casa / "fuori/db", cartella / "db");
                    break;
            }
            const fs::path tramite = piattaforma::percorsoTramite(posto);
            const auto letti = conta(tramite);
            const auto forma = formaDatabase(tramite);
            return (letti ? std::to_string(*letti) : "nessuna") + " " +
                   (forma == FormaDatabase::semplice      ? "semplice"
                    : forma == FormaDatabase::illeggibile ? "illeggibile"
                    : forma == FormaDatabase::nonDatabase ? "nonDatabase"
                                                          : "altro");
        });
        if (!esito) GTEST_SKIP() << "no private mount namespace here";
        EXPECT_EQ(*esito, caso.atteso);
    }
}

// A rollback keeps the pages it writes back where they lie in the journal, not as copies: one
// far larger than the layer may keep is read all the same. Past what even keeping their places
// takes it is refused, and said to be so; nothing of either reaches the disk, the temporary
// folder included.
TEST(StratoSolaLettura, OltreLaMemoriaConcessaLoDiceENonScriveAltrove) {
    prova::CartellaTemporanea casa;
    // 300 rows of 3000 bytes, each rewritten to 2000 by a writer that died: the rollback
    // writes every page back, about 1.2 MB.
    prova::sqlite(casa / "lavoro/db",
                  "CREATE TABLE local_operazioni(id INTEGER PRIMARY KEY, dati BLOB);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
                  " INSERT INTO local_operazioni(dati) SELECT randomblob(3000) FROM n;");
    {
        prova::ScrittoreAperto client(casa / "lavoro/db");
        client.esegui(
            "PRAGMA cache_size = 2; BEGIN; UPDATE local_operazioni SET dati = randomblob(2000);");
        prova::copiaComeDopoUnCrollo(casa / "lavoro/db", casa / "casa/db", {"-journal"});
    }
    constexpr const char* byte = "SELECT sum(length(dati)) FROM local_operazioni";
    fs::create_directories(casa / "tmp");
    const char* prima = getenv("TMPDIR");
    const std::optional<std::string> tmpdir =
        prima ? std::optional<std::string>(prima) : std::nullopt;
    setenv("TMPDIR", (casa / "tmp").c_str(), 1);
    const auto fermo = prova::intatto(casa.percorso());
    {
        const auto stretta = sistema()->apri(casa / "casa/db", 64 << 10);
        ASSERT_TRUE(stretta);
        EXPECT_EQ(stretta->numero(byte), 300 * 3000);
        EXPECT_EQ(stretta->guasto(), Guasto::nessuno);

        const auto strettissima = sistema()->apri(casa / "casa/db", 4 << 10);
        ASSERT_TRUE(strettissima);
        EXPECT_EQ(strettissima->numero(byte), std::nullopt);
        EXPECT_EQ(strettissima->guasto(), Guasto::spazio);

        const auto larga = sistema()->apri(casa / "casa/db");
        ASSERT_TRUE(larga);
        EXPECT_EQ(larga->numero(byte), 300 * 3000);
        EXPECT_EQ(larga->guasto(), Guasto::nessuno);
    }
    if (tmpdir)
        setenv("TMPDIR", tmpdir->c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(prova::intatto(casa.percorso()), fermo);
}

// A client writing the log while it is read may copy it into the database, but not start it
// over from its beginning: the reader's pages in it would then be another transaction's. With
// no client when the read begins there is no index to hold the log by: a client that comes
// meanwhile is free to do both, and the connection says so rather than give a mix.
TEST(StratoSolaLettura, IlClientNonCambiaIlLogMentreSiLeggeOSiVede) {
    struct Caso {
        const char* nome;
        bool clientGiaAperto;
    };
    for (const Caso& caso : {Caso{"client already there", true}, Caso{"client comes", false}}) {
        SCOPED_TRACE(caso.nome);
        prova::CartellaTemporanea casa;
        const fs::path db = casa / "db";
        prova::sqlite(casa / "lavoro/db",
                      "PRAGMA journal_mode = WAL;"
                      "CREATE TABLE local_operazioni(id INTEGER PRIMARY KEY, dati BLOB);");
        {
            prova::ScrittoreAperto primo(casa / "lavoro/db");
            primo.esegui(
                "PRAGMA wal_autocheckpoint = 0;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                " INSERT INTO local_operazioni(dati) SELECT zeroblob(3000) FROM n;");
            prova::copiaComeDopoUnCrollo(casa / "lavoro/db", db, {"-wal"});  // no index
        }
        std::optional<prova::ScrittoreAperto> client;
        if (caso.clientGiaAperto) {
            client.emplace(db);
            client->esegui("SELECT count(*) FROM local_operazioni;");  // the index made
        }
        const auto c = sistema()->apri(db);
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->esegui("PRAGMA cache_size = 2"));  // every page read again from the files
        ASSERT_TRUE(c->esegui("BEGIN"));
        constexpr const char* somma = "SELECT count(*), sum(length(dati)) FROM local_operazioni";
        using Righe = std::vector<std::vector<std::string>>;
        const Righe attese{{"200", "600000", "", ""}};
        EXPECT_EQ(c->righe(somma), attese);
        // Everything copied into the database, then a new transaction that would overwrite the
        // log from its first frame if nobody were reading it.
        if (!client) client.emplace(db);
        client->esegui(
            "PRAGMA wal_autocheckpoint = 0; PRAGMA wal_checkpoint; DELETE FROM local_operazioni;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
            " INSERT INTO local_operazioni(dati) SELECT randomblob(1000) FROM n;");
        const auto rilette = c->righe(somma);  // page by page again
        if (caso.clientGiaAperto) {
            EXPECT_EQ(rilette, attese);
            EXPECT_FALSE(c->disturbata());
        } else {
            EXPECT_TRUE(c->disturbata()) << "read again: " << testing::PrintToString(rilette);
        }
    }
}

// A hot journal of no pages whose tail names `altro` as the record of a commit across several
// databases, as SQLite writes it: the page number of the lock page, the name, its length and
// checksum, the journal's magic.
std::string giornaleCheNomina(const std::string& altro) {
    const std::string magia = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";
    const auto intero = [](std::uint32_t n) {
        return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                           static_cast<char>(n >> 8), static_cast<char>(n)};
    };
    std::string giornale =
        magia + intero(0) + intero(0x12345678) + intero(2) + intero(512) + intero(4096);
    giornale.resize(512, '\0');
    std::uint32_t somma = 0;
    for (const char c : altro) somma += static_cast<unsigned char>(c);
    return giornale + intero(0x40000000 / 4096 + 1) + altro +
           intero(static_cast<std::uint32_t>(altro.size())) + intero(somma) + magia;
}

// A hot journal may name any file as its commit record: only the database, its journal and its
// log are ever opened, so that file is never read, wherever it is and however large, and the
// rollback it asks for is refused.
TEST(StratoSolaLettura, UnGiornaleNonFaAprireAltriFile) {
    prova::CartellaTemporanea casa;
    prova::scriviFile(casa / "altrove/registro", std::string("altro-giornale\0", 15));
    prova::scriviFile(casa / "accanto/grande", "");
    fs::resize_file(casa / "accanto/grande", 64 << 20);  // hollow
    const fs::path db = casa / "documenti/db";
    for (const fs::path& altro : {casa / "altrove/registro", casa / "accanto/grande"}) {
        SCOPED_TRACE(altro);
        fs::remove(db);
        prova::sqlite(db, prova::codaDiDue);
        prova::scriviFile(db.string() + "-journal", giornaleCheNomina(altro.string()));
        const struct timespec vecchio[2] = {{978307200, 0}, {0, UTIME_OMIT}};  // 2001
        ASSERT_EQ(utimensat(AT_FDCWD, altro.c_str(), vecchio, 0), 0);
        const auto prima = prova::intatto(db.parent_path());
        EXPECT_EQ(conta(db), std::nullopt);
        struct stat dati {};
        ASSERT_EQ(stat(altro.c_str(), &dati), 0);
        EXPECT_EQ(dati.st_atim.tv_sec, 978307200) << "read";
        EXPECT_EQ(prova::intatto(db.parent_path()), prima);
    }
}

// Another process holding `byte` bytes of `file` from `da` exclusively, as a client's lock, until
// it goes.
class BloccoAltrui {
  public:
    BloccoAltrui(const fs::path& file, off_t da, off_t byte) {
        int pronto[2];
        if (pipe(pronto) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(file.c_str(), O_RDWR);
            struct flock blocco {};
            blocco.l_type = F_WRLCK;
            blocco.l_whence = SEEK_SET;
            blocco.l_start = da;
            blocco.l_len = byte;
            const char esito = fd >= 0 && fcntl(fd, F_SETLK, &blocco) == 0 ? 'y' : 'n';
            std::ignore = write(pronto[1], &esito, 1);
            for (;;) pause();
        }
        close(pronto[1]);
        char esito = 'n';
        preso_ = read(pronto[0], &esito, 1) == 1 && esito == 'y';
        close(pronto[0]);
    }
    ~BloccoAltrui() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    BloccoAltrui(const BloccoAltrui&) = delete;
    BloccoAltrui& operator=(const BloccoAltrui&) = delete;
    bool preso() const { return preso_; }

  private:
    pid_t pid_ = -1;
    bool preso_ = false;
};

// A lock held by another process is waited for about 3 seconds for the whole read, however
// often SQLite asks again, and then told as such: the database's own, or the one in the log's
// index that keeps a reader's mark.
TEST(StratoSolaLettura, UnBloccoSiAttendePochiSecondiInTutto) {
    struct Caso {
        const char* nome;
        const char* suffisso;
        off_t da, byte;
    };
    for (const Caso& caso :
         {Caso{"database", "", 0x40000002, 510}, Caso{"index", "-shm", 124, 1}}) {
        SCOPED_TRACE(caso.nome);
        prova::CartellaTemporanea casa;
        const fs::path db = casa / "db";
        prova::sqlite(casa / "lavoro/db",
                      std::string("PRAGMA journal_mode = WAL;") + prova::codaDiDue);
        {
            prova::ScrittoreAperto client(casa / "lavoro/db");
            client.esegui("SELECT count(*) FROM local_operazioni;");
            prova::copiaComeDopoUnCrollo(casa / "lavoro/db", db, {"-wal", "-shm"});
        }
        BloccoAltrui blocco(db.string() + caso.suffisso, caso.da, caso.byte);
        ASSERT_TRUE(blocco.preso());
        const auto inizio = std::chrono::steady_clock::now();
        const auto c = sistema()->apri(db);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->numero("SELECT count(*) FROM local_operazioni"), std::nullopt);
        EXPECT_EQ(c->numero("SELECT count(*) FROM sqlite_master"), std::nullopt);
        const auto attesa = std::chrono::steady_clock::now() - inizio;
        EXPECT_EQ(c->guasto(), Guasto::bloccato);
        // Waited for, once: a wait per SQLite retry came to about 300 seconds. The upper
        // bound is wide enough for a slow, loaded machine and still far below that.
        EXPECT_GE(attesa, std::chrono::milliseconds(2500));
        EXPECT_LT(attesa, std::chrono::seconds(60));
    }
}

}  // namespace
}  // namespace stores
