#pragma once
// A SQLite-compatible library loaded at run time, and read-only connections through it.
// No database library is linked into the program: the system's SQLite or the client app's
// SQLCipher is loaded from a path, privately (its symbols never enter the global scope).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stores/strato_sola_lettura.h"

struct sqlite3;
struct sqlite3_stmt;

namespace stores {

/// Inside a client app bundle, the encrypting library.
inline constexpr std::string_view libreriaCifrataNellApp =
    "Contents/Frameworks/sqlcipher.framework/sqlcipher";

class LibreriaSQLite : public std::enable_shared_from_this<LibreriaSQLite> {
    struct Chiave {};  // only `carica` makes libraries

  public:
    enum class Cifrata { no, si };

    /// One open database handle. Move-only: the handle is closed when its owner goes, and the
    /// library it came from lives at least as long.
    class Connessione {
      public:
        Connessione(std::shared_ptr<const LibreriaSQLite> libreria,
                    std::unique_ptr<StratoSolaLettura> strato, sqlite3* db);
        Connessione(Connessione&& altra) noexcept;
        Connessione& operator=(Connessione&& altra) noexcept;
        Connessione(const Connessione&) = delete;
        Connessione& operator=(const Connessione&) = delete;
        ~Connessione();

        /// Runs one statement that gives no results; true when it succeeded.
        bool esegui(const std::string& istruzione) const;
        /// Every row of the query as its first four columns in text (a NULL or a missing
        /// column is ""); none when the query cannot be compiled or does not run to its end.
        std::optional<std::vector<std::vector<std::string>>> righe(const std::string& query) const;
        /// The first column of the first row as a decimal integer ("+" or "-", then digits
        /// only, within 64 bits); none for no rows, NULL, blanks or any other text.
        std::optional<std::int64_t> numero(const std::string& query) const;
        /// Whether the query compiles against the database's schema: one that does and still
        /// gives no rows failed while it ran.
        bool compila(const std::string& query) const;
        /// Why the last read failed, when the file layer knows: a writer's lock held past the
        /// wait, or more to keep in memory than the layer allows.
        StratoSolaLettura::Guasto guasto() const;
        /// Whether a client may have changed the files while they were read unheld
        /// (`StratoSolaLettura::disturbata`): what was read may then mix two states.
        bool disturbata() const;

      private:
        void chiudi();
        std::shared_ptr<const LibreriaSQLite> libreria_;
        std::unique_ptr<StratoSolaLettura> strato_;  // goes after the handle
        sqlite3* db_ = nullptr;
    };

    /// Loads the library at `percorso` (a path, or a bare name for the loader's search) and
    /// resolves its entry points (the nine the queries use and the three of its registry of
    /// file layers); none when it cannot be loaded or lacks one of them.
    /// A loaded library is never unloaded, so repeated loads of one path are cheap.
    static std::shared_ptr<const LibreriaSQLite> carica(const std::string& percorso,
                                                        Cifrata cifrata);

    /// Opens the database file where it lies, never creating it, through a file layer of the
    /// connection's own (`StratoSolaLettura`) that opens the real files for reading only and
    /// keeps whatever SQLite writes while it reads (a hot journal's rollback, the log's index)
    /// in memory; data changes are refused besides (query_only), and a writer's lock is
    /// waited for up to 3 seconds in all. None when it cannot be opened: missing, not a regular
    /// file, or the library cannot register a layer. `memoria`: what the layer may keep.
    std::optional<Connessione> apri(const std::filesystem::path& file,
                                    std::int64_t memoria = StratoSolaLettura::memoriaMassima) const;

    /// Encryption was asked for and the library can encrypt (it exports `sqlite3_key`).
    bool cifrata() const { return cifrata_; }

    explicit LibreriaSQLite(Chiave) {}

  private:
    using Callback = int (*)(void*, int, char**, char**);

    bool cifrata_ = false;
    int (*open_)(const char*, sqlite3**, int, const char*) = nullptr;
    int (*exec_)(sqlite3*, const char*, Callback, void*, char**) = nullptr;
    int (*prepare_)(sqlite3*, const char*, int, sqlite3_stmt**, const char**) = nullptr;
    int (*step_)(sqlite3_stmt*) = nullptr;
    int (*finalize_)(sqlite3_stmt*) = nullptr;
    int (*close_)(sqlite3*) = nullptr;
    std::int64_t (*columnInt_)(sqlite3_stmt*, int) = nullptr;
    const unsigned char* (*columnText_)(sqlite3_stmt*, int) = nullptr;
    const char* (*errmsg_)(sqlite3*) = nullptr;
    StratoSolaLettura::Registro registro_;
};

}  // namespace stores
