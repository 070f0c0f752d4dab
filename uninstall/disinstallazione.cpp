#include "uninstall/disinstallazione.h"

#include <algorithm>

#include "app/costanti.h"
#include "platform/sistema.h"
#include "support/file.h"
#include "support/formati.h"
#include "support/lancia.h"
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

// Apps, data and leftovers with a path first, then the server-side apps.
std::vector<Elemento> listaCestino(const std::vector<Elemento>& elementi) {
    std::vector<Elemento> lista;
    for (const auto& e : elementi)
        if (e.percorso &&
            (e.gruppo == Gruppo::app || e.gruppo == Gruppo::dati || e.gruppo == Gruppo::resti))
            lista.push_back(e);
    for (const auto& e : elementi)
        if (e.gruppo == Gruppo::server && e.id.starts_with("app:")) lista.push_back(e);
    return lista;
}

std::string senzaSpaziAiBordi(const std::string& testo) {
    constexpr const char* spazi = " \t\n\r\f\v";
    const auto inizio = testo.find_first_not_of(spazi);
    if (inizio == std::string::npos) return {};
    return testo.substr(inizio, testo.find_last_not_of(spazi) - inizio + 1);
}

// A container that cannot be looked at (a folder above it unreadable) counts as still there:
// the keychain items that open its data must not go on a guess.
std::vector<std::string> contenitoriRimasti(const app::Ambiente& ambiente) {
    std::vector<std::string> rimasti;
    for (std::string_view id : app::bundleClient) {
        std::error_code errore;
        const auto stato =
            std::filesystem::symlink_status(ambiente.libreria() / "Containers" / id, errore);
        if (std::filesystem::exists(stato) ||
            (errore && errore != std::errc::no_such_file_or_directory))
            rimasti.emplace_back(id);
    }
    return rimasti;
}

std::string unite(const std::vector<std::string>& parti, std::string_view separatore) {
    std::string testo;
    for (const auto& parte : parti) testo += (testo.empty() ? "" : std::string(separatore)) + parte;
    return testo;
}

}  // namespace

Disinstallazione::Disinstallazione(app::Ambiente ambiente, records::Rapporto rapporto,
                                   std::shared_ptr<const inspection::Controllo> controllo,
                                   records::Scelte scelte, support::Strumenti strumenti)
    : ambiente_(std::move(ambiente)),
      rapporto_(std::move(rapporto)),
      controllo_(std::move(controllo)),
      scelte_(std::move(scelte)),
      strumenti_(std::move(strumenti)) {}

records::Esito Disinstallazione::esegui(const records::Avanzamento& avanzamento, Fermata fermati) {
    if (!esclusiva_) esclusiva_ = prendiEsclusiva(ambiente_.casa);
    if (esclusiva_->stato == Esclusiva::Stato::occupata) {
        esito_.nonTolti.push_back(avvisoOccupata(ambiente_.casa));
        return esito_;
    }
    fermata_ = std::move(fermati);
    record_.casa = ambiente_.casa.lexically_normal().string();
    record_.prova = ambiente_.prova;
    record_.data = support::dataPerNomi();
    registra("Disinstallazione di Tavelo — " + record_.data);
    registra("Mac: " + piattaforma::nomeComputer().value_or("") + " — utente " +
             piattaforma::nomeUtente());
    if (ambiente_.prova) registra("MODALITA' DI PROVA su " + ambiente_.casa.string());
    if (esclusiva_->stato == Esclusiva::Stato::mancante)
        registra("Nessun blocco contro un'altra disinstallazione contemporanea: " +
                 motivoDiSistema(esclusiva_->errore));
    if (const auto perse = rapporto_.modificheNonInviate(); perse > 0)
        registra("Modifiche non inviate al server: " + std::to_string(perse) +
                 " — perdita confermata: " + (scelte_.accettaPerdita ? "true" : "false"));

    avanzamento("Chiudo Tavelo…", 0.02);
    if (!fermata()) chiudiTavelo();

    // After a stop request nothing more is removed or moved; the log is still written.
    const auto elementi = scelti(rapporto_, scelte_);
    if (scelte_.copia && !fermata())
        copiaDiSicurezza(delGruppo(elementi, Gruppo::dati), avanzamento);
    // The record is brought up to date after every step that may have changed something, so
    // that a run killed half way leaves the record of what it had already done.
    salvaRecord();
    if (contiene(scelte_.elementi, "server") && !fermata())
        disinstallaServer(contiene(scelte_.elementi, "docker"), avanzamento);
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

    const auto cestino = listaCestino(elementi);
    for (std::size_t i = 0; i < cestino.size() && !fermata(); ++i) {
        avanzamento("Sposto nel Cestino: " + cestino[i].titolo + "…",
                    0.82 + 0.15 * static_cast<double>(i) /
                               static_cast<double>(std::max<std::size_t>(cestino.size(), 1)));
        nelCestino(cestino[i]);
        salvaRecord();
    }

    const auto contenitori = contenitoriRimasti(ambiente_);
    if (!interrotta_ && !delGruppo(elementi, Gruppo::dati).empty() && !contenitori.empty()) {
        registra("Restano i contenitori " + unite(contenitori, ", "));
        esito_.daFareAMano.push_back(
            "macOS non ha permesso di spostare i dati locali di Tavelo. Apri Impostazioni di "
            "Sistema › Privacy e sicurezza › Accesso completo al disco, attiva «Disinstalla "
            "Tavelo», poi riaprilo e ripeti la disinstallazione.");
    }
    if (!fermata()) togliPortachiavi(contenitori, avanzamento);
    salvaRecord();

    if (!ambiente_.prova)
        esito_.daFareAMano.push_back(
            "Nel Server Manager del server Tavelo che usi, in Dispositivi, togli questo Mac.");
    esito_.daFareAMano.push_back("Quando sei sicuro, svuota il Cestino.");

    avanzamento("Scrivo il registro…", 0.98);
    scriviRegistro();
    avanzamento("Fatto.", 1.0);
    return esito_;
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
                 " " + senzaSpaziAiBordi(uscita.uscita));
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
    avanzamento("Tolgo le voci di Tavelo dal Portachiavi…", 0.75);
    if (!scelto) return;
    std::vector<stores::VocePortachiavi> voci;
    if (controllo_) voci = controllo_->vociPortachiavi;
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
                                  "cercando «flutter_secure_storage_service».");
    else
        esito_.nonTolti.push_back(riga +
                                  ". Le altre si tolgono da Accesso Portachiavi cercando "
                                  "«flutter_secure_storage_service».");
}

}  // namespace uninstall
