#include <array>
#include <cstdio>
#include <random>

#include "platform/cestino.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/passi.h"

namespace uninstall {
namespace fs = std::filesystem;

namespace {

// Something is at the path, a dangling link included: the item is the link.
bool presente(const fs::path& percorso) {
    std::error_code errore;
    return fs::exists(fs::symlink_status(percorso, errore));
}

// The item's folder, with every link above it resolved, lies inside the home: moving it
// touches nothing elsewhere, even when a folder of the home is a link to outside.
bool dentro(const fs::path& casa, const fs::path& voce) {
    std::error_code errore;
    const fs::path cima = fs::canonical(casa, errore);
    if (errore) return false;
    const fs::path cartella = fs::weakly_canonical(voce.parent_path(), errore);
    if (errore) return false;
    const fs::path relativo = cartella.lexically_relative(cima);
    return !relativo.empty() && *relativo.begin() != "..";
}

// Test mode: into the home's own ".Trash", a real folder of the home, never a link out of it.
std::optional<fs::path> nelCestinoDiProva(const fs::path& casa, const fs::path& voce) {
    if (!dentro(casa, voce)) return std::nullopt;
    const fs::path cestino = casa / ".Trash";
    std::error_code errore;
    fs::create_directories(cestino, errore);  // it may exist already
    if (!fs::is_directory(fs::symlink_status(cestino, errore))) return std::nullopt;
    const std::string nome = ultimoComponente(voce.string());
    for (int tentativo = 0; tentativo < 8; ++tentativo) {
        const fs::path arrivo = cestino / (nome + " " + suffissoCasuale());
        if (piattaforma::sposta(voce, arrivo)) return arrivo;
        if (!presente(arrivo)) return std::nullopt;  // refused; a taken name is drawn anew
    }
    return std::nullopt;
}

}  // namespace

std::string suffissoCasuale() {
    std::random_device casuale;
    std::array<unsigned char, 16> byte{};
    for (auto& b : byte) b = static_cast<unsigned char>(casuale());
    byte[6] = static_cast<unsigned char>((byte[6] & 0x0F) | 0x40);  // version 4
    byte[8] = static_cast<unsigned char>((byte[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string testo;
    char cifre[3];
    for (std::size_t i = 0; i < byte.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) testo += '-';
        std::snprintf(cifre, sizeof cifre, "%02X", byte[i]);
        testo += cifre;
    }
    return testo.substr(0, 6);
}

void Disinstallazione::nelCestino(const records::Elemento& elemento) {
    if (!elemento.percorso) return;
    const std::string& percorso = *elemento.percorso;
    if (!presente(percorso)) {
        registra("Gia' assente: " + percorso);
        return;
    }
    const auto arrivo = ambiente_.prova ? nelCestinoDiProva(ambiente_.casa, percorso)
                                        : piattaforma::nelCestino(percorso);
    if (!arrivo || presente(percorso)) {
        registra("NON spostato: " + percorso);
        esito_.nonTolti.push_back(elemento.titolo + ": " + percorso);
        return;
    }
    registra("Nel Cestino: " + percorso);
    esito_.tolti.push_back(elemento.titolo + " — " + ultimoComponente(percorso));
}

}  // namespace uninstall
