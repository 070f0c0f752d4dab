#include "records/ripristino.h"

#include "records/json.h"

namespace records {
namespace {

using nlohmann::json;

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
    return *m;
}

std::string testoDi(const json& j, const char* nome) {
    const auto& m = membro(j, nome);
    if (!m.is_string()) throw Malformato{};
    return m.get<std::string>();
}

std::optional<std::string> testoFacoltativo(const json& j, const char* nome) {
    if (!j.contains(nome)) return std::nullopt;
    return testoDi(j, nome);
}

std::int64_t intero(const json& j, const char* nome) {
    const auto& m = membro(j, nome);
    if (!m.is_number_integer()) throw Malformato{};
    return m.get<std::int64_t>();
}

std::uint64_t naturale(const json& j, const char* nome) {
    const auto& m = membro(j, nome);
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
    return {naturale(j, "dispositivo"), naturale(j, "inode"), testoDi(j, "tipo"),
            intero(j, "dimensione"), intero(j, "modificato")};
}

VoceCestino voceCestinoDa(const json& j) {
    const auto gruppo = gruppoDaTesto(testoDi(j, "gruppo"));
    if (!gruppo) throw Malformato{};
    return {testoDi(j, "id"),
            testoDi(j, "titolo"),
            *gruppo,
            testoDi(j, "percorso"),
            testoDi(j, "nelCestino"),
            testoFacoltativo(j, "info"),
            intero(j, "byte"),
            identitaDa(membro(j, "identita"))};
}

PreferenzaTolta preferenzaDa(const json& j) {
    const std::string stato = testoDi(j, "esportazione");
    PreferenzaTolta p{testoDi(j, "dominio"), Esportazione::nonEsportate, std::nullopt};
    if (stato == "esportate") {
        p.esportazione = Esportazione::esportate;
        p.contenuto = testoDi(j, "contenuto");
    } else if (stato == "strumentoAssente") {
        p.esportazione = Esportazione::strumentoAssente;
    } else if (stato != "nonEsportate") {
        throw Malformato{};
    }
    return p;
}

RecordRipristino recordDa(const json& j) {
    const auto& versione = membro(j, "versione");
    if (!versione.is_number_integer() || versione.get<std::int64_t>() != 1) throw Malformato{};
    const auto& prova = membro(j, "prova");
    if (!prova.is_boolean()) throw Malformato{};
    RecordRipristino r;
    r.casa = testoDi(j, "casa");
    r.prova = prova.get<bool>();
    r.data = testoDi(j, "data");
    r.registro = testoFacoltativo(j, "registro");
    for (const auto& v : lista(j, "cestino")) r.cestino.push_back(voceCestinoDa(v));
    if (j.contains("copia")) {
        const auto& c = membro(j, "copia");
        CopiaSicurezza copia{testoDi(c, "cartella"), {}};
        for (const auto& v : lista(c, "voci"))
            copia.voci.push_back({testoDi(v, "percorso"), testoDi(v, "nome")});
        r.copia = std::move(copia);
    }
    for (const auto& v : lista(j, "preferenze")) r.preferenze.push_back(preferenzaDa(v));
    for (const auto& v : lista(j, "nonRipristinabili"))
        r.nonRipristinabili.push_back(
            {testoDi(v, "tipo"), testoDi(v, "titolo"), testoFacoltativo(v, "copiaDatabase")});
    return r;
}

}  // namespace

void to_json(json& j, const Identita& v) {
    j = {{"dispositivo", v.dispositivo},
         {"inode", v.inode},
         {"tipo", v.tipo},
         {"dimensione", v.dimensione},
         {"modificato", v.modificato}};
}

void to_json(json& j, const VoceCestino& v) {
    j = {{"id", v.id},
         {"titolo", v.titolo},
         {"gruppo", v.gruppo},
         {"percorso", v.percorso},
         {"nelCestino", v.nelCestino},
         {"byte", v.byte},
         {"identita", v.identita}};
    aggiungiSePresente(j, "info", v.info);
}

void to_json(json& j, const VoceCopia& v) {
    j = {{"percorso", v.percorso}, {"nome", v.nome}};
}

void to_json(json& j, const CopiaSicurezza& v) {
    j = {{"cartella", v.cartella}, {"voci", v.voci}};
}

void to_json(json& j, const PreferenzaTolta& v) {
    j = {{"dominio", v.dominio}, {"esportazione", std::string(testo(v.esportazione))}};
    aggiungiSePresente(j, "contenuto", v.contenuto);
}

void to_json(json& j, const NonRipristinabile& v) {
    j = {{"tipo", v.tipo}, {"titolo", v.titolo}};
    aggiungiSePresente(j, "copiaDatabase", v.copiaDatabase);
}

void to_json(json& j, const RecordRipristino& v) {
    j = {{"versione", v.versione},
         {"casa", v.casa},
         {"prova", v.prova},
         {"data", v.data},
         {"cestino", v.cestino},
         {"preferenze", v.preferenze},
         {"nonRipristinabili", v.nonRipristinabili}};
    aggiungiSePresente(j, "registro", v.registro);
    aggiungiSePresente(j, "copia", v.copia);
}

void to_json(json& j, const EsitoRipristino& v) {
    j = {{"ripristinati", v.ripristinati},
         {"nonRipristinati", v.nonRipristinati},
         {"daFareAMano", v.daFareAMano}};
    aggiungiSePresente(j, "record", v.record);
    aggiungiSePresente(j, "registro", v.registro);
}

std::string inBase64(std::string_view byte) {
    static constexpr char alfabeto[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string testo;
    testo.reserve((byte.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < byte.size(); i += 3) {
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
        if (riempimento == 1 && testo[i + 2] == '=') return std::nullopt;
        std::uint32_t gruppo = 0;
        for (int k = 0; k < 4 - riempimento; ++k) {
            const int v = valore(testo[i + static_cast<std::size_t>(k)]);
            if (v < 0) return std::nullopt;
            gruppo |= static_cast<std::uint32_t>(v) << (18 - 6 * k);
        }
        byte += static_cast<char>((gruppo >> 16) & 0xFF);
        if (riempimento < 2) byte += static_cast<char>((gruppo >> 8) & 0xFF);
        if (riempimento < 1) byte += static_cast<char>(gruppo & 0xFF);
    }
    return byte;
}

std::optional<RecordRipristino> recordDaTesto(const std::string& testo) {
    try {
        return recordDa(json::parse(testo));
    } catch (...) {  // malformed JSON, a wrong kind, a missing member: no record
        return std::nullopt;
    }
}

}  // namespace records
