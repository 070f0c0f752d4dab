#include "uninstall/procedura_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <tuple>
#include <utility>

#include "uninstall/pagina_avanzamento.h"
#include "uninstall/uscita_procedura.h"

extern char** environ;

namespace uninstall {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long the output is still read after the procedure ended (a child may hold the pipe).
constexpr auto attesaUscita = 2s;

// The program's environment with the procedure's variables set over it.
std::vector<std::string> ambienteProcedura(bool conDocker) {
    std::vector<std::pair<std::string, std::string>> nostre = {
        {"TAVELO_SERVER_IN_APP", "1"}, {"TAVELO_SERVER_SCELTA", "Disinstalla Tavelo Server"}};
    if (conDocker) nostre.emplace_back("TAVELO_DISINSTALLA_DOCKER", "1");
    std::vector<std::string> voci;
    for (char** voce = environ; voce && *voce; ++voce) {
        const std::string_view testo = *voce;
        const std::string_view nome = testo.substr(0, testo.find('='));
        if (std::none_of(nostre.begin(), nostre.end(),
                         [&](const auto& v) { return v.first == nome; }))
            voci.emplace_back(testo);
    }
    for (const auto& [nome, valore] : nostre) voci.push_back(nome + "=" + valore);
    return voci;
}

// Starts /bin/sh on the script with both output streams on `scrittura`; -1 when it cannot.
pid_t avviaProcedura(const fs::path& script, bool conDocker, int scrittura) {
    const std::string sh = "/bin/sh";
    const std::string percorso = script.string();
    std::vector<char*> argv = {const_cast<char*>(sh.c_str()), const_cast<char*>(percorso.c_str()),
                               nullptr};
    std::vector<std::string> voci = ambienteProcedura(conDocker);
    std::vector<char*> envp;
    for (auto& voce : voci) envp.push_back(voce.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t azioni;
    posix_spawnattr_t attributi;
    posix_spawn_file_actions_init(&azioni);
    posix_spawnattr_init(&attributi);
    posix_spawn_file_actions_adddup2(&azioni, scrittura, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&azioni, scrittura, STDERR_FILENO);
    // The procedure gets its signals as a freshly started program would.
    sigset_t nessuno, predefiniti;
    sigemptyset(&nessuno);
    sigemptyset(&predefiniti);
    sigaddset(&predefiniti, SIGPIPE);
    posix_spawnattr_setsigmask(&attributi, &nessuno);
    posix_spawnattr_setsigdefault(&attributi, &predefiniti);
    posix_spawnattr_setflags(&attributi, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int esito = posix_spawn(&pid, sh.c_str(), &azioni, &attributi, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributi);
    posix_spawn_file_actions_destroy(&azioni);
    return esito == 0 ? pid : -1;
}

bool inCorso(pid_t pid) {
    for (;;) {
        int stato = 0;
        const pid_t risposta = waitpid(pid, &stato, WNOHANG);
        if (risposta == 0) return true;
        if (risposta < 0 && errno == EINTR) continue;
        return false;  // ended; its status is not used
    }
}

bool leggibile(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    std::ignore = close(fd);  // nothing to do if close fails here
    return true;
}

bool apriTubo(int tubo[2]) {
    if (pipe(tubo) != 0) return false;
    for (int i = 0; i < 2; ++i) std::ignore = fcntl(tubo[i], F_SETFD, FD_CLOEXEC);
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> eseguiProcedura(const fs::path& script, bool conDocker,
                                                        const records::Avanzamento& avanzamento) {
    if (!leggibile(script)) return std::nullopt;
    int tubo[2];
    if (!apriTubo(tubo)) return std::nullopt;
    std::optional<Lettore> lettore;
    try {
        lettore.emplace(tubo[0]);
    } catch (...) {
        std::ignore = close(tubo[0]);  // nothing to do if close fails here
        std::ignore = close(tubo[1]);
        return std::nullopt;
    }
    const pid_t pid = avviaProcedura(script, conDocker, tubo[1]);
    std::ignore = close(tubo[1]);  // only the procedure writes; the reader sees its end
    if (pid < 0) return std::nullopt;

    // No time limit: the procedure is watched until it ends.
    while (inCorso(pid)) {
        std::optional<std::string> percorso;
        {
            const std::lock_guard guardia(lettore->stato().lock);
            percorso = lettore->stato().pagina;
        }
        if (percorso)
            if (const auto pagina = leggiPagina(*percorso)) riportaPagina(*pagina, avanzamento);
        std::this_thread::sleep_for(500ms);
    }
    return lettore->righeFinali(attesaUscita);
}

}  // namespace uninstall
