// The server procedure's output through the real line cutter and the real process runner:
// cut into pieces at places the fuzz bytes choose. The lines are always those of the whole
// output read at once, and the progress page is the last one announced.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/comune.h"
#include "support/lancia.h"
#include "support/righe.h"
#include "support/utf8.h"
#include "uninstall/procedura_server.h"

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
    support::Righe righe;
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

    // Through the process runner, as the procedure writes it: each piece one write of cat's.
    if (uscita.size() > 60000) return 0;
    std::vector<std::string> pezzi;
    da = 0;
    for (std::size_t i = 0; i <= tagli.size(); ++i) {
        const std::size_t a =
            i < tagli.size() ? std::min(uscita.size(), da + tagli[i]) : uscita.size();
        pezzi.push_back((fuzz::cartellaDiLavoro() / ("pezzo-" + std::to_string(i))).string());
        std::FILE* file = std::fopen(pezzi.back().c_str(), "wb");
        fuzz::verifica(file && std::fwrite(uscita.data() + da, 1, a - da, file) == a - da &&
                           std::fclose(file) == 0,
                       "write");
        da = a;
    }
    uninstall::RigheProcedura lette;
    const auto esito = support::lancia(
        "/bin/cat", pezzi,
        support::Opzioni{.riga = [&](std::string riga) { lette.aggiungi(std::move(riga)); }});
    for (const auto& pezzo : pezzi) std::remove(pezzo.c_str());
    fuzz::verifica(esito.codice == 0, "cat");
    fuzz::verifica(lette.righe == attese, "il lettore perde o cambia righe");
    std::optional<std::string> ultima;
    for (const auto& r : attese)
        if (r.starts_with(uninstall::marcaPagina)) ultima = r.substr(uninstall::marcaPagina.size());
    fuzz::verifica(lette.pagina == ultima, "la pagina non è l'ultima annunciata");
    return 0;
}
