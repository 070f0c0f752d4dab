#include "platform/sistema.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>

namespace piattaforma {

std::filesystem::path cartellaCasa() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (const passwd* voce = getpwuid(geteuid()); voce && voce->pw_dir) return voce->pw_dir;
    return "/";
}

std::optional<std::string> nomeComputer() {
    char nome[256] = {};
    if (gethostname(nome, sizeof nome - 1) != 0 || nome[0] == '\0') return std::nullopt;
    return std::string(nome);
}

std::string nomeUtente() {
    if (const passwd* voce = getpwuid(geteuid()); voce && voce->pw_name) return voce->pw_name;
    return {};
}

std::int64_t spazioDisponibile(const std::filesystem::path& cartella) {
    struct statvfs dati {};
    if (statvfs(cartella.c_str(), &dati) != 0) return 0;
    std::uint64_t byte = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(dati.f_bavail),
                               static_cast<std::uint64_t>(dati.f_frsize), &byte))
        return std::numeric_limits<std::int64_t>::max();
    constexpr auto massimo = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(byte > massimo ? massimo : byte);
}

std::optional<std::string> variabile(const char* nome) {
    const char* valore = std::getenv(nome);
    if (!valore) return std::nullopt;
    return std::string(valore);
}

}  // namespace piattaforma
