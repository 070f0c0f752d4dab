// A page message body through the choices reader: never a crash, and the choices hold only
// what the message holds.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "fuzz/comune.h"
#include "records/esito.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t quanti) {
    // With a null callback and exceptions turned off, malformed JSON comes back as a discarded
    // value instead of throwing, so broken bytes end the run quietly.
    const auto messaggio = nlohmann::json::parse(dati, dati + quanti, nullptr, false);
    if (messaggio.is_discarded()) return 0;
    const records::Scelte scelte = records::scelteDaMessaggio(messaggio);
    if (!messaggio.is_object()) {
        fuzz::verifica(scelte.elementi.empty() && !scelte.copia && !scelte.accettaPerdita,
                       "scelte da un messaggio che non è un oggetto");
        return 0;
    }
    // The choices are compared by count alone. at() throws when the key is missing, so elements
    // made up for a message without "elementi" also stop the fuzzer.
    if (!scelte.elementi.empty())
        fuzz::verifica(messaggio.at("elementi").size() == scelte.elementi.size(),
                       "elementi persi o aggiunti");
    // Only the JSON boolean true compares equal here; the number 1 or the text "true" does not.
    if (scelte.copia) fuzz::verifica(messaggio.at("copia") == true, "copia senza il vero");
    if (scelte.accettaPerdita)
        fuzz::verifica(messaggio.at("accettaPerdita") == true, "accettaPerdita senza il vero");
    return 0;
}
