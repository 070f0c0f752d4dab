#include "platform/applicazioni.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <tuple>

#include "platform/bundle.h"
#include "platform/cartella.h"
#include "platform/descrittore.h"
#include "platform/info_plist.h"

namespace piattaforma {
namespace fs = std::filesystem;

struct AppInEsecuzione::Maniglia {
    explicit Maniglia(int descrittore) : pidfd(descrittore) {}
    Descrittore pidfd;
};

namespace {

int apriPidfd(int pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool pidfdFinito(int fd) {
    pollfd attesa{fd, POLLIN, 0};
    return poll(&attesa, 1, 0) > 0;
}

std::optional<int> numero(std::string_view nome) {
    int valore = 0;
    const auto fine = nome.data() + nome.size();
    auto [resto, errore] = std::from_chars(nome.data(), fine, valore);
    if (errore != std::errc() || resto != fine) return std::nullopt;
    return valore;
}

// The ids of the processes in the held /proc, ascending. The table is read on every check and
// most of its entries are not apps: names only, no path objects.
std::vector<int> processi(const Descrittore& proc) {
    std::vector<int> pid;
    for (const auto& voce : nomiOppureNessuno(proc.fd()))
        if (auto n = numero(voce)) pid.push_back(*n);
    std::sort(pid.begin(), pid.end());
    return pid;
}

// The text of `nome` beneath the held /proc; empty when it cannot be read.
std::string testoDi(const Descrittore& proc, const char* nome) {
    std::string testo;
    const Descrittore file(openat(proc.fd(), nome, O_RDONLY | O_CLOEXEC));
    if (!file) return testo;
    char blocco[4096];
    for (ssize_t n; (n = read(file.fd(), blocco, sizeof blocco)) > 0;) testo.append(blocco, n);
    return testo;
}

// The kernel's own threads, ascending: the children of kthreadd (they and the helper programs
// the kernel itself starts), never a user's app, yet most of /proc on an idle machine, each
// costing a failed lookup of its executable. Empty when
// process 2 is not kthreadd (in a process-id namespace it is an ordinary process, whose
// children must be looked at) or the list cannot be read.
std::vector<int> threadDelKernel(const Descrittore& proc) {
    constexpr unsigned long pfKthread = 0x00200000;
    std::vector<int> pid;
    // The flags are the seventh field after the name, which ends at the last ')'.
    const std::string stato = testoDi(proc, "2/stat");
    const auto nome = stato.rfind(')');
    if (nome == std::string::npos) return pid;
    std::istringstream campi(stato.substr(nome + 1));
    std::string campo;
    for (int i = 0; i < 7; ++i) campi >> campo;
    unsigned long flag = 0;
    if (std::from_chars(campo.data(), campo.data() + campo.size(), flag).ec != std::errc() ||
        !(flag & pfKthread))
        return pid;
    std::istringstream figli(testoDi(proc, "2/task/2/children"));
    for (int p; figli >> p;) pid.push_back(p);
    std::sort(pid.begin(), pid.end());
    return pid;
}

using Percorso = std::array<char, 4096>;

// The executable of a process as the kernel gives it, in `percorso`; empty when it cannot be
// read. "(deleted)" is appended by the kernel when the executable has been unlinked or moved.
// Read beneath the held /proc, which spares the kernel a lookup of "/proc" per process.
std::string_view eseguibileDi(const Descrittore& proc, int pid, Percorso& percorso) {
    char collegamento[32];
    std::snprintf(collegamento, sizeof collegamento, "%d/exe", pid);
    const ssize_t n = readlinkat(proc.fd(), collegamento, percorso.data(), percorso.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= percorso.size()) return {};
    return {percorso.data(), static_cast<std::size_t>(n)};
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
    if (maniglia_->pidfd)
        std::ignore = syscall(SYS_pidfd_send_signal, maniglia_->pidfd.fd(), SIGTERM, nullptr, 0);
}

bool AppInEsecuzione::terminata() const {
    return !maniglia_->pidfd || pidfdFinito(maniglia_->pidfd.fd());
}

std::vector<AppInEsecuzione> appInEsecuzione(std::optional<unsigned> perUtente) {
    // Only one user's apps, as that user's session lists them: run by root, the program must
    // not take other users' apps for this user's.
    const uid_t utente = perUtente.value_or(getuid());
    std::vector<AppInEsecuzione> app;
    const auto aperta = apri("/proc", O_RDONLY | O_DIRECTORY);
    if (!aperta) return app;
    const Descrittore& proc = *aperta;
    const std::vector<int> delKernel = threadDelKernel(proc);
    Percorso primo, secondo;
    for (int p : processi(proc)) {
        if (std::binary_search(delKernel.begin(), delKernel.end(), p)) continue;
        const std::string_view eseguibile = eseguibileDi(proc, p, primo);
        // The kernel's path has no doubled or trailing slashes: without this text the
        // executable cannot lie in X.app/Contents/MacOS/, and no path object is made for it.
        if (eseguibile.find("Contents/MacOS/") == std::string_view::npos) continue;
        const auto bundle = bundleAttorno(fs::path(eseguibile));
        if (!bundle) continue;
        // With the handle held, the executable and the owner are read again: the id could have
        // been reused by another program between the two looks. Still running afterwards, the
        // process read is the one the handle holds.
        Descrittore pidfd(apriPidfd(p));
        if (!pidfd) continue;
        if (eseguibileDi(proc, p, secondo) != eseguibile || utenteDi(p) != utente ||
            pidfdFinito(pidfd.fd()))
            continue;
        const auto testi = testiInfoPlist(*bundle);
        std::optional<std::string> id;
        std::optional<std::string> nome = bundle->stem().string();
        if (testi) {
            id = identificativoIn(*testi);
            nome = nomeVisibile(*bundle, *testi);
        }
        app.emplace_back(p, pidfd.rilascia(), std::move(id), std::move(nome));
    }
    return app;
}

}  // namespace piattaforma
