#include "platform/plist.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "platform/lettura.h"

namespace piattaforma {
namespace {

// An Info.plist is a few kilobytes; anything far larger is not one worth parsing.
constexpr std::size_t massimoByte = 16 * 1024 * 1024;
// The library copies an object once for every reference to it: a binary list whose objects
// are shared over and over would expand to more nodes than memory holds.
constexpr std::uint64_t nodiMassimi = 1 << 17;

// The nesting a property list would reach inside libplist, which walks it by recursion: a
// list nested deeper than `profonditaMassimaPlist` would exhaust the stack there. These
// scanners keep their own counters and stacks, and refuse anything they cannot measure.

// XML: every element opened and not yet closed counts, whatever its name. Comments and CDATA
// are skipped as the parser skips them; a tag ends at its first ">", and any tag where the
// parser could see another end (a quote left open before it, a "<" inside it, a document
// type with an internal subset) is refused, so that the count never sees less than the parser.
bool xmlEntroIlLimite(std::string_view testo) {
    std::size_t profondita = 0;
    std::size_t i = 0;
    const auto oltre = [&](std::string_view fine) {
        const auto trovato = testo.find(fine, i);
        if (trovato == std::string_view::npos) return false;
        i = trovato + fine.size();
        return true;
    };
    // From the "<" at i to just past its ">"; false for a tag the parser could end elsewhere.
    const auto fineTag = [&](bool& vuoto) {
        const auto chiusa = testo.find('>', i + 1);
        if (chiusa == std::string_view::npos) return false;
        const std::string_view tag = testo.substr(i, chiusa - i);
        if (tag.find('<', 1) != std::string_view::npos) return false;
        if (std::count(tag.begin(), tag.end(), '"') % 2 != 0) return false;
        vuoto = tag.back() == '/';
        i = chiusa + 1;
        return true;
    };
    while ((i = testo.find('<', i)) != std::string_view::npos) {
        const std::string_view resto = testo.substr(i);
        bool vuoto = false;
        if (resto.starts_with("<!--")) {
            i += 4;
            if (!oltre("-->")) return false;
        } else if (resto.starts_with("<![CDATA[")) {
            i += 9;
            if (!oltre("]]>")) return false;
        } else if (resto.starts_with("<?")) {
            if (!fineTag(vuoto)) return false;
        } else if (resto.starts_with("<!DOCTYPE")) {
            const std::size_t inizio = i;
            if (!fineTag(vuoto)) return false;
            if (testo.substr(inizio, i - inizio).find('[') != std::string_view::npos) return false;
        } else if (resto.starts_with("<!")) {
            return false;
        } else if (resto.starts_with("</")) {
            if (!fineTag(vuoto)) return false;
            if (profondita > 0) --profondita;
        } else {
            if (!fineTag(vuoto)) return false;
            if (!vuoto && ++profondita > profonditaMassimaPlist) return false;
        }
    }
    return true;
}

std::uint64_t grandeEndian(std::string_view byte, std::size_t da, std::size_t quanti) {
    std::uint64_t valore = 0;
    for (std::size_t i = 0; i < quanti; ++i)
        valore = (valore << 8) | static_cast<unsigned char>(byte[da + i]);
    return valore;
}

// A binary list, read through its trailer and offset table. Containers (arrays, sets,
// dictionaries) are walked with a stack of our own: a reference back to a container still
// open is a cycle, the open path may not grow past the limit, and the tree the library would
// build (it copies a shared object once for every reference to it) may not grow past
// `nodiMassimi`. Anything that does not add up (an offset or a reference out of range) is
// refused.
class Binario {
  public:
    explicit Binario(std::string_view byte) : byte_(byte) {}

    bool entroIlLimite() {
        if (byte_.size() < 8 + 32) return false;
        const std::size_t coda = byte_.size() - 32;
        dimOffset_ = static_cast<unsigned char>(byte_[coda + 6]);
        dimRiferimento_ = static_cast<unsigned char>(byte_[coda + 7]);
        const std::uint64_t oggetti = grandeEndian(byte_, coda + 8, 8);
        const std::uint64_t radice = grandeEndian(byte_, coda + 16, 8);
        tabella_ = grandeEndian(byte_, coda + 24, 8);
        if (dimOffset_ < 1 || dimOffset_ > 8 || dimRiferimento_ < 1 || dimRiferimento_ > 8 ||
            tabella_ > coda || oggetti == 0 || oggetti > (coda - tabella_) / dimOffset_ ||
            radice >= oggetti)
            return false;
        oggetti_ = static_cast<std::size_t>(oggetti);
        stato_.assign(oggetti_, Stato::nuovo);
        nodi_.assign(oggetti_, 0);
        return visita(static_cast<std::size_t>(radice));
    }

