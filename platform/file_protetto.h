#pragma once
// Reading a file that only an administrator may have written: a setting that gives rights
// must never come from a file another user could have put or changed.

#include <cstddef>
#include <filesystem>
#include <string>

namespace piattaforma {

struct FileProtetto {
    enum class Stato {
        assente,      ///< neither the folder nor the file is there
        letto,        ///< `contenuto` holds it
        nonProtetto,  ///< a link, not root's, writable by group or others, or in such a folder
        illeggibile,  ///< not a regular file, too large, or a read failed
    };
    Stato stato = Stato::assente;
    std::string contenuto;
};

/// The file `nome` of `cartella`, taken only when the folder (never a link as its last
/// component) and the file (never a link) both belong to root and neither can be written by
/// group or others; checked on the descriptors that are read, at most `massimo` bytes.
FileProtetto leggiFileProtetto(const std::filesystem::path& cartella, const std::string& nome,
                               std::size_t massimo);

}  // namespace piattaforma
