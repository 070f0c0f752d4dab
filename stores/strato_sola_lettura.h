#pragma once
// A SQLite file layer of the program's own, registered on a loaded library, through which a
// database is read where it lies without anything on disk changing. SQLite writes while it
// only reads: it rolls back a hot journal into the database, makes the log's shared-memory
// index, removes files it thinks it is done with. Through this layer the real files are only
// ever opened for reading; every write, truncation, removal, the index and any temporary file
// stay in this process's memory and go with the connection. Locks are SQLite's own on the
// real database file (shared, never more), so that a client writing in rollback mode is
// waited for, never misread; while a log is read, the client is kept from restarting it or
// copying past the reader, and a client that comes while no index was there to hold it by is
// seen afterwards (`disturbata`).

#include <cstdint>
#include <memory>
#include <set>
#include <string>

struct sqlite3_vfs;

namespace stores {

class StratoSolaLettura {
  public:
    /// The library's registry of layers (public C interface, `sqlite3_vfs_*`).
    struct Registro {
        sqlite3_vfs* (*trova)(const char*) = nullptr;
        int (*registra)(sqlite3_vfs*, int) = nullptr;
        int (*togli)(sqlite3_vfs*) = nullptr;
    };

    /// Why a read through the layer failed, when the layer knows.
    enum class Guasto {
        nessuno,
        bloccato,  // a writer held its lock longer than the wait allowed
        spazio,    // what SQLite wanted to keep in memory passed the limit
    };

    /// What the layer keeps in memory for one connection at most, unless told otherwise: the
    /// pages a rollback writes (those it read from the journal only as their places there),
    /// the files SQLite makes. More is refused as a full disk would be (`Guasto::spazio`).
    static constexpr std::int64_t memoriaMassima = std::int64_t{256} << 20;

    /// A new layer registered under a name of its own on the library (never as its default),
    /// keeping at most `memoria` bytes; none when the library has no default layer to borrow
    /// time and randomness from, or the registration fails. Unregistered when it goes, which
    /// must be after its connection.
    static std::unique_ptr<StratoSolaLettura> registra(const Registro& registro,
                                                       std::int64_t memoria = memoriaMassima);
    ~StratoSolaLettura();
    StratoSolaLettura(const StratoSolaLettura&) = delete;
    StratoSolaLettura& operator=(const StratoSolaLettura&) = delete;

    /// The name to give `sqlite3_open_v2` as its layer.
    const char* nome() const { return nome_.c_str(); }
    /// The last reason a read failed, as the layer saw it.
    Guasto guasto() const;
    /// Whether a client may have changed the files while they were read: a log was read with
    /// no real index to hold it by (no client had it open), and now there is one. A client
    /// that came meanwhile may have copied the log into the database or started it over, so
    /// what was read may mix two states.
    bool disturbata() const;

    // The state its files share, used by the layer's own functions.
    struct Stato;

  private:
    explicit StratoSolaLettura(const Registro& registro);
    Registro registro_;
    std::string nome_;
    std::unique_ptr<Stato> stato_;
    std::unique_ptr<sqlite3_vfs> vfs_;
};

}  // namespace stores
