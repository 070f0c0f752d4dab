#include "stores/portachiavi.h"

#include <string_view>

#include "base/costanti.h"
#include "platform/segreti.h"
#include "support/testo.h"
#include "support/utf8.h"

namespace stores::Portachiavi {

namespace {

const std::string servizio(base::servizioPortachiavi);

bool applicazioneDelClient(std::string_view percorso) {
    const std::string nome = support::ultimoComponente(percorso);
    const bool app =
        nome.starts_with("Tavelo") && nome.ends_with(".app") && !nome.starts_with("Tavelo Server");
    return app || percorso.find("/Tavelo.app/") != std::string_view::npos;
}

bool accountDelClient(std::string_view account) {
    if (account.starts_with("fss.wrapped."))
        account.remove_prefix(std::string_view("fss.wrapped.").size());
    for (const auto prefisso : base::prefissiVociTavelo)
        if (account.starts_with(prefisso)) return true;
    return false;
}

}  // namespace

std::optional<std::vector<VocePortachiavi>> vociTavelo() {
    const auto trovate = piattaforma::vociSegrete(servizio);
    if (!trovate) return std::nullopt;
    std::vector<VocePortachiavi> voci;
    for (const auto& voce : *trovate) {
        if (!voce.account) continue;
        const auto fidate = voce.riferimento ? applicazioniFidate(*voce.riferimento) : std::nullopt;
        if (diTavelo(*voce.account, fidate)) voci.push_back({*voce.account, voce.riferimento});
    }
    return voci;
}

std::optional<std::vector<std::string>> applicazioniFidate(const std::string& riferimento) {
    return piattaforma::applicazioniFidate(riferimento);
}

bool diTavelo(const std::string& account, const std::optional<std::vector<std::string>>& fidate) {
    if (fidate && !fidate->empty()) {
        for (const auto& percorso : *fidate)
            if (applicazioneDelClient(percorso)) return true;
        return false;
    }
    return accountDelClient(account);
}

std::optional<std::string> leggi(const std::string& account) {
    auto byte = piattaforma::segreto(servizio, account);
    if (!byte || support::utf8Valido(*byte) != *byte) return std::nullopt;
    return byte;
}

Cancellazione cancella(const VocePortachiavi& voce) {
    // No item references here: the item is deleted by its attributes.
    switch (piattaforma::cancellaSegreto(servizio, voce.account)) {
        case piattaforma::Cancellazione::tolta:
            return Cancellazione::tolta;
        case piattaforma::Cancellazione::bloccata:
            return Cancellazione::bloccata;
        case piattaforma::Cancellazione::rifiutata:
            break;
    }
    return Cancellazione::rifiutata;
}

}  // namespace stores::Portachiavi
