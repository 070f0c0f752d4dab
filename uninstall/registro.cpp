#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>

#include "platform/copia.h"
#include "platform/scrittura.h"
#include "support/formati.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/passi.h"

namespace uninstall {
namespace fs = std::filesystem;

namespace {

// A hidden file of the folder holding the whole text, on disk; none when it cannot be made.
std::optional<fs::path> fileTemporaneo(const fs::path& cartella, const std::string& testo) {
    std::string modello = (cartella / ".disinstallazione-XXXXXX").string();
    const int fd = mkstemp(modello.data());
    if (fd < 0) return std::nullopt;
    const bool scritto = piattaforma::scriviTutto(fd, testo) && fchmod(fd, 0644) == 0;
    if (close(fd) == 0 && scritto) return modello;
    std::ignore = unlink(modello.c_str());  // ours and incomplete
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> scriviNuovo(const fs::path& cartella, const std::string& nome,
                                    const std::string& estensione, const std::string& testo) {
    const auto temporaneo = fileTemporaneo(cartella, testo);
    if (!temporaneo) return std::nullopt;
    for (int numero = 1; numero < 10000; ++numero) {
        const fs::path file = cartella / (conNumero(nome, numero) + estensione);
        const auto errore = piattaforma::rinominaSenzaSostituire(*temporaneo, file);
        if (!errore) return file;
        if (errore != std::errc::file_exists) break;
    }
    std::ignore = unlink(temporaneo->c_str());  // ours; no name could be taken
    return std::nullopt;
}

void Disinstallazione::scriviRegistro() {
    registra("");
    const std::pair<const char*, const std::vector<std::string>*> sezioni[] = {
        {"Tolti:", &esito_.tolti},
        {"Non tolti:", &esito_.nonTolti},
        {"Da fare a mano:", &esito_.daFareAMano}};
    for (const auto& [titolo, righe] : sezioni) {
        registra(titolo);
        for (const auto& riga : *righe) registra("  • " + riga);
    }

    std::error_code ignorato;
    fs::create_directories(ambiente_.documenti(), ignorato);  // the write below tells
    std::string testo;
    for (std::size_t i = 0; i < registro_.size(); ++i) testo += (i == 0 ? "" : "\n") + registro_[i];
    const auto file = scriviNuovo(
        ambiente_.documenti(), "Disinstallazione Tavelo " + support::dataPerNomi(), ".txt", testo);
    if (file) esito_.registro = file->string();
}

}  // namespace uninstall