  private:
    enum class Stato : unsigned char { nuovo, aperto, chiuso };
    struct Contenitore {
        std::size_t indice;
        std::size_t riferimenti;  // offset of its first reference
        std::uint64_t quanti;     // its references
        std::uint64_t prossimo = 0;
        std::uint64_t nodi = 1;
    };

    // The container at `indice`, or none for any other object; false when it does not add up.
    bool contenitore(std::size_t indice, std::optional<Contenitore>& risultato) const {
        const std::uint64_t inizio = grandeEndian(
            byte_, static_cast<std::size_t>(tabella_ + indice * dimOffset_), dimOffset_);
        if (inizio < 8 || inizio >= tabella_) return false;
        std::size_t pos = static_cast<std::size_t>(inizio);
        const auto segno = static_cast<unsigned char>(byte_[pos++]);
        const unsigned tipo = segno >> 4;
        if (tipo != 0xA && tipo != 0xC && tipo != 0xD) return true;
        std::uint64_t quanti = segno & 0x0F;
        if (quanti == 0x0F) {  // the count follows as an integer object of 1, 2, 4 or 8 bytes
            if (pos >= tabella_) return false;
            const auto intero = static_cast<unsigned char>(byte_[pos++]);
            if ((intero >> 4) != 0x1 || (intero & 0x0F) > 3) return false;
            const std::size_t lunghezza = std::size_t{1} << (intero & 0x0F);
            if (pos + lunghezza > tabella_) return false;
            quanti = grandeEndian(byte_, pos, lunghezza);
            pos += lunghezza;
        }
        if (tipo == 0xD) {
            if (quanti > tabella_) return false;
            quanti *= 2;  // keys, then values
        }
        if (quanti > (tabella_ - pos) / dimRiferimento_) return false;
        risultato = Contenitore{.indice = indice, .riferimenti = pos, .quanti = quanti};
        return true;
    }

    bool visita(std::size_t radice) {
        std::vector<Contenitore> aperti;
        std::optional<std::uint64_t> chiuso;  // nodes of the object just finished
        std::size_t prossimo = radice;
        for (;;) {
            if (!chiuso) {
                if (stato_[prossimo] == Stato::aperto) return false;  // a cycle
                if (stato_[prossimo] == Stato::chiuso) {
                    chiuso = nodi_[prossimo];
                } else {
                    std::optional<Contenitore> dentro;
                    if (!contenitore(prossimo, dentro)) return false;
                    if (dentro) {
                        if (aperti.size() >= profonditaMassimaPlist) return false;
                        stato_[prossimo] = Stato::aperto;
                        aperti.push_back(*dentro);
                    } else {
                        stato_[prossimo] = Stato::chiuso;
                        nodi_[prossimo] = 1;
                        chiuso = 1;
                    }
                }
            }
            if (aperti.empty()) return true;
            Contenitore& cima = aperti.back();
            if (chiuso) {
                cima.nodi += *chiuso;
                if (cima.nodi > nodiMassimi) return false;
                chiuso.reset();
            }
            if (cima.prossimo < cima.quanti) {
                const std::uint64_t figlio = grandeEndian(
                    byte_,
                    static_cast<std::size_t>(cima.riferimenti + cima.prossimo++ * dimRiferimento_),
                    dimRiferimento_);
                if (figlio >= oggetti_) return false;
                prossimo = static_cast<std::size_t>(figlio);
                continue;
            }
            stato_[cima.indice] = Stato::chiuso;
            nodi_[cima.indice] = cima.nodi;
            chiuso = cima.nodi;
            aperti.pop_back();
            if (aperti.empty()) return true;
        }
    }

