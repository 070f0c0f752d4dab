#include "platform/applicazioni.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "platform/bundle.h"
#include "platform/plist.h"

namespace piattaforma {
namespace fs = std::filesystem;

struct AppInEsecuzione::Maniglia {
    explicit Maniglia(int descrittore) : fd(descrittore) {}
    Maniglia(const Maniglia&) = delete;
    Maniglia& operator=(const Maniglia&) = delete;
    ~Maniglia() {
        if (fd >= 0) std::ignore = close(fd);  // nothing to do if close fails here
    }
    int fd;
};

namespace {

int apriPidfd(int pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool pidfdFinito(int fd) {
    pollfd attesa{fd, POLLIN, 0};
    return poll(&attesa, 1, 0) > 0;
}

std::optional<int> numero(const std::string& nome) {
    int valore = 0;
    const auto fine = nome.data() + nome.size();
    auto [resto, errore] = std::from_chars(nome.data(), fine, valore);
    if (errore != std::errc() || resto != fine) return std::nullopt;
    return valore;
}

// "(deleted)" is appended by the kernel when the executable has been unlinked or moved.
// A plain readlink: the process table is read on every check, and most entries are not apps.
fs::path eseguibileDi(int pid) {
    const std::string collegamento = "/proc/" + std::to_string(pid) + "/exe";
    char percorso[4096];
    const ssize_t n = readlink(collegamento.c_str(), percorso, sizeof percorso);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof percorso) return {};
    return fs::path(std::string(percorso, static_cast<std::size_t>(n)));
}

// The real uid of a process: the first number of the "Uid:" line of its status; none when
// the process has gone or the line cannot be read.
std::optional<uid_t> utenteDi(int pid) {
    std::ifstream stato("/proc/" + std::to_string(pid) + "/status");
    for (std::string riga; std::getline(stato, riga);) {
        if (!riga.starts_with("Uid:")) continue;
        const auto inizio = riga.find_first_not_of(" \t", 4);
        if (inizio == std::string::npos) return std::nullopt;
        uid_t uid = 0;
        const char* fine = riga.data() + riga.size();
        const auto [resto, errore] = std::from_chars(riga.data() + inizio, fine, uid);
        if (errore != std::errc() || (resto != fine && *resto != '\t' && *resto != ' '))
            return std::nullopt;
        return uid;
    }
    return std::nullopt;
}

std::optional<std::string> nomeVisibile(const fs::path& bundle,
                                        const std::map<std::string, std::string>& testi) {
    for (const char* chiave : {"CFBundleDisplayName", "CFBundleName"})
        if (auto t = testi.find(chiave); t != testi.end()) return t->second;
    return bundle.stem().string();
}

}  // namespace

AppInEsecuzione::AppInEsecuzione(int pid, int pidfd, std::optional<std::string> bundleId,
                                 std::optional<std::string> nome)
    : pid_(pid),
      maniglia_(std::make_shared<Maniglia>(pidfd)),
      bundleId_(std::move(bundleId)),
      nome_(std::move(nome)) {}

void AppInEsecuzione::chiediUscita() const {
    if (maniglia_->fd >= 0)
        std::ignore = syscall(SYS_pidfd_send_signal, maniglia_->fd, SIGTERM, nullptr, 0);
}

bool AppInEsecuzione::terminata() const {
    return maniglia_->fd < 0 || pidfdFinito(maniglia_->fd);
}

std::vector<AppInEsecuzione> appInEsecuzione() {
    std::vector<int> pid;
    std::error_code errore;
    for (fs::directory_iterator voce("/proc", errore), fine; !errore && voce != fine;
         voce.increment(errore))
        if (auto n = numero(voce->path().filename().string())) pid.push_back(*n);
    std::sort(pid.begin(), pid.end());

    // Only the user's own apps, as a session lists them: run by root, the program must not
    // take other users' apps for this user's.
    const uid_t utente = getuid();
    std::vector<AppInEsecuzione> app;
    for (int p : pid) {
        const fs::path eseguibile = eseguibileDi(p);
        const auto bundle = bundleAttorno(eseguibile);
        if (!bundle) continue;
        // With the handle held, the executable and the owner are read again: the id could have
        // been reused by another program between the two looks. Still running afterwards, the
        // process read is the one the handle holds.
        const int fd = apriPidfd(p);
        if (fd < 0) continue;
        if (eseguibileDi(p) != eseguibile || utenteDi(p) != utente || pidfdFinito(fd)) {
            std::ignore = close(fd);  // nothing to do if close fails here
            continue;
        }
        const auto testi = testiPlist(*bundle / "Contents" / "Info.plist");
        std::optional<std::string> id;
        std::optional<std::string> nome = bundle->stem().string();
        if (testi) {
            if (auto t = testi->find("CFBundleIdentifier"); t != testi->end()) id = t->second;
            nome = nomeVisibile(*bundle, *testi);
        }
        app.emplace_back(p, fd, std::move(id), std::move(nome));
    }
    return app;
}

}  // namespace piattaforma
