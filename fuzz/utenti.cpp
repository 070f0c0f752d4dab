// A users file in the passwd format, read as it is and as the etc/passwd of a test root:
// never a crash, every user kept has a name that cannot be a path and a home that lies
// beneath the root.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "fuzz/comune.h"
#include "platform/descrittore.h"
#include "platform/utenti.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t quanti) {
    const std::string_view testo(reinterpret_cast<const char*>(dati), quanti);
    for (const auto& u : piattaforma::utentiDaPasswd(testo)) {
        fuzz::verifica(!u.nome.empty() && u.nome.find('/') == std::string::npos &&
                           u.nome.find(',') == std::string::npos,
                       "un nome che non puo' essere un nome");
        fuzz::verifica(u.casa.is_absolute(), "una casa relativa");
    }
    const auto radice = fuzz::cartellaDiLavoro() / "radice";
    std::error_code errore;
    std::filesystem::create_directories(radice / "etc", errore);
    {
        std::ofstream file(radice / "etc" / "passwd", std::ios::binary | std::ios::trunc);
        file.write(testo.data(), static_cast<std::streamsize>(testo.size()));
    }
    for (const auto& u : piattaforma::utentiDelSistema(radice))
        fuzz::verifica(piattaforma::relativoSotto(radice, u.casa).has_value(),
                       "una casa fuori dalla radice");
    return 0;
}
