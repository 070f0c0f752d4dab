#pragma once
// Real SQLite databases for the tests: made by Debian's sqlite3 and sqlcipher tools, and held
// open by a live sqlite3 process the way the client holds its own.

#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <string>

namespace prova {

/// A queue table of two unsent changes of 3000 bytes each.
inline constexpr const char* codaDiDue =
    "CREATE TABLE local_operazioni(id INTEGER PRIMARY KEY, dati BLOB);"
    "INSERT INTO local_operazioni(dati) VALUES (randomblob(3000)), (randomblob(3000));";

/// Runs `sql` on `db` (folders made) with the sqlite3 tool; the test fails when the tool does.
void sqlite(const std::filesystem::path& db, const std::string& sql);

/// Runs `sql` on `db` with the sqlcipher tool after keying it with `chiave`.
void sqlcipher(const std::filesystem::path& db, const std::string& chiave, const std::string& sql);

/// Where Debian's SQLCipher library is: the file the dynamic loader opens for its soname, as
/// the program's own loader finds a system library. Empty (and a test failure) when missing.
std::filesystem::path libreriaSQLCipher();

/// Puts Debian's SQLCipher library where the client app carries its own, inside `app`.
void conSQLCipher(const std::filesystem::path& app);

/// Copies the files of a database held by a writer (`da`, and `da` + each suffix, which must
/// exist) to `a`, as they lie on disk at that moment: what a crash would leave.
void copiaComeDopoUnCrollo(const std::filesystem::path& da, const std::filesystem::path& a,
                           std::initializer_list<const char*> suffissi);

/// A sqlite3 process holding `db` open until it goes, as a running client would; with a
/// `chiave`, a sqlcipher process that has keyed it.
class ScrittoreAperto {
  public:
    explicit ScrittoreAperto(const std::filesystem::path& db, const std::string& chiave = "");
    ~ScrittoreAperto();
    ScrittoreAperto(const ScrittoreAperto&) = delete;
    ScrittoreAperto& operator=(const ScrittoreAperto&) = delete;

    /// Runs `sql` in the open session and waits until the tool has done it.
    void esegui(const std::string& sql);

  private:
    pid_t pid_ = -1;
    int ingresso_ = -1;
    int uscita_ = -1;
};

}  // namespace prova
