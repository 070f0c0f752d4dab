#include "tests/comune/cartella.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace prova {
namespace fs = std::filesystem;

CartellaTemporanea::CartellaTemporanea() {
    std::string modello = (fs::temp_directory_path() / "disinstalla-prova-XXXXXX").string();
    if (!mkdtemp(modello.data())) ADD_FAILURE() << "mkdtemp failed";
    percorso_ = modello;
}

CartellaTemporanea::~CartellaTemporanea() {
    std::error_code errore;
    // Tests may leave folders without permissions behind; give them back before removing.
    for (auto voce = fs::recursive_directory_iterator(percorso_, errore);
         !errore && voce != fs::recursive_directory_iterator(); voce.increment(errore))
        if (!voce->is_symlink())
            fs::permissions(voce->path(), fs::perms::owner_all, fs::perm_options::add, errore);
    fs::remove_all(percorso_, errore);
}

void scriviFile(const fs::path& file, std::string_view contenuto) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contenuto.data(), static_cast<std::streamsize>(contenuto.size()));
}

std::string leggiFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream testo;
    testo << in.rdbuf();
    return testo.str();
}

void scriviScript(const fs::path& file, std::string_view corpo) {
    scriviFile(file, "#!/bin/sh\n" + std::string(corpo));
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

void riempi(const fs::path& cartella, int file, int perCartella) {
    for (int i = 0; i < file; ++i) {
        const fs::path dove = cartella / ("cartella " + std::to_string(i / perCartella));
        std::string contenuto(static_cast<std::size_t>(i % 3000), static_cast<char>('a' + i % 26));
        scriviFile(dove / ("file " + std::to_string(i) + ".dat"), contenuto + std::to_string(i));
    }
    scriviFile(cartella / ".nascosto", "nascosto");
}

}  // namespace prova
