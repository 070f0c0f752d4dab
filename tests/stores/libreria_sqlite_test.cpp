#include "stores/libreria_sqlite.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>

#include "platform/percorsi.h"
#include "tests/comune/cartella.h"
#include "tests/comune/database.h"
#include "tests/comune/impronte.h"

namespace stores {
namespace {
namespace fs = std::filesystem;
using Cifrata = LibreriaSQLite::Cifrata;

std::shared_ptr<const LibreriaSQLite> sistema() {
    return LibreriaSQLite::carica(piattaforma::libreriaSQLiteDiSistema, Cifrata::no);
}

// Open descriptors of this process that lead to `file`.
int descrittoriVerso(const fs::path& file) {
    int n = 0;
    std::error_code errore;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", errore))
        if (fs::read_symlink(fd.path(), errore) == file) ++n;
    return n;
}

class LibreriaSQLiteTest : public ::testing::Test {
  protected:
    prova::CartellaTemporanea cartella;
    fs::path db = cartella / "coda.sqlite";
};

TEST_F(LibreriaSQLiteTest, RifiutaCioCheNonEUnaLibreriaSQLite) {
    prova::scriviFile(cartella / "testo.so", "non sono una libreria");
    prova::scriviFile(cartella / "vuota.so", "");
    fs::create_symlink("/bin/true", cartella / "eseguibile.so");
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&getpid), &libc), 0);
    fs::create_symlink(libc.dli_fname, cartella / "libc-collegata.so");
    fs::create_symlink(cartella / "manca.so", cartella / "rotto.so");
    for (const auto& percorso :
         {cartella / "testo.so", cartella / "vuota.so", cartella / "eseguibile.so",
          cartella / "manca.so", cartella / "rotto.so", fs::path(cartella.percorso()),
          cartella / "libc-collegata.so", fs::path(LIBRERIA_INCOMPLETA)}) {
        SCOPED_TRACE(percorso);
        EXPECT_EQ(LibreriaSQLite::carica(percorso.string(), Cifrata::si), nullptr);
    }
}

TEST_F(LibreriaSQLiteTest, CifrataSoloQuandoChiestaEQuandoLaLibreriaCifra) {
    ASSERT_NE(sistema(), nullptr);
    EXPECT_FALSE(sistema()->cifrata());
    const auto sistemaCifrata =
        LibreriaSQLite::carica(piattaforma::libreriaSQLiteDiSistema, Cifrata::si);
    ASSERT_NE(sistemaCifrata, nullptr);
    EXPECT_FALSE(sistemaCifrata->cifrata());  // no sqlite3_key in the system's SQLite

    prova::conSQLCipher(cartella / "Tavelo.app");
    const fs::path cipher = cartella / "Tavelo.app" / libreriaCifrataNellApp;
    ASSERT_NE(LibreriaSQLite::carica(cipher.string(), Cifrata::si), nullptr);
    EXPECT_TRUE(LibreriaSQLite::carica(cipher.string(), Cifrata::si)->cifrata());
    EXPECT_FALSE(LibreriaSQLite::carica(cipher.string(), Cifrata::no)->cifrata());
}

TEST_F(LibreriaSQLiteTest, UnFileCheNonCEResta) {
    EXPECT_FALSE(sistema()->apri(db).has_value());
    EXPECT_FALSE(fs::exists(db));
    // The system's SQLite reads "file:" names as URIs; their options cannot add the create flag.
    const fs::path prima = fs::current_path();
    fs::current_path(cartella.percorso());
    EXPECT_FALSE(sistema()->apri("file:nuovo.sqlite?mode=rwc").has_value());
    fs::current_path(prima);
    EXPECT_TRUE(fs::is_empty(cartella.percorso()));
}

