// The command-line JSON writer on records built from the fuzz bytes: the text always parses
// back to the same value, once invalid UTF-8 is replaced, and every "/" is written "\/".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/comune.h"
#include "records/esito.h"
#include "records/json.h"
#include "records/rapporto.h"
#include "support/utf8.h"

namespace {

// At most 64 arbitrary bytes, often not valid UTF-8. Once the input is used up this gives an empty
// text, so a short input still builds a whole record.
std::string testo(FuzzedDataProvider& dati) {
    return dati.ConsumeRandomLengthString(64);
}

// Tells an absent value from an empty text, so that both get written.
std::optional<std::string> forse(FuzzedDataProvider& dati) {
    if (!dati.ConsumeBool()) return std::nullopt;
    return testo(dati);
}

std::vector<std::string> testi(FuzzedDataProvider& dati) {
    std::vector<std::string> valori(dati.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (auto& v : valori) v = testo(dati);
    return valori;
}

records::Rapporto rapporto(FuzzedDataProvider& dati) {
    records::Rapporto r;
    r.elementi.resize(dati.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (auto& e : r.elementi) {
        e.id = testo(dati);
        // Cast without a check: the range 0 to 5 must stay within the values of Gruppo if that
        // enum changes.
        e.gruppo = static_cast<records::Gruppo>(dati.ConsumeIntegralInRange(0, 5));
        e.titolo = testo(dati);
        e.dettaglio = testo(dati);
        e.percorso = forse(dati);
        // The full 64-bit range, negative numbers included: the writer must carry them unchanged
        // too.
        e.byte = dati.ConsumeIntegral<std::int64_t>();
        e.selezionato = dati.ConsumeBool();
    }
    r.code.resize(dati.ConsumeIntegralInRange<std::size_t>(0, 3));
    for (auto& c : r.code) {
        c.file = testo(dati);
        c.letto = dati.ConsumeBool();
        c.modificheCrm = dati.ConsumeIntegral<std::int64_t>();
        c.postaDaInviare = dati.ConsumeIntegral<std::int64_t>();
        c.operazioniPosta = dati.ConsumeIntegral<std::int64_t>();
        c.spiegazione = forse(dati);
        c.codiceRecupero = forse(dati);
    }
    r.server.presente = dati.ConsumeBool();
    r.server.cartella = forse(dati);
    r.server.progettiDocker = testi(dati);
    r.server.dockerInstallato = dati.ConsumeBool();
    r.server.dockerRisponde = dati.ConsumeBool();
    r.taveloAncoraAperta = testi(dati);
    r.spazioLibero = dati.ConsumeIntegral<std::int64_t>();
    r.spazioCopia = dati.ConsumeIntegral<std::int64_t>();
    r.avvisi = testi(dati);
    r.vociPortachiavi = testi(dati);
    return r;
}

records::Esito esito(FuzzedDataProvider& dati) {
    records::Esito e;
    e.tolti = testi(dati);
    e.nonTolti = testi(dati);
    e.daFareAMano = testi(dati);
    e.copia = forse(dati);
    e.registro = forse(dati);
    return e;
}

// A run of replacement characters counts as one: the writer replaces each invalid sequence,
// the reference each invalid byte, and both keep every valid character.
std::string senzaRipetizioni(const std::string& s) {
    static const std::string sostituto = "\xEF\xBF\xBD";
    std::string uscita;
    for (std::size_t i = 0; i < s.size();) {
        // With two replacement characters in a row, the first is appended and the second skipped,
        // because uscita already ends with one; i moves on 3 bytes each time. Near the end compare
        // takes only the bytes left, so a shorter tail never matches.
        if (s.compare(i, 3, sostituto) == 0) {
            if (!uscita.ends_with(sostituto)) uscita += sostituto;
            i += 3;
        } else {
            // Copying byte by byte keeps longer characters whole, since 0xEF can only begin a
            // character in valid UTF-8.
            uscita += s[i++];
        }
    }
    return uscita;
}

// The value with every text in the form written and read back: `grezzo` texts are the
// record's own bytes, which the writer must first make valid.
nlohmann::json normale(const nlohmann::json& valore, bool grezzo) {
    if (valore.is_string()) {
        const auto& s = valore.get_ref<const std::string&>();
        // The text read back is already valid and is only collapsed; the record's own bytes are
        // made valid first.
        return senzaRipetizioni(grezzo ? support::utf8Valido(s) : s);
    }
    if (valore.is_array()) {
        nlohmann::json uscita = nlohmann::json::array();
        for (const auto& v : valore) uscita.push_back(normale(v, grezzo));
        return uscita;
    }
    if (valore.is_object()) {
        nlohmann::json uscita = nlohmann::json::object();
        // Only the values are normalised; the keys are copied as they stand and must match
        // exactly.
        for (const auto& [chiave, v] : valore.items()) uscita[chiave] = normale(v, grezzo);
        return uscita;
    }
    // Numbers, booleans and null have no second form, so they are compared as they are.
    return valore;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* byte, std::size_t quanti) {
    FuzzedDataProvider dati(byte, quanti);
    nlohmann::json valore;
    // The first boolean drawn picks the record, and the assignment converts it to JSON, so the
    // checks below serve both kinds.
    if (dati.ConsumeBool())
        valore = rapporto(dati);
    else
        valore = esito(dati);

    const std::string scritto = records::testoRigaDiComando(valore);
    // Looks at the raw text, because parsing turns "\/" and "/" into the same character: a/b must
    // appear as a\/b.
    for (std::size_t i = 0; i < scritto.size(); ++i)
        if (scritto[i] == '/')
            fuzz::verifica(i > 0 && scritto[i - 1] == '\\', "un / non scritto \\/");
    fuzz::verifica(support::utf8Valido(scritto) == scritto, "il testo non è UTF-8 valido");

    // Exceptions are off, so a text that does not parse comes back as a discarded value and is
    // reported as a broken property.
    const auto letto = nlohmann::json::parse(scritto, nullptr, false);
    fuzz::verifica(!letto.is_discarded(), "il testo non si rilegge");
    // A text cut after the first two bytes of a three-byte character may give one replacement on
    // one side and two on the other; collapsing makes both one.
    fuzz::verifica(normale(letto, false) == normale(valore, true),
                   "il testo rilegge un altro valore");

    // Compared with letto, not with valore, whose texts may still hold invalid bytes. Nothing is
    // collapsed here, so both writers must replace invalid bytes in exactly the same way.
    const auto compatto = nlohmann::json::parse(records::testoCompatto(valore), nullptr, false);
    fuzz::verifica(compatto == letto, "le due forme dicono cose diverse");
    return 0;
}