    std::string_view byte_;
    unsigned dimOffset_ = 0;
    unsigned dimRiferimento_ = 0;
    std::uint64_t tabella_ = 0;
    std::size_t oggetti_ = 0;
    std::vector<Stato> stato_;
    std::vector<std::uint64_t> nodi_;
};

// Only the two forms the library reads: a binary list, or XML after blanks.
bool entroIlLimite(std::string_view byte) {
    if (byte.starts_with("bplist00")) return Binario(byte).entroIlLimite();
    const auto inizio = byte.find_first_not_of(" \t\r\n");
    if (inizio == std::string_view::npos || byte[inizio] != '<') return false;
    return xmlEntroIlLimite(byte);
}

struct Libera {
    void operator()(plist_t p) const { plist_free(p); }
};
using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, Libera>;

std::optional<std::string> testoDi(plist_t nodo) {
    if (plist_get_node_type(nodo) != PLIST_STRING) return std::nullopt;
    std::uint64_t lunghezza = 0;
    const char* valore = plist_get_string_ptr(nodo, &lunghezza);
    if (!valore) return std::nullopt;
    return std::string(valore, lunghezza);
}

// libplist aborts the process when it hands out a key or text holding a zero byte (a binary
// list may have one, and so may raw XML). Such a list is read again from its own XML form with
// every zero byte written as U+FFFD, so that no text it holds has one; other lists as they are.
Plist senzaZeri(Plist radice) {
    char* xml = nullptr;
    uint32_t lunghezza = 0;
    plist_to_xml(radice.get(), &xml, &lunghezza);
    if (!xml) return nullptr;
    std::string testo(xml, lunghezza);
    plist_to_xml_free(xml);
    if (testo.find('\0') == std::string::npos) return radice;
    std::string pulito;
    pulito.reserve(testo.size() + 16);
    for (char c : testo) {
        if (c == '\0')
            pulito += "\xEF\xBF\xBD";
        else
            pulito += c;
    }
    plist_t grezzo = nullptr;
    plist_from_xml(pulito.data(), static_cast<uint32_t>(pulito.size()), &grezzo);
    return Plist(grezzo);
}

// The top-level dictionary of a list within the limits, with no zero byte in any text.
Plist dizionario(std::string_view byte) {
    if (byte.empty() || byte.size() > std::numeric_limits<uint32_t>::max()) return nullptr;
    if (!entroIlLimite(byte)) return nullptr;
    plist_t grezzo = nullptr;
    plist_from_memory(byte.data(), static_cast<uint32_t>(byte.size()), &grezzo);
    Plist radice(grezzo);
    if (!radice || plist_get_node_type(radice.get()) != PLIST_DICT) return nullptr;
    radice = senzaZeri(std::move(radice));
    if (!radice || plist_get_node_type(radice.get()) != PLIST_DICT) return nullptr;
    return radice;
}

// Calls `ogni` with each key and value of a dictionary, in the library's order.
template <typename F>
void perOgniMembro(plist_t dizionario, F ogni) {
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dizionario, &iter);
    for (;;) {
        char* chiave = nullptr;
        plist_t valore = nullptr;
        plist_dict_next_item(dizionario, iter, &chiave, &valore);
        if (!valore) {
            if (chiave) free(chiave);
            break;
        }
        if (chiave) {
            ogni(std::string(chiave), valore);
            free(chiave);
        }
    }
    free(iter);
}

ValorePlist valoreDi(plist_t nodo) {
    ValorePlist valore;
    switch (plist_get_node_type(nodo)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(nodo, &b);
            valore.tipo = ValorePlist::Tipo::booleano;
            valore.booleano = b != 0;
            return valore;
        }
        case PLIST_STRING:
            if (auto testo = testoDi(nodo)) {
                valore.tipo = ValorePlist::Tipo::testo;
                valore.testo = std::move(*testo);
            }
            return valore;
        case PLIST_ARRAY: {
            const uint32_t quanti = plist_array_get_size(nodo);
            for (uint32_t i = 0; i < quanti; ++i) {
                auto testo = testoDi(plist_array_get_item(nodo, i));
                if (!testo) return valore;  // a list of anything but texts
                valore.testi.push_back(std::move(*testo));
            }
            valore.tipo = ValorePlist::Tipo::listaDiTesti;
            return valore;
        }
        default:
            return valore;
    }
}

}  // namespace

std::optional<std::map<std::string, ValorePlist>> valoriPlist(std::string_view byte) {
    const Plist radice = dizionario(byte);
    if (!radice) return std::nullopt;
    std::map<std::string, ValorePlist> valori;
    // A key written twice has no one value (which one a reader takes is its own choice): it
    // is read as a value of no known kind, so that nothing rests on either.
    perOgniMembro(radice.get(), [&](std::string chiave, plist_t valore) {
        if (auto [dove, nuova] = valori.emplace(std::move(chiave), valoreDi(valore)); !nuova)
            dove->second = ValorePlist{};
    });
    return valori;
}

std::optional<std::map<std::string, std::string>> testiPlist(std::string_view byte) {
    const auto valori = valoriPlist(byte);
    if (!valori) return std::nullopt;
    std::map<std::string, std::string> testi;
    for (const auto& [chiave, valore] : *valori)
        if (valore.tipo == ValorePlist::Tipo::testo) testi.emplace(chiave, valore.testo);
    return testi;
}

std::optional<std::map<std::string, std::string>> testiPlist(const std::filesystem::path& file) {
    const auto contenuto = leggiFileRegolare(file, massimoByte);
    if (!contenuto) return std::nullopt;
    return testiPlist(std::string_view(*contenuto));
}

}  // namespace piattaforma
