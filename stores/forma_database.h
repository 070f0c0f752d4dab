#pragma once
// What a database file can be told to be before it is read: the reason given when it cannot
// be read depends on it (a plain database needs no key; a folder is no database at all).

#include <filesystem>

namespace stores {

enum class FormaDatabase {
    // Not a regular file once opened (a folder, a fifo, a device, a link where none is
    // followed), or of a size no database has: every database, encrypted or not, is whole
    // pages of 512 bytes or more.
    nonDatabase,
    illeggibile,  // missing, or refused by the system: nothing tells what it is
    semplice,     // begins with the header of a plain SQLite database
    altro,        // anything else: an encrypted database looks like any other bytes
};

/// The form of the file at `percorso` (a link followed, but for a name given through a held
/// folder, opened as it stands), opened without ever waiting on it or changing its access
/// time where the system allows.
FormaDatabase formaDatabase(const std::filesystem::path& percorso);

}  // namespace stores