TEST_F(LibreriaSQLiteTest, LaConnessioneRifiutaLeScrittureENonCambiaNulla) {
    prova::sqlite(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
    const auto prima = prova::albero(cartella.percorso(), prova::Byte::hash);
    {
        auto c = sistema()->apri(db);
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->esegui("SELECT 1"));
        EXPECT_FALSE(c->esegui("INSERT INTO t VALUES (2)"));
        EXPECT_FALSE(c->esegui("CREATE TABLE u(y)"));
        EXPECT_FALSE(c->esegui("DROP TABLE t"));
        EXPECT_FALSE(c->esegui("questo non e' SQL"));
        EXPECT_EQ(c->numero("SELECT count(*) FROM t"), 1);
    }
    EXPECT_EQ(prova::albero(cartella.percorso(), prova::Byte::hash), prima);
}

TEST_F(LibreriaSQLiteTest, RigheSempreDiQuattroTesti) {
    prova::sqlite(db,
                  "CREATE TABLE t(a, b, c, d, e, f);"
                  "INSERT INTO t VALUES ('uno', 2, NULL, 4.5, 'cinque', 'sei');"
                  "INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL, NULL);");
    auto c = sistema()->apri(db);
    ASSERT_TRUE(c);
    using Righe = std::vector<std::vector<std::string>>;
    EXPECT_EQ(c->righe("SELECT * FROM t"), (Righe{{"uno", "2", "", "4.5"}, {"", "", "", ""}}));
    EXPECT_EQ(c->righe("SELECT a FROM t WHERE a = 'uno'"), (Righe{{"uno", "", "", ""}}));
    EXPECT_EQ(c->righe("SELECT a FROM t WHERE 0"), Righe{});
    EXPECT_EQ(c->righe("SELECT nulla FROM manca"), std::nullopt);
    // The first row comes, then the second fails: nothing of it is given.
    EXPECT_EQ(c->righe("SELECT 1 UNION ALL SELECT abs(-9223372036854775807 - 1)"), std::nullopt);
}

TEST_F(LibreriaSQLiteTest, NumeroSoloDaUnTestoDecimaleIntero) {
    prova::sqlite(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3);");
    auto c = sistema()->apri(db);
    ASSERT_TRUE(c);
    constexpr auto massimo = std::numeric_limits<std::int64_t>::max();
    constexpr auto minimo = std::numeric_limits<std::int64_t>::min();
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> casi{
        {"SELECT count(*) FROM t", 3},
        {"SELECT x FROM t WHERE 0", std::nullopt},
        {"SELECT NULL", std::nullopt},
        {"SELECT ''", std::nullopt},
        {"SELECT 'tre'", std::nullopt},
        {"SELECT ' 12'", std::nullopt},
        {"SELECT '12 '", std::nullopt},
        {"SELECT '1.5'", std::nullopt},
        {"SELECT 1.0", std::nullopt},
        {"SELECT '0x1F'", std::nullopt},
        {"SELECT '+'", std::nullopt},
        {"SELECT '-'", std::nullopt},
        {"SELECT '+-5'", std::nullopt},
        {"SELECT '--5'", std::nullopt},
        {"SELECT '+12'", 12},
        {"SELECT '-12'", -12},
        {"SELECT '007'", 7},
        {"SELECT '9223372036854775807'", massimo},
        {"SELECT '9223372036854775808'", std::nullopt},
        {"SELECT '-9223372036854775808'", minimo},
        {"SELECT '-9223372036854775809'", std::nullopt},
        {"SELECT '99999999999999999999999'", std::nullopt},
        {"SELECT 'non SQL", std::nullopt},
    };
    for (const auto& [query, atteso] : casi) EXPECT_EQ(c->numero(query), atteso) << query;
}

