// The managed setting's bytes: never a crash; a setting read holds only known groups and a
// non-empty Utenti, and its values agree with the text reader of the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/comune.h"
#include "platform/plist.h"
#include "records/impostazione.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t quanti) {
    // Built with an explicit length, so zero bytes inside the input reach both readers.
    const std::string byte(reinterpret_cast<const char*>(dati), quanti);
    const auto lettura = records::impostazioneDaByte(byte);
    using Stato = records::LetturaImpostazione::Stato;
    // Bytes were handed over, even if none, so the state kept for a missing file must not come
    // back.
    fuzz::verifica(lettura.stato != Stato::assente, "dei byte letti come nessun file");
    if (lettura.stato == Stato::letta) {
        const auto& v = lettura.valori;
        if (v.elementi)
            for (const auto& g : *v.elementi)
                fuzz::verifica(records::gruppoAmmesso(g), "un gruppo sconosciuto ammesso");
        if (v.utenti) fuzz::verifica(!v.utenti->empty(), "Utenti vuoto ammesso");
        // Merging values with themselves changes nothing, and an empty first argument leaves the
        // second as it was.
        fuzz::verifica(records::unisci(v, v) == v && records::unisci({}, v) == v,
                       "l'unione cambia i valori");
    }
    const auto testi = piattaforma::testiPlist(std::string_view(byte));
    const auto valori = piattaforma::valoriPlist(byte);
    // Both readers must accept or both refuse; the loop below relies on this, as it dereferences
    // valori after testing only testi.
    fuzz::verifica(testi.has_value() == valori.has_value(), "i due lettori non concordano");
    if (testi)
        for (const auto& [chiave, testo] : *testi) {
            // Checked one way only: valori may also hold entries that are not texts, which testi
            // need not list.
            const auto trovato = valori->find(chiave);
            fuzz::verifica(trovato != valori->end() &&
                               trovato->second.tipo == piattaforma::ValorePlist::Tipo::testo &&
                               trovato->second.testo == testo,
                           "un testo letto diverso");
        }
    return 0;
}
