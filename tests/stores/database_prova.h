#pragma once
// Real databases for the store tests: made by Debian's sqlite3 and sqlcipher tools, and held
// open by a live sqlite3 process the way the client holds its own.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace prova {

/// Runs `sql` on `db` (folders made) with the sqlite3 tool; the test fails when the tool does.
void sqlite(const std::filesystem::path& db, const std::string& sql);

/// Runs `sql` on `db` with the sqlcipher tool after keying it with `chiave`.
void sqlcipher(const std::filesystem::path& db, const std::string& chiave, const std::string& sql);

/// Puts Debian's SQLCipher library where the client app carries its own, inside `app`.
void conSQLCipher(const std::filesystem::path& app);

/// Every file of the folder (not below it) with its size and a hash of its content: equal
/// snapshots mean that nothing was changed, added or left behind.
std::map<std::string, std::string> fotografia(const std::filesystem::path& cartella);

/// A sqlite3 process holding `db` open until it goes, as a running client would.
class ScrittoreAperto {
  public:
    explicit ScrittoreAperto(const std::filesystem::path& db);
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
