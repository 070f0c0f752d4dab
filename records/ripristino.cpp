/*
 * Writes and reads the restore record, the account of what an uninstallation removed. Writing is
 * incremental: a head line first, then one JSON line for each new fact, with counters that
 * remember what was already given out. Reading accepts that line form (version 2) and a single
 * JSON object (version 1), checks every member it uses, and gives either a whole record or none.
 * The converters to JSON and the readers share member names and must change together. Paths that
 * are not UTF-8 travel with a base64 copy of their exact bytes.
 */
#include "records/ripristino.h"

#include "records/json.h"

#include <algorithm>
#include <tuple>

namespace records {
namespace {

using nlohmann::json;

// preferenzaDa compares against these same texts when reading, so a change here needs the same
// change there.
std::string_view testo(Esportazione e) {
    switch (e) {
        case Esportazione::esportate:
            return "esportate";
        case Esportazione::strumentoAssente:
            return "strumentoAssente";
        case Esportazione::nonEsportate:
            break;
    }
    return "nonEsportate";
}

// Reading throws inside this file only: recordDaTesto turns every throw into none.
struct Malformato {};

const json& membro(const json& j, const char* nome) {
    if (!j.is_object()) throw Malformato{};
    const auto m = j.find(nome);
    if (m == j.end()) throw Malformato{};
    // The reference points into `j`, which must outlive its use.
    return *m;
}

std::string testoDi(const json& j, const char* nome, std::size_t massimo = massimoMembro) {
    const auto& m = membro(j, nome);
    // The length is checked through a reference, before the text is copied. It counts bytes, and a
    // text exactly at the limit is accepted.
    if (!m.is_string() || m.get_ref<const std::string&>().size() > massimo) throw Malformato{};
    return m.get<std::string>();
}

// A path's exact bytes beside its leggibile form: member `nome` + "Esatto", base64, written
// only where the bytes are not UTF-8 (the leggibile form has U+FFFD in their place).
std::string esatto(const char* nome) {
    return std::string(nome) + "Esatto";
}

bool utf8(const std::string& testo) {
    try {
        // The default dump is strict about UTF-8, unlike testoCompatto, which replaces bad bytes.
        std::ignore = json(testo).dump();
        return true;
    } catch (const json::exception&) {  // only invalid UTF-8 makes a string's dump throw
        return false;
    }
}

void percorso(json& j, const char* nome, const std::string& valore) {
    // The raw bytes go in as they are; testoCompatto puts U+FFFD for the bad ones when the line is
    // written. Call this after `j` has been assigned its other members, since that assignment
    // would discard what is added here.
    j[nome] = valore;
    if (!utf8(valore)) j[esatto(nome)] = inBase64(valore);
}

void percorsoSePresente(json& j, const char* nome, const std::optional<std::string>& valore) {
    if (valore) percorso(j, nome, *valore);
}

std::string percorsoDi(const json& j, const char* nome) {
    // The leggibile member is required even when the exact one is there. The exact one wins: with
    // "percorso" and "percorsoEsatto" both present, the result is the decoded bytes of the second.
    const std::string leggibile = testoDi(j, nome);
    if (!j.is_object() || !j.contains(esatto(nome))) return leggibile;
    const auto byte = daBase64(testoDi(j, esatto(nome).c_str()));
    if (!byte) throw Malformato{};
    return *byte;
}

std::optional<std::string> percorsoFacoltativo(const json& j, const char* nome) {
    if (!j.contains(nome)) return std::nullopt;
    return percorsoDi(j, nome);
}

std::int64_t intero(const json& j, const char* nome) {
    const auto& m = membro(j, nome);
    // A number with a fraction part is refused, even 5.0.
    if (!m.is_number_integer()) throw Malformato{};
    return m.get<std::int64_t>();
}

std::uint64_t naturale(const json& j, const char* nome) {
    const auto& m = membro(j, nome);
    // The parser stores a non-negative integer as unsigned, while a value built in code from a
    // signed integer stays signed. Both are accepted as long as they are not negative.
    if (m.is_number_unsigned()) return m.get<std::uint64_t>();
    if (m.is_number_integer() && m.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(m.get<std::int64_t>());
    throw Malformato{};
}

const json& lista(const json& j, const char* nome) {
    const auto& m = membro(j, nome);
    if (!m.is_array()) throw Malformato{};
    return m;
}

Identita identitaDa(const json& j) {
    Identita id{naturale(j, "dispositivo"), naturale(j, "inode"), testoDi(j, "tipo"),
                intero(j, "dimensione"), intero(j, "modificato")};
    if (j.contains("nascita")) id.nascita = intero(j, "nascita");
    if (j.contains("generazione")) {
        const auto g = naturale(j, "generazione");
        // Checked before the narrowing cast: 4294967295 passes, while 4294967296 would otherwise
        // become 0.
        if (g > 0xFFFFFFFFu) throw Malformato{};
        id.generazione = static_cast<std::uint32_t>(g);
    }
    return id;
}

Gruppo gruppoDi(const json& j) {
    const auto gruppo = gruppoDaTesto(testoDi(j, "gruppo"));
    if (!gruppo) throw Malformato{};
    return *gruppo;
}

VoceCestino voceCestinoDa(const json& j) {
    // The values are listed in the order of the struct's fields. The two required paths and the
    // optional "info" go through the path readers, so their exact bytes come back.
    return {testoDi(j, "id"),
            testoDi(j, "titolo"),
            gruppoDi(j),
            percorsoDi(j, "percorso"),
            percorsoDi(j, "nelCestino"),
            percorsoFacoltativo(j, "info"),
            intero(j, "byte"),
            identitaDa(membro(j, "identita"))};
}

Intento intentoDa(const json& j) {
    return {testoDi(j, "id"), testoDi(j, "titolo"), gruppoDi(j), percorsoDi(j, "percorso"),
            identitaDa(membro(j, "identita"))};
}

CopiaSicurezza copiaDa(const json& c) {
    // Used for both versions: in version 1 for the "copia" member, in version 2 for the event line
    // itself.
    CopiaSicurezza copia{percorsoDi(c, "cartella"), {}};
    for (const auto& v : lista(c, "voci"))
        copia.voci.push_back({percorsoDi(v, "percorso"), percorsoDi(v, "nome")});
    return copia;
}

NonRipristinabile nonRipristinabileDa(const json& v) {
    return {testoDi(v, "tipo"), testoDi(v, "titolo"), percorsoFacoltativo(v, "copiaDatabase")};
}

PreferenzaTolta preferenzaDa(const json& j) {
    const std::string stato = testoDi(j, "esportazione");
    // Starts from the state without content; "contenuto" is required for "esportate" and not
    // looked at for the other two. A state outside the three refuses the record.
    PreferenzaTolta p{testoDi(j, "dominio"), Esportazione::nonEsportate, std::nullopt};
    if (stato == "esportate") {
        p.esportazione = Esportazione::esportate;
        p.contenuto = testoDi(j, "contenuto", massimoContenuto);
    } else if (stato == "strumentoAssente") {
        p.esportazione = Esportazione::strumentoAssente;
    } else if (stato != "nonEsportate") {
        throw Malformato{};
    }
    return p;
}

// The members every version's head has: home, test mode, date.
RecordRipristino testaDa(const json& j, int versione) {
    const auto& v = membro(j, "versione");
    // The version must be exactly the one the caller can read, so a later format is refused
    // instead of being half understood.
    if (!v.is_number_integer() || v.get<std::int64_t>() != versione) throw Malformato{};
    const auto& prova = membro(j, "prova");
    if (!prova.is_boolean()) throw Malformato{};
    RecordRipristino r;
    r.versione = versione;
    r.casa = percorsoDi(j, "casa");
    r.prova = prova.get<bool>();
    r.data = testoDi(j, "data");
    return r;
}

// Version 1: one object holding everything.
RecordRipristino recordDa(const json& j) {
    // Intents are not read here, so a record of this version has an empty list of them.
    RecordRipristino r = testaDa(j, 1);
    r.registro = percorsoFacoltativo(j, "registro");
    for (const auto& v : lista(j, "cestino")) r.cestino.push_back(voceCestinoDa(v));
    if (j.contains("copia")) r.copia = copiaDa(membro(j, "copia"));
    for (const auto& v : lista(j, "preferenze")) r.preferenze.push_back(preferenzaDa(v));
    for (const auto& v : lista(j, "nonRipristinabili"))
        r.nonRipristinabili.push_back(nonRipristinabileDa(v));
    return r;
}

// One event line of version 2 added to the record.
void evento(const json& j, RecordRipristino& r) {
    // List events are appended in file order. "copia" and "registro" may come once: a second one
    // fails its test and reaches the final throw, as does an unknown event.
    const std::string tipo = testoDi(j, "evento");
    if (tipo == "intento") return r.intenti.push_back(intentoDa(j));
    if (tipo == "cestino") return r.cestino.push_back(voceCestinoDa(j));
    if (tipo == "preferenza") return r.preferenze.push_back(preferenzaDa(j));
    if (tipo == "nonRipristinabile") return r.nonRipristinabili.push_back(nonRipristinabileDa(j));
    if (tipo == "copia" && !r.copia) {
        r.copia = copiaDa(j);
        return;
    }
    if (tipo == "registro" && !r.registro) {
        r.registro = percorsoDi(j, "registro");
        return;
    }
    throw Malformato{};
}

// Version 2, when the first line is its head; none when it is not (maybe version 1).
std::optional<RecordRipristino> righeDa(const std::string& testo) {
    std::size_t fine = testo.find('\n');
    // With no line break there is no head line, and the caller tries version 1.
    if (fine == std::string::npos) return std::nullopt;
    const json testa =
        json::parse(testo.begin(), testo.begin() + static_cast<long>(fine), nullptr, false);
    // The parse above does not throw. An indented version 1 file has just "{" as its first line,
    // which does not parse and so ends here too.
    if (!testa.is_object() || testa.value("evento", json()) != "inizio") return std::nullopt;
    // From here on the text is known to be version 2: a fault throws and refuses the record, with
    // no second try as version 1.
    RecordRipristino r = testaDa(testa, 2);
    // `fine` is the line break that ended the previous line. For an unfinished last line it is set
    // to the text's size, so the next start lies past the end and the loop stops.
    for (std::size_t inizio = fine + 1; inizio < testo.size(); inizio = fine + 1) {
        fine = testo.find('\n', inizio);
        const bool tagliata = fine == std::string::npos;
        if (tagliata) fine = testo.size();
        // Refused before it is parsed: no line of a record is this long.
        if (fine - inizio > massimoContenuto + 2 * massimoMembro) throw Malformato{};
        const json riga = json::parse(testo.begin() + static_cast<long>(inizio),
                                      testo.begin() + static_cast<long>(fine), nullptr, false);
        // The events before the cut line are kept. A last line that lacks only its line break
        // still parses and is counted.
        if (riga.is_discarded() && tagliata) break;  // the last write, cut by a kill
        // A line that was ended but does not parse cannot be an interrupted last write, so the
        // whole record is refused.
        if (riga.is_discarded()) throw Malformato{};
        evento(riga, r);
    }
    return r;
}

// How deep the text nests, counted outside strings, without parsing it.
int profondita(const std::string& testo) {
    // Brackets inside strings do not count, and an escaped quote does not end a string:
    // {"a":"[\""} has depth 1. In the line form each complete line returns to 0, so the result is
    // the depth of the deepest line, not a sum.
    int qui = 0, massima = 0;
    bool inTesto = false, escape = false;
    for (const char c : testo) {
        if (inTesto) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                inTesto = false;
        } else if (c == '"') {
            inTesto = true;
        } else if (c == '[' || c == '{') {
            massima = std::max(massima, ++qui);
        } else if (c == ']' || c == '}') {
            --qui;
        }
    }
    return massima;
}

json conEvento(const char* tipo, json j) {
    // `j` is a copy, so the plain JSON form of a record stays without the "evento" member.
    j["evento"] = tipo;
    return j;
}

}  // namespace

void to_json(json& j, const Identita& v) {
    j = {{"dispositivo", v.dispositivo},
         {"inode", v.inode},
         {"tipo", v.tipo},
         {"dimensione", v.dimensione},
         {"modificato", v.modificato}};
    // Absent values are left out, and identitaDa takes a missing "nascita" or "generazione" as
    // none.
    aggiungiSePresente(j, "nascita", v.nascita);
    aggiungiSePresente(j, "generazione", v.generazione);
}

void to_json(json& j, const VoceCestino& v) {
    j = {{"id", v.id},
         {"titolo", v.titolo},
         {"gruppo", v.gruppo},
         {"byte", v.byte},
         {"identita", v.identita}};
    // The paths are added after the assignment, because each may bring a second, exact member with
    // it.
    percorso(j, "percorso", v.percorso);
    percorso(j, "nelCestino", v.nelCestino);
    percorsoSePresente(j, "info", v.info);
}

void to_json(json& j, const Intento& v) {
    j = {{"id", v.id}, {"titolo", v.titolo}, {"gruppo", v.gruppo}, {"identita", v.identita}};
    percorso(j, "percorso", v.percorso);
}

void to_json(json& j, const VoceCopia& v) {
    j = json::object();
    percorso(j, "percorso", v.percorso);
    percorso(j, "nome", v.nome);
}

void to_json(json& j, const CopiaSicurezza& v) {
    // Each entry of "voci" is converted by the function above, exact names included.
    j = {{"voci", v.voci}};
    percorso(j, "cartella", v.cartella);
}

void to_json(json& j, const PreferenzaTolta& v) {
    j = {{"dominio", v.dominio}, {"esportazione", std::string(testo(v.esportazione))}};
    aggiungiSePresente(j, "contenuto", v.contenuto);
}

void to_json(json& j, const NonRipristinabile& v) {
    j = {{"tipo", v.tipo}, {"titolo", v.titolo}};
    percorsoSePresente(j, "copiaDatabase", v.copiaDatabase);
}

// The whole record as one value (what a window compares); the file holds it as lines.
void to_json(json& j, const RecordRipristino& v) {
    // Here the version is the record's own and the intents are included, unlike the head line,
    // which has a fixed version and no lists.
    j = {{"versione", v.versione},
         {"prova", v.prova},
         {"data", v.data},
         {"cestino", v.cestino},
         {"intenti", v.intenti},
         {"preferenze", v.preferenze},
         {"nonRipristinabili", v.nonRipristinabili}};
    percorso(j, "casa", v.casa);
    percorsoSePresente(j, "registro", v.registro);
    aggiungiSePresente(j, "copia", v.copia);
}

std::string rigaIniziale(const RecordRipristino& record) {
    // The version is 2 whatever the record holds, since the lines that follow are of that form.
    // righeDa knows the format by "inizio" on the first line, so this must come before any other
    // line.
    json j = {
        {"evento", "inizio"}, {"versione", 2}, {"prova", record.prova}, {"data", record.data}};
    percorso(j, "casa", record.casa);
    return testoCompatto(j) + "\n";
}

// Returns the lines for what `record` gained since the last call with the same `scritti`, or an
// empty text when there is nothing new. `scritti` moves forward here, so the caller must write the
// returned text: the next call does not repeat it. The lists may only grow at the end, because a
// change to an entry already given out is not noticed.
std::string righeNuove(const RecordRipristino& record, Scritti& scritti) {
    std::string righe;
    const auto aggiungi = [&](const char* tipo, json j) {
        righe += testoCompatto(conEvento(tipo, std::move(j))) + "\n";
    };
    // Given out once only, as is the copy below; evento would refuse a second line of either kind.
    if (record.registro && !scritti.registro) {
        json j = json::object();
        percorso(j, "registro", *record.registro);
        aggiungi("registro", std::move(j));
        scritti.registro = true;
    }
    if (record.copia && !scritti.copia) {
        aggiungi("copia", *record.copia);
        scritti.copia = true;
    }
    // With 3 intents and a counter of 1, the entries at 1 and 2 are written and the counter ends
    // at 3. Lines are grouped by kind within a call, intents ahead of the bin entries.
    for (; scritti.intenti < record.intenti.size(); ++scritti.intenti)
        aggiungi("intento", record.intenti[scritti.intenti]);
    for (; scritti.cestino < record.cestino.size(); ++scritti.cestino)
        aggiungi("cestino", record.cestino[scritti.cestino]);
    for (; scritti.preferenze < record.preferenze.size(); ++scritti.preferenze)
        aggiungi("preferenza", record.preferenze[scritti.preferenze]);
    for (; scritti.nonRipristinabili < record.nonRipristinabili.size(); ++scritti.nonRipristinabili)
        aggiungi("nonRipristinabile", record.nonRipristinabili[scritti.nonRipristinabili]);
    return righe;
}

void to_json(json& j, const EsitoRipristino& v) {
    j = {{"ripristinati", v.ripristinati},
         {"nonRipristinati", v.nonRipristinati},
         {"daFareAMano", v.daFareAMano}};
    aggiungiSePresente(j, "record", v.record);
    aggiungiSePresente(j, "registro", v.registro);
}

// Each 3 bytes become 4 characters of 6 bits, and "=" fills the places that have no byte behind
// them. The single byte "M" (0x4D) gives 0x4D0000, whose first two sixes are 19 and 16: "TQ==".
std::string inBase64(std::string_view byte) {
    static constexpr char alfabeto[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string testo;
    testo.reserve((byte.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < byte.size(); i += 3) {
        // The cast to unsigned char matters: a byte above 0x7F in a signed char would spread its
        // sign over the higher bits.
        std::uint32_t gruppo = static_cast<unsigned char>(byte[i]) << 16;
        if (i + 1 < byte.size()) gruppo |= static_cast<unsigned char>(byte[i + 1]) << 8;
        if (i + 2 < byte.size()) gruppo |= static_cast<unsigned char>(byte[i + 2]);
        testo += alfabeto[(gruppo >> 18) & 63];
        testo += alfabeto[(gruppo >> 12) & 63];
        testo += i + 1 < byte.size() ? alfabeto[(gruppo >> 6) & 63] : '=';
        testo += i + 2 < byte.size() ? alfabeto[gruppo & 63] : '=';
    }
    return testo;
}

// Strict inverse of inBase64: no spaces, no missing padding, and "=" only at the very end, since
// elsewhere it has no value and is refused. An empty text gives empty bytes, not none.
std::optional<std::string> daBase64(std::string_view testo) {
    if (testo.size() % 4 != 0) return std::nullopt;
    const auto valore = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string byte;
    byte.reserve(testo.size() / 4 * 3);
    for (std::size_t i = 0; i < testo.size(); i += 4) {
        const bool ultimo = i + 4 == testo.size();
        const int riempimento = ultimo ? (testo[i + 3] == '=') + (testo[i + 2] == '=') : 0;
        // Refuses a last group such as "ab=c", where "=" is followed by a character.
        if (riempimento == 1 && testo[i + 2] == '=') return std::nullopt;
        std::uint32_t gruppo = 0;
        for (int k = 0; k < 4 - riempimento; ++k) {
            const int v = valore(testo[i + static_cast<std::size_t>(k)]);
            if (v < 0) return std::nullopt;
            // The four characters land at shifts 18, 12, 6 and 0. "TQ==" has two of them, 19 and
            // 16, which make 0x4D0000 and so the one byte "M".
            gruppo |= static_cast<std::uint32_t>(v) << (18 - 6 * k);
        }
        byte += static_cast<char>((gruppo >> 16) & 0xFF);
        if (riempimento < 2) byte += static_cast<char>((gruppo >> 8) & 0xFF);
        if (riempimento < 1) byte += static_cast<char>(gruppo & 0xFF);
    }
    return byte;
}

std::optional<RecordRipristino> recordDaTesto(const std::string& testo) {
    // Done on the raw text first, so that a deeply nested one is turned away before any JSON tree
    // is built.
    if (profondita(testo) > profonditaRecord) return std::nullopt;
    try {
        // None here means that the first line is not a version 2 head; only then is the whole text
        // parsed as one version 1 object.
        if (auto righe = righeDa(testo)) return righe;
        return recordDa(json::parse(testo));
    } catch (...) {  // malformed JSON, a wrong kind, a missing member: no record
        return std::nullopt;
    }
}

}  // namespace records
