#include "tests/comune/app_finta.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/applicazioni.h"

namespace prova {
namespace fs = std::filesystem;

fs::path eseguibileFinto(const fs::path& app, const fs::path& programma, const std::string& nome) {
    const fs::path percorso = app / "Contents" / "MacOS" / nome;
    fs::create_directories(percorso.parent_path());
    fs::copy_file(programma, percorso);
    fs::permissions(percorso, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    return percorso;
}

fs::path bundleFinto(const fs::path& app, const std::string& id, const std::string& nome,
                     const fs::path& programma) {
    ValoriPlist valori{{"CFBundleIdentifier", id}};
    if (!nome.empty()) valori.emplace_back("CFBundleName", nome);
    scriviInfoPlist(app, valori);
    return eseguibileFinto(app, programma);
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

}  // namespace prova
