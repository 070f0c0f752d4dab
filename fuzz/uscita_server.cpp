// The server procedure's output through the real reader: cut into reads at places the fuzz
// bytes choose, and written through a pipe to the reading thread. The lines are always those
// of the whole output read at once, and the progress page is the last one announced.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/comune.h"
#include "support/utf8.h"
#include "uninstall/uscita_procedura.h"

namespace {

// The lines as the reader must give them: a line feed ends a line unless a carriage return
// stands right before it; empty lines are left out; invalid UTF-8 is replaced.
std::vector<std::string> righeAttese(std::string_view uscita) {
    std::vector<std::string> righe;
    std::string aperta;
    for (std::size_t i = 0; i < uscita.size(); ++i) {
        if (uscita[i] == '\n' && (i == 0 || uscita[i - 1] != '\r')) {
            if (!aperta.empty()) righe.push_back(support::utf8Valido(aperta));
            aperta.clear();
        } else {
            aperta += uscita[i];
        }
    }
    if (!aperta.empty()) righe.push_back(support::utf8Valido(aperta));
    return righe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* byte, std::size_t quanti) {
    FuzzedDataProvider dati(byte, quanti);
    std::vector<std::size_t> tagli(dati.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (auto& t : tagli) t = dati.ConsumeIntegral<std::uint16_t>();
    const std::string uscita = dati.ConsumeRemainingBytesAsString();
    const auto attese = righeAttese(uscita);

    // In pieces, straight into the line cutter.
    uninstall::Righe righe;
    std::vector<std::string> trovate;
    const auto consegna = [&](std::string riga) { trovate.push_back(std::move(riga)); };
    std::size_t da = 0;
    for (const std::size_t t : tagli) {
        const std::size_t a = std::min(uscita.size(), da + t);
        righe.aggiungi(std::string_view(uscita).substr(da, a - da), consegna);
        da = a;
    }
    righe.aggiungi(std::string_view(uscita).substr(da), consegna);
    righe.chiudi(consegna);
    fuzz::verifica(trovate == attese, "le righe dipendono da come arriva l'uscita");

    // Through a pipe to the reading thread, as the procedure writes it.
    int tubo[2];
    if (uscita.size() > 60000 || pipe2(tubo, O_CLOEXEC) != 0) return 0;
    std::vector<std::string> lette;
    std::optional<std::string> pagina;
    {
        uninstall::Lettore lettore(tubo[0]);
        da = 0;
        for (const std::size_t t : tagli) {
            const std::size_t a = std::min(uscita.size(), da + t);
            if (a > da)
                fuzz::verifica(
                    write(tubo[1], uscita.data() + da, a - da) == static_cast<ssize_t>(a - da),
                    "write");
            da = a;
        }
        if (uscita.size() > da)
            fuzz::verifica(write(tubo[1], uscita.data() + da, uscita.size() - da) ==
                               static_cast<ssize_t>(uscita.size() - da),
                           "write");
        close(tubo[1]);
        lette = lettore.righeFinali(std::chrono::milliseconds(2000));
        pagina = lettore.stato().pagina;
    }
    fuzz::verifica(lette == attese, "il lettore perde o cambia righe");
    std::optional<std::string> ultima;
    for (const auto& r : attese)
        if (r.starts_with(uninstall::marcaPagina)) ultima = r.substr(uninstall::marcaPagina.size());
    fuzz::verifica(pagina == ultima, "la pagina non è l'ultima annunciata");
    return 0;
}
