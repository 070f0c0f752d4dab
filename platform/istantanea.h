#pragma once
// A private copy of a SQLite database, to be read in place of the user's file. SQLite may
// write while it only reads: it rolls back a journal it finds hot, replays and removes a
// write-ahead log, makes and removes the log's index, and it opens by name, so a name swapped
// for a fifo would block it. The copy is taken from the opened real file and from the journal
// and log beside that file (not beside a link to it), into a folder of the program's own
// outside the home: whatever SQLite then does happens to the copy alone.

#include <filesystem>
#include <optional>

namespace piattaforma {

class Istantanea {
  public:
    /// Copies the database at `database` (a link to it is followed to the real file), with
    /// the "-wal" and "-journal" files beside the real file when they exist, into a new
    /// folder that lies outside `fuoriDa`. While it copies it holds a shared lock of the kind
    /// SQLite readers take, so that a client writing in rollback mode cannot change the file
    /// half-way; it waits up to 3 seconds for a writer's lock. None when the database is not
    /// a regular file once opened (a fifo, a device, a folder: refused without waiting), when
    /// a file beside it exists but is not a regular file, when the lock cannot be had, or when
    /// no private folder can be made or filled. Nothing is ever written beside the database.
    static std::optional<Istantanea> di(const std::filesystem::path& database,
                                        const std::filesystem::path& fuoriDa);

    /// The copy of the database; its journal or log, when copied, lies beside it.
    const std::filesystem::path& database() const { return database_; }

    Istantanea(Istantanea&& altra) noexcept;
    Istantanea& operator=(Istantanea&& altra) noexcept;
    Istantanea(const Istantanea&) = delete;
    Istantanea& operator=(const Istantanea&) = delete;
    /// Removes the private folder with everything in it.
    ~Istantanea();

  private:
    explicit Istantanea(std::filesystem::path cartella);
    void togli();

    std::filesystem::path cartella_;
    std::filesystem::path database_;
};

}  // namespace piattaforma