TEST_F(LibreriaSQLiteTest, LaConnessioneTieneVivaLaSuaLibreriaESiChiudeConLUltimoPadrone) {
    prova::sqlite(db, "CREATE TABLE t(x);");
    std::optional<LibreriaSQLite::Connessione> c = sistema()->apri(db);  // no other owner
    ASSERT_TRUE(c);
    EXPECT_EQ(c->numero("SELECT count(*) FROM sqlite_master"), 1);
    const int aperti = descrittoriVerso(db);
    EXPECT_GT(aperti, 0);

    LibreriaSQLite::Connessione spostata = std::move(*c);
    c.reset();  // what was moved away is not closed with the empty shell
    EXPECT_EQ(spostata.numero("SELECT count(*) FROM t"), 0);
    EXPECT_EQ(descrittoriVerso(db), aperti);

    spostata = std::move(*sistema()->apri(db));  // the handle it held is closed
    EXPECT_EQ(spostata.numero("SELECT count(*) FROM t"), 0);
    EXPECT_EQ(descrittoriVerso(db), aperti);
    { auto ultima = std::move(spostata); }
    EXPECT_EQ(descrittoriVerso(db), 0);
}

TEST_F(LibreriaSQLiteTest, FileRovinatiNonSiLeggonoMaiSenzaCadere) {
    prova::sqlite(db, "CREATE TABLE t(x); INSERT INTO t VALUES (randomblob(5000));");
    const std::string buono = prova::leggiFile(db);
    std::string casuale(4096, '\0');
    for (std::size_t i = 0; i < casuale.size(); ++i) casuale[i] = static_cast<char>(i * 7919 % 251);
    const std::vector<std::pair<std::string, std::string>> casi{
        {"casuale.sqlite", casuale},
        {"testo.sqlite", "questo non e' un database\n"},
        {"troncato.sqlite", buono.substr(0, 1500)},
        {"meta-intestazione.sqlite", buono.substr(0, 50)},
        {"intestazione-sola.sqlite", buono.substr(0, 100) + std::string(924, 'x')},
    };
    for (const auto& [nome, contenuto] : casi) {
        SCOPED_TRACE(nome);
        prova::scriviFile(cartella / nome, contenuto);
        if (auto c = sistema()->apri(cartella / nome)) {
            EXPECT_FALSE(c->numero("SELECT count(*) FROM t").has_value());
            std::ignore = c->righe("SELECT name FROM sqlite_master WHERE type = 'table'");
        }
        EXPECT_EQ(prova::leggiFile(cartella / nome), contenuto);
    }
    EXPECT_FALSE(sistema()->apri(cartella.percorso()) &&
                 sistema()->apri(cartella.percorso())->numero("SELECT 1").has_value());
}

TEST_F(LibreriaSQLiteTest, UnDatabaseCifratoSiApreSoloConLaSuaChiave) {
    prova::sqlcipher(db, "chiave giusta", "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2);");
    prova::conSQLCipher(cartella / "Tavelo.app");
    const auto cipher = LibreriaSQLite::carica(
        (cartella / "Tavelo.app" / libreriaCifrataNellApp).string(), Cifrata::si);
    ASSERT_TRUE(cipher && cipher->cifrata());
    const auto prima = prova::albero(cartella.percorso(), prova::Byte::hash);

    auto giusta = cipher->apri(db);
    ASSERT_TRUE(giusta && giusta->esegui("PRAGMA key = 'chiave giusta'"));
    EXPECT_EQ(giusta->numero("SELECT count(*) FROM t"), 2);

    auto sbagliata = cipher->apri(db);
    ASSERT_TRUE(sbagliata && sbagliata->esegui("PRAGMA key = 'altra chiave'"));
    EXPECT_EQ(sbagliata->numero("SELECT count(*) FROM sqlite_master"), std::nullopt);

    auto senza = sistema()->apri(db);
    ASSERT_TRUE(senza);
    EXPECT_EQ(senza->numero("SELECT count(*) FROM sqlite_master"), std::nullopt);
    giusta.reset();
    sbagliata.reset();
    senza.reset();
    EXPECT_EQ(prova::albero(cartella.percorso(), prova::Byte::hash), prima);
}

}  // namespace
}  // namespace stores
