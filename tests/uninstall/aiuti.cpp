#include "tests/uninstall/aiuti.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/applicazioni.h"
#include "platform/copia.h"
#include "platform/descrittore.h"
#include "tests/comune/cartella.h"

namespace prova {
namespace fs = std::filesystem;

std::map<std::string, std::string> albero(const fs::path& cartella) {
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
            voci[nome] = "F:" + leggiFile(voce->path());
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

void riempi(const fs::path& cartella, int file, int perCartella) {
    for (int i = 0; i < file; ++i) {
        const fs::path dove = cartella / ("cartella " + std::to_string(i / perCartella));
        std::string contenuto(static_cast<std::size_t>(i % 3000), static_cast<char>('a' + i % 26));
        scriviFile(dove / ("file " + std::to_string(i) + ".dat"), contenuto + std::to_string(i));
    }
    scriviFile(cartella / ".nascosto", "nascosto");
}

fs::path bundleFinto(const fs::path& app, const std::string& id, const std::string& nome,
                     const fs::path& programma) {
    std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "<key>CFBundleIdentifier</key><string>" +
        id + "</string>\n";
    if (!nome.empty()) plist += "<key>CFBundleName</key><string>" + nome + "</string>\n";
    plist += "</dict>\n</plist>\n";
    scriviFile(app / "Contents" / "Info.plist", plist);
    const fs::path eseguibile = app / "Contents" / "MacOS" / "programma";
    fs::create_directories(eseguibile.parent_path());
    fs::copy_file(programma, eseguibile);
    fs::permissions(eseguibile, fs::perms::owner_all);
    return eseguibile;
}

pid_t avviaApp(const fs::path& eseguibile, const std::vector<std::string>& argomenti) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(eseguibile.c_str(), argv.data());
        _exit(127);
    }
    // Ready once the new process runs the bundle's executable, not the test's any more.
    for (int stato = 0; waitpid(pid, &stato, WNOHANG) == 0;) {
        const auto app = piattaforma::appInEsecuzione();
        if (std::any_of(app.begin(), app.end(), [&](const auto& a) { return a.pid() == pid; }))
            return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;  // it could not start
}

std::vector<std::string> righe(const std::string& testo) {
    std::vector<std::string> lista;
    std::size_t inizio = 0;
    for (std::size_t fine; (fine = testo.find('\n', inizio)) != std::string::npos;
         inizio = fine + 1)
        lista.push_back(testo.substr(inizio, fine - inizio));
    lista.push_back(testo.substr(inizio));
    return lista;
}

std::int64_t copiaComeLaCopiaDiSicurezza(const std::filesystem::path& da,
                                         const std::filesystem::path& a) {
    const auto sopra = piattaforma::apri(da.parent_path(), O_PATH | O_DIRECTORY);
    const auto in = piattaforma::apri(a.parent_path(), O_PATH | O_DIRECTORY);
    std::int64_t mancanti = 0;
    const piattaforma::OsservaCopia osserva{{}, [&](piattaforma::Mancanza) { ++mancanti; }, {}};
    if (!sopra || !in ||
        !piattaforma::copiaAlbero(sopra.fd(), da.filename(), in.fd(), a.filename(), osserva))
        return -1;
    return mancanti;
}

}  // namespace prova
