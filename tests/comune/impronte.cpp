#include "tests/comune/impronte.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "tests/comune/cartella.h"

namespace prova {
namespace fs = std::filesystem;

namespace {

std::string byteDi(const fs::path& file, Byte byte) {
    const std::string contenuto = leggiFile(file);
    if (byte == Byte::interi) return contenuto;
    return std::to_string(contenuto.size()) + " byte, " +
           std::to_string(std::hash<std::string>{}(contenuto));
}

}  // namespace

std::map<std::string, std::string> albero(const fs::path& cartella, Byte byte) {
    std::map<std::string, std::string> voci;
    std::error_code errore;
    for (fs::recursive_directory_iterator voce(cartella, errore), fine; !errore && voce != fine;
         voce.increment(errore)) {
        const std::string nome = voce->path().lexically_relative(cartella).string();
        if (voce->is_symlink())
            voci[nome] = "L:" + fs::read_symlink(voce->path()).string();
        else if (voce->is_directory())
            voci[nome] = "D";
        else
            voci[nome] = "F:" + byteDi(voce->path(), byte);
    }
    return voci;
}

std::map<std::string, std::string> fotografia(const fs::path& cartella,
                                              const std::set<std::string>& fuori) {
    std::map<std::string, std::string> voci;
    std::error_code errore;
    for (fs::recursive_directory_iterator voce(cartella, errore), fine; !errore && voce != fine;
         voce.increment(errore)) {
        const auto relativo = voce->path().lexically_relative(cartella);
        if (voce.depth() == 0 && fuori.contains(relativo.string())) {
            voce.disable_recursion_pending();
            continue;
        }
        struct stat dati {};
        lstat(voce->path().c_str(), &dati);
        const std::string modo = std::to_string(dati.st_mode & 07777);
        if (S_ISLNK(dati.st_mode))
            voci[relativo] = "L:" + fs::read_symlink(voce->path()).string();
        else if (S_ISDIR(dati.st_mode))
            voci[relativo] = "D:" + modo;
        else if (S_ISFIFO(dati.st_mode))
            voci[relativo] = "P:" + modo;
        else
            voci[relativo] = "F:" + modo + ":" + leggiFile(voce->path());
    }
    return voci;
}

std::string impronta(const fs::path& voce) {
    std::error_code errore;
    const auto stato = fs::symlink_status(voce, errore);
    if (!fs::exists(stato)) return "-";
    if (fs::is_symlink(stato)) return "L:" + fs::read_symlink(voce).string();
    if (!fs::is_directory(stato)) return "F:" + leggiFile(voce);
    std::string testo = "D";
    for (const auto& [nome, valore] : albero(voce)) testo += "\n" + nome + "=" + valore;
    return testo;
}

std::map<std::string, std::string> intatto(const fs::path& cartella) {
    std::map<std::string, std::string> voci;
    const auto aggiungi = [&](const fs::path& percorso) {
        struct stat dati {};
        if (lstat(percorso.c_str(), &dati) != 0) {
            ADD_FAILURE() << "lstat " << percorso;
            return;
        }
        std::string voce =
            std::to_string(dati.st_mode) + " " + std::to_string(dati.st_size) + " m" +
            std::to_string(dati.st_mtim.tv_sec) + "." + std::to_string(dati.st_mtim.tv_nsec) +
            " c" + std::to_string(dati.st_ctim.tv_sec) + "." + std::to_string(dati.st_ctim.tv_nsec);
        if (S_ISREG(dati.st_mode))
            voce += " " + std::to_string(std::hash<std::string>{}(leggiFile(percorso)));
        else if (S_ISLNK(dati.st_mode))
            voce += " -> " + fs::read_symlink(percorso).string();
        voci[percorso.lexically_relative(cartella).string()] = voce;
    };
    aggiungi(cartella);
    for (const auto& voce : fs::recursive_directory_iterator(cartella)) aggiungi(voce.path());
    return voci;
}

}  // namespace prova
