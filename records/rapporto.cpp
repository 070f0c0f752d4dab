/*
 * Converts groups to and from their fixed texts with one shared table, and sums up the queues of a
 * report. The total of unsent changes has meaning only beside the check for unread queues, whose
 * counters stand at 0.
 */
#include "records/rapporto.h"

#include <array>
#include <limits>
#include <utility>

namespace records {
namespace {

constexpr std::array<std::pair<Gruppo, std::string_view>, 6> testi{{
    {Gruppo::app, "app"},
    {Gruppo::dati, "dati"},
    {Gruppo::portachiavi, "portachiavi"},
    {Gruppo::profili, "profili"},
    {Gruppo::server, "server"},
    {Gruppo::resti, "resti"},
}};

std::int64_t sommaSatura(std::int64_t a, std::int64_t b) {
    std::int64_t somma = 0;
    // Two numbers overflow only when they have the same sign, so the sign of `b` tells which end
    // was passed: the maximum plus 1 stays at the maximum.
    if (__builtin_add_overflow(a, b, &somma))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return somma;
}

}  // namespace

std::string_view testo(Gruppo gruppo) {
    for (const auto& [g, t] : testi)
        if (g == gruppo) return t;
    // Reached only by a value outside the table; the result is an empty text.
    return {};
}

std::optional<Gruppo> gruppoDaTesto(std::string_view t) {
    for (const auto& [g, nome] : testi)
        if (nome == t) return g;
    return std::nullopt;
}

std::int64_t Rapporto::modificheNonInviate() const {
    std::int64_t totale = 0;
    for (const auto& coda : code) {
        totale = sommaSatura(totale, coda.modificheCrm);
        totale = sommaSatura(totale, coda.postaDaInviare);
        totale = sommaSatura(totale, coda.operazioniPosta);
    }
    return totale;
}

bool Rapporto::codaIllegibile() const {
    for (const auto& coda : code)
        if (!coda.letto) return true;
    return false;
}

}  // namespace records
