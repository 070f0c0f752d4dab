// The safety copy and the moves to the Trash, timed from outside (bench/copia.sh).
//   bench-copia copia SORGENTE CASA   (SORGENTE inside CASA) the uninstall's safety copy of
//   SORGENTE into CASA/Documents,
//                                     progress on; SORGENTE is put back from CASA/.Trash after.
//   bench-copia cestino VOCE... CASA  each item into a freedesktop Trash in CASA and back,
//                                     printing the microseconds of each move, one line
//                                     per item in the order given.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/cestino.h"
#include "uninstall/disinstallazione.h"

namespace fs = std::filesystem;

namespace {

int copia(const fs::path& sorgente, const fs::path& casa) {
    records::Rapporto rapporto;
    rapporto.elementi = {{"file:" + sorgente.string(), records::Gruppo::dati, "Dati", "",
                          sorgente.string(), 0, true}};  // the report's size: not timed
    const base::Ambiente ambiente{casa, {}, base::Casa::prova};
    uninstall::Disinstallazione d(ambiente, rapporto, uninstall::Visto{},
                                  {{rapporto.elementi[0].id}, true, true});
    std::string ultima;
    std::size_t chiamate = 0;
    const auto esito = d.esegui([&](const std::string& fase, std::optional<double>) {
        ultima = fase;
        ++chiamate;
    });
    for (const auto& voce : fs::directory_iterator(casa / ".Trash")) fs::rename(voce, sorgente);
    fs::remove(casa / ".Trash");
    if (!esito.copia || !esito.nonTolti.empty() || chiamate < 3) {
        std::fprintf(stderr, "copia non riuscita\n");
        return 1;
    }
    return 0;
}

int cestino(int quante, char** voci, const fs::path& casa) {
    for (int i = 0; i < quante; ++i) {
        const fs::path voce = voci[i];
        const auto inizio = std::chrono::steady_clock::now();
        const auto arrivo = piattaforma::nelCestino(voce, casa / "Trash");
        const auto fine = std::chrono::steady_clock::now();
        if (!arrivo) return 1;
        std::printf("%.1f\n", std::chrono::duration<double, std::micro>(fine - inizio).count());
        fs::rename(*arrivo, voce);
        fs::remove(casa / "Trash" / "info" / (arrivo->filename().string() + ".trashinfo"));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string modo = argc > 1 ? argv[1] : "";
    if (modo == "copia" && argc == 4) return copia(argv[2], argv[3]);
    if (modo == "cestino" && argc >= 4) return cestino(argc - 3, argv + 2, argv[argc - 1]);
    std::fprintf(stderr, "uso: bench-copia copia SORGENTE CASA | cestino VOCE... CASA\n");
    return 2;
}
