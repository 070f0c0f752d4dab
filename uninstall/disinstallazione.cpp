#include "uninstall/disinstallazione.h"

#include <algorithm>

#include "platform/cartella.h"
#include "platform/identita.h"
#include "platform/posto.h"
#include "platform/scrittura.h"
#include "platform/utenti.h"
#include "support/lancia.h"
#include "support/testo.h"
#include "uninstall/passi.h"

namespace uninstall {

using records::Elemento;
using records::Gruppo;

namespace {

bool contiene(const std::vector<std::string>& lista, std::string_view testo) {
    return std::find(lista.begin(), lista.end(), testo) != lista.end();
}

std::vector<Elemento> scelti(const records::Rapporto& rapporto, const records::Scelte& scelte) {
    std::vector<Elemento> elementi;
    for (const auto& e : rapporto.elementi)
        if (contiene(scelte.elementi, e.id)) elementi.push_back(e);
    return elementi;
}

std::vector<Elemento> delGruppo(const std::vector<Elemento>& elementi, Gruppo gruppo) {
    std::vector<Elemento> scelta;
    std::copy_if(elementi.begin(), elementi.end(), std::back_inserter(scelta),
                 [&](const Elemento& e) { return e.gruppo == gruppo; });
    return scelta;
}

}  // namespace

Disinstallazione::Disinstallazione(base::Ambiente ambiente, records::Rapporto rapporto, Visto visto,
                                   records::Scelte scelte, support::Strumenti strumenti)
    : ambiente_(std::move(ambiente)),
      rapporto_(std::move(rapporto)),
      visto_(std::move(visto)),
      scelte_(std::move(scelte)),
      strumenti_(std::move(strumenti)) {}

records::Esito Disinstallazione::esegui(const records::Avanzamento& avanzamento, Fermata fermati) {
    if (!esclusiva_) esclusiva_ = prendiEsclusiva(ambiente_.casa);
    if (esclusiva_->stato == Esclusiva::Stato::occupata) {
        esito_.nonTolti.push_back(avvisoOccupata(ambiente_.casa));
        return esito_;
    }
    fermata_ = std::move(fermati);
    scriviIntestazione();
    tieniDocumenti();

    avanzamento("Chiudo Tavelo…", 0.02);
    if (!fermata()) chiudiTavelo();

    // After a stop request nothing more is removed or moved; the log is still written.
    // The record is brought up to date after every step that may have changed something, so
    // that a run killed half way leaves the record of what it had already done.
    const auto elementi = scelti(rapporto_, scelte_);
    if (scelte_.copia && !fermata())
        copiaDiSicurezza(delGruppo(elementi, Gruppo::dati), avanzamento);
    salvaRecord();
    if (contiene(scelte_.elementi, "server") && !fermata())
        disinstallaServer(contiene(scelte_.elementi, "docker"), avanzamento);
    else if (std::any_of(elementi.begin(), elementi.end(),
                         [](const Elemento& e) { return e.id == "docker"; }))
        // Chosen and left in place: the outcome says so, not silence; only of a Docker
        // Desktop the report showed.
        esito_.nonTolti.push_back(
            "Docker Desktop: non tolto, perche' si toglie solo insieme a Tavelo Server.");
    salvaRecord();
    if (!fermata()) {
        avanzamento("Tolgo i profili Contatti e Calendario…", 0.8);
        togliProfili(delGruppo(elementi, Gruppo::profili));
        salvaRecord();
    }
    if (!fermata()) {
        avanzamento("Cancello le impostazioni di Tavelo…", 0.81);
        svuotaPreferenze(elementi);
        salvaRecord();
    }
    mettiNelCestino(elementi, avanzamento);
    const auto contenitori = controllaContenitori(elementi);
    if (!fermata()) togliPortachiavi(contenitori, avanzamento);
    salvaRecord();
    aggiungiConsigli();

    avanzamento("Scrivo il registro…", 0.98);
    scriviRegistro();
    ritrovaDocumenti();
    avanzamento("Fatto.", 1.0);
    return esito_;
}

void Disinstallazione::tieniDocumenti() {
    if (ambiente_.prova == base::Casa::reale) {
        std::error_code ignorato;
        std::filesystem::create_directories(ambiente_.documenti(), ignorato);  // the open tells
        documenti_ = piattaforma::apriCartellaSeguendoLink(ambiente_.documenti());
    } else {
        // The home the right is held on; opened here only when there is no right to hold it.
        piattaforma::Risultato<piattaforma::Descrittore> aperta = piattaforma::Descrittore{};
        if (!esclusiva_->casa) aperta = piattaforma::apriCartellaSeguendoLink(ambiente_.casa);
        const int casa = esclusiva_->casa ? esclusiva_->casa.fd() : aperta ? aperta->fd() : -1;
        const std::string nome = ambiente_.documenti().filename();
        if (!aperta) {
            documenti_ = aperta.errore();
        } else if (const auto fatta = piattaforma::creaCartellaIn(casa, nome, 0755);
                   !fatta && fatta.errore().numero != EEXIST) {
            documenti_ = fatta.errore();
        } else {
            documenti_ = piattaforma::apriCartellaSotto(
                casa, nome, {.lettura = true, .montaggi = piattaforma::Montaggi::anche_altri});
            documentiAltroMontaggio_ = documenti_ && piattaforma::montaggio(documenti_->fd()) !=
                                                         piattaforma::montaggio(casa);
            // Made by this run just now: the user's, on the descriptor it was opened on.
            if (documenti_ && fatta && perUtente())
                std::ignore = piattaforma::daiA(documenti_->fd(), *perUtente());
        }
    }
    // Under the home's right no other run is writing there: what a killed one left goes.
    if (const auto documenti = documentiPerRecord();
        documenti && esclusiva_->stato == Esclusiva::Stato::presa)
        togliTemporaneiLasciati(*documenti);
}

// Documents, held from the start, may have been moved, or something else put at its name,
// while the run wrote into it: the copy, the record and the log are where the folder went, and
// the outcome names them there, or says that no name leads to them any more.
void Disinstallazione::ritrovaDocumenti() {
    if (!documenti_ || !(esito_.copia || esito_.record || esito_.registro)) return;
    const auto tenuta = piattaforma::identita(documenti_->fd());
    const auto alNome = [&](const std::filesystem::path& percorso) {
        const auto qui = piattaforma::apriCartellaSeguendoLink(percorso);
        return tenuta && qui && piattaforma::identita(qui->fd()) == tenuta;
    };
    if (alNome(ambiente_.documenti())) return;
    auto ora = piattaforma::percorsoDi(documenti_->fd());
    if (ora && !alNome(*ora)) ora.reset();  // hidden by a mount, or removed
    for (auto* campo : {&esito_.copia, &esito_.record, &esito_.registro}) {
        if (!*campo) continue;
        const auto dentro = piattaforma::relativoSotto(ambiente_.documenti(), **campo);
        if (ora && dentro)
            **campo = (*ora / *dentro).string();
        else
            campo->reset();
    }
    esito_.daFareAMano.push_back(
        ora ? "La cartella Documents e' stata spostata durante la disinstallazione: la copia "
              "di sicurezza, il registro e il record sono in " +
                  ora->string() + "."
            : "La cartella Documents e' stata spostata o coperta durante la disinstallazione: "
              "la copia di sicurezza, il registro e il record non si raggiungono piu' dal suo "
              "nome.");
}

std::optional<piattaforma::Proprietario> Disinstallazione::perUtente() const {
    // A user running it for their own home makes their own files already.
    if (!ambiente_.perConto || !piattaforma::eAmministratore()) return std::nullopt;
    return piattaforma::Proprietario{ambiente_.perConto->uid, ambiente_.perConto->gid};
}

piattaforma::Risultato<int> Disinstallazione::documentiPerRecord() const {
    if (!documenti_) return documenti_.errore();
    if (ambiente_.prova == base::Casa::prova && documentiAltroMontaggio_)
        return piattaforma::Errore{"openat2", EXDEV};
    return documenti_->fd();
}

bool Disinstallazione::fermata() {
    if (!interrotta_ && fermata_ && fermata_()) {
        interrotta_ = true;
        registra("Disinstallazione interrotta: da qui in poi nulla e' stato tolto o spostato");
        esito_.nonTolti.push_back(
            "Disinstallazione interrotta: quello che non e' tra i tolti e' rimasto al suo posto.");
    }
    return interrotta_;
}

void Disinstallazione::togliProfili(const std::vector<Elemento>& profili) {
    bool fallito = false;
    for (const auto& profilo : profili) {
        const auto uscita =
            support::lancia(strumenti_.profiles, {"remove", "-identifier", profilo.dettaglio}, 30);
        registra("Profilo " + profilo.dettaglio + ": codice " + std::to_string(uscita.codice) +
                 " " + support::senzaSpaziAiBordi(uscita.uscita));
        if (uscita.codice == 0) {
            esito_.tolti.push_back(profilo.titolo);
            record_.nonRipristinabili.push_back({"profilo", profilo.titolo, std::nullopt});
        } else
            fallito = true;
    }
    if (fallito)
        esito_.daFareAMano.push_back(
            "Togli i profili di Tavelo da Impostazioni di Sistema › Generali › Gestione "
            "dispositivi.");
}

void Disinstallazione::togliPortachiavi(const std::vector<std::string>& contenitori,
                                        const records::Avanzamento& avanzamento) {
    const bool scelto = contiene(scelte_.elementi, "portachiavi");
    if (scelto && !contenitori.empty()) {
        registra("Portachiavi lasciato: i dati locali sono ancora su questo Mac");
        esito_.nonTolti.push_back(
            "Le voci di Tavelo nel Portachiavi sono state lasciate perché i dati locali di "
            "Tavelo sono ancora su questo Mac: senza quelle voci non si potrebbero più aprire.");
        return;
    }
    // Below the Trash's fractions sent before it, as this phase has always been numbered.
    avanzamento("Tolgo le voci di Tavelo dal Portachiavi…", 0.75);
    if (!scelto) return;
    const auto& voci = visto_.vociPortachiavi;
    // Counted only when the keychain, asked again, no longer has it.
    std::size_t tolte = 0;
    std::vector<std::string> rimaste;
    bool bloccate = false;
    for (const auto& voce : voci) {
        switch (stores::Portachiavi::cancella(voce)) {
            case stores::Portachiavi::Cancellazione::tolta:
                ++tolte;
                record_.nonRipristinabili.push_back(
                    {"portachiavi", "Voce del Portachiavi " + voce.account, std::nullopt});
                continue;
            case stores::Portachiavi::Cancellazione::bloccata:
                bloccate = true;
                rimaste.push_back(voce.account + " (Portachiavi bloccato)");
                continue;
            case stores::Portachiavi::Cancellazione::rifiutata:
                rimaste.push_back(voce.account);
                continue;
        }
    }
    const std::string riga = "Portachiavi: " + std::to_string(tolte) + " voci di Tavelo su " +
                             std::to_string(voci.size());
    registra(riga);
    for (const auto& voce : rimaste) registra("Portachiavi: resta " + voce);
    if (tolte == voci.size())
        esito_.tolti.push_back(riga);
    else if (bloccate)
        esito_.nonTolti.push_back(riga +
                                  ". Le altre sono in un Portachiavi bloccato: sbloccalo e ripeti "
                                  "la disinstallazione, oppure toglile da Accesso Portachiavi "
                                  "cercando «" +
                                  std::string(base::servizioPortachiavi) + "».");
    else
        esito_.nonTolti.push_back(riga +
                                  ". Le altre si tolgono da Accesso Portachiavi cercando "
                                  "«" +
                                  std::string(base::servizioPortachiavi) + "».");
}

void Disinstallazione::aggiungiConsigli() {
    if (ambiente_.prova == base::Casa::reale)
        esito_.daFareAMano.push_back(
            "Nel Server Manager del server Tavelo che usi, in Dispositivi, togli questo Mac.");
    esito_.daFareAMano.push_back("Quando sei sicuro, svuota il Cestino.");
}

}  // namespace uninstall
