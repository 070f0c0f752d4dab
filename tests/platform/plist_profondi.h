#pragma once
// Property lists nested as deep as asked, in XML and in binary form, each with a top-level
// dictionary that names the bundle as one of the client product, so that a list that is read shows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace prova {

inline constexpr const char* idProfondo = "com.kelvart.tavelo.profondo";

/// XML: the dictionary holds, under "Annidato", `livelli` arrays one inside the other (or
/// dictionaries, each the value of key "k" of the one around it), and a text inside the last
/// one: that text is the element at depth 3 + `livelli` (plist, the top dictionary, the chain).
inline std::string xmlProfondo(std::size_t livelli, bool dizionari = false) {
    const std::string apri = dizionari ? "<dict><key>k</key>" : "<array>";
    const std::string chiudi = dizionari ? "</dict>" : "</array>";
    std::string testo =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundleIdentifier</key><string>" +
        std::string(idProfondo) + "</string><key>Annidato</key>";
    testo.reserve(testo.size() + livelli * (apri.size() + chiudi.size()) + 64);
    for (std::size_t i = 0; i < livelli; ++i) testo += apri;
    testo += "<string>fondo</string>";
    for (std::size_t i = 0; i < livelli; ++i) testo += chiudi;
    return testo + "</dict></plist>\n";
}

/// A binary list from encoded objects (references of 4 bytes), the first one its top.
inline std::string bplist(const std::vector<std::string>& oggetti) {
    std::string byte = "bplist00";
    std::vector<std::uint64_t> inizi;
    for (const auto& oggetto : oggetti) {
        inizi.push_back(byte.size());
        byte += oggetto;
    }
    const std::uint64_t tabella = byte.size();
    const auto grande = [&](std::uint64_t valore, int quanti) {
        for (int i = quanti - 1; i >= 0; --i) byte += static_cast<char>((valore >> (8 * i)) & 0xFF);
    };
    for (const auto inizio : inizi) grande(inizio, 8);
    byte += std::string(6, '\0');
    byte += static_cast<char>(8);  // offsets
    byte += static_cast<char>(4);  // references
    grande(oggetti.size(), 8);
    grande(0, 8);
    grande(tabella, 8);
    return byte;
}

/// The encoding of a container (0xA array, 0xD dictionary) of the given references.
inline std::string contenitoreBinario(unsigned tipo, const std::vector<std::uint32_t>& rif,
                                      std::size_t quanti) {
    std::string byte;
    if (quanti < 15) {
        byte += static_cast<char>((tipo << 4) | quanti);
    } else {
        byte += static_cast<char>((tipo << 4) | 0x0F);
        byte += static_cast<char>(0x12);
        for (int i = 3; i >= 0; --i) byte += static_cast<char>((quanti >> (8 * i)) & 0xFF);
    }
    for (const auto r : rif)
        for (int i = 3; i >= 0; --i) byte += static_cast<char>((r >> (8 * i)) & 0xFF);
    return byte;
}

inline std::string testoBinario(const std::string& testo) {
    std::string byte(1, static_cast<char>(0x50 | 0x0F));
    byte += static_cast<char>(0x10);
    byte += static_cast<char>(testo.size());
    return byte + testo;
}

/// How the chain under "Annidato" of a binary list is made.
enum class Catena {
    array,      ///< each array holds the next one
    ciclo,      ///< the same, and the last one holds the first again
    condivisa,  ///< each array holds the next one twice: few objects, a huge tree
};

/// Binary: the top dictionary holds CFBundleIdentifier and, under "Annidato", a chain of
/// `livelli` arrays (at least one); the deepest object lies inside 1 + `livelli` containers.
/// `foglia` is the encoded object at the bottom of the chain (a text by default).
inline std::string binarioProfondo(std::size_t livelli, Catena catena = Catena::array,
                                   const std::string& foglia = testoBinario("fondo")) {
    // 0 top, 1 and 2 keys, 3 the identifier, 4 the leaf, 5… the chain.
    std::vector<std::string> oggetti = {contenitoreBinario(0xD, {1, 2, 3, 5}, 2),
                                        testoBinario("CFBundleIdentifier"),
                                        testoBinario("Annidato"), testoBinario(idProfondo), foglia};
    for (std::size_t i = 0; i < livelli; ++i) {
        const auto prossimo = static_cast<std::uint32_t>(i + 1 < livelli ? 5 + i + 1 : 4);
        const auto ultimo = catena == Catena::ciclo && i + 1 == livelli;
        if (catena == Catena::condivisa)
            oggetti.push_back(contenitoreBinario(0xA, {prossimo, prossimo}, 2));
        else
            oggetti.push_back(contenitoreBinario(0xA, {ultimo ? 5u : prossimo}, 1));
    }
    return bplist(oggetti);
}

}  // namespace prova
