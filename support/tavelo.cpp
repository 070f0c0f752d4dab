/*
 * Decides by name alone whether an item belongs to the product, matching prefixes only at dot
 * boundaries.
 */
#include "support/tavelo.h"

#include <string>

#include "base/costanti.h"

namespace support {
namespace {

bool iniziaConPunto(std::string_view testo, std::string_view p) {
    // The strict size test keeps the index in range and demands something after the prefix: for
    // "ab.cd", "ab.cd.ef" passes and "ab.cdx" does not.
    return testo.size() > p.size() && testo.starts_with(p) && testo[p.size()] == '.';
}

bool finisceConPunto(std::string_view testo, std::string_view p) {
    return testo.size() > p.size() && testo.ends_with(p) &&
           testo[testo.size() - p.size() - 1] == '.';
}

bool contieneTraPunti(std::string_view testo, std::string_view p) {
    const std::string cercato = "." + std::string(p) + ".";
    return testo.find(cercato) != std::string_view::npos;
}

}  // namespace

bool appartieneAdTavelo(std::string_view nome, std::string_view proprio) {
    std::string_view base = nome;
    // One pass in this order: "x.savedState.plist" loses both endings, "x.plist.savedState" only
    // the last.
    for (std::string_view suffisso : {".plist", ".savedState", ".binarycookies"})
        if (base.ends_with(suffisso)) base.remove_suffix(suffisso.size());

    // Must precede the prefix loop, which would claim the program's own identifier if it held a
    // product prefix.
    if (!proprio.empty() && (base == proprio || iniziaConPunto(base, proprio))) return false;

    for (std::string_view p : base::prefissiTavelo)
        if (base == p || iniziaConPunto(base, p) || finisceConPunto(base, p) ||
            contieneTraPunti(base, p))
            return true;
    return false;
}

}  // namespace support
