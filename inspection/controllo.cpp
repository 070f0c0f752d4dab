/*
 * Runs the whole check and gathers its findings into one report, announcing progress between the
 * steps. The searches return bare elements; vedi records the identity of their paths and pesa
 * fills in their sizes before they are copied into the report. The server, the profiles and the
 * keychain are added by helpers that write to the report directly. The client apps, the identities
 * and the full keychain entries also stay in members of the object, beyond what the report
 * carries.
 */
#include "inspection/controllo.h"

#include <algorithm>

#include "base/costanti.h"
#include "inspection/docker.h"
#include "platform/applicazioni.h"
#include "platform/dimensioni.h"
#include "platform/posto.h"
#include "platform/sistema.h"
#include "support/file.h"

namespace inspection {

using records::Elemento;
using records::Gruppo;

namespace {

const char* const avvisoDocker =
    "Docker non risponde: avvialo prima di disinstallare, altrimenti i servizi di Tavelo "
    "Server restano in Docker.";

// The keychain was asked and gave no answer: an empty keychain group would read as "nothing of
// the client there".
const char* const avvisoPortachiavi =
    "Il Portachiavi non risponde: le voci di Tavelo che contiene non sono elencate e la "
    "disinstallazione non le toglie.";

// Measured here because this element goes straight into the report without passing through pesa.
// One path is asked for, so front() is its size; without a data folder, when only the Docker
// services were found, the size is 0.
Elemento elementoServer(const records::StatoServer& server, piattaforma::Camminatori& camminatori) {
    return {.id = "server",
            .gruppo = Gruppo::server,
            .titolo = "Tavelo Server su questo Mac",
            .dettaglio = server.progettiDocker.empty()
                             ? "Cartella dati del server. Prima viene copiato il database in "
                               "Documenti, poi la cartella va nel Cestino."
                             : "Servizi Docker, database e cartella dati. Prima viene copiato il "
                               "database in Documenti, poi i servizi si tolgono da Docker con i "
                               "loro volumi e la cartella va nel Cestino.",
            .percorso = server.cartella,
            .byte = server.cartella ? support::pesi({*server.cartella}, camminatori).front() : 0,
            .selezionato = true};
}

// Left unselected because other programs may depend on Docker. Its size stays 0 because it is not
// measured.
Elemento elementoDocker() {
    return {.id = "docker",
            .gruppo = Gruppo::server,
            .titolo = "Docker Desktop",
            .dettaglio =
                "Serve solo ad Tavelo Server. Toglilo se nessun altro programma lo usa: "
                "macOS chiede la password del Mac.",
            .percorso = "/Applications/Docker.app",
            .byte = 0,
            .selezionato = false};
}

// The identifier alone decides the title: one containing "thunderbird" in lower case is a
// Thunderbird profile, and any other is taken for Contacts and Calendar. The full identifier is
// repeated in the id and in the detail.
Elemento elementoProfilo(const std::string& identificativo) {
    return {.id = "profilo:" + identificativo,
            .gruppo = Gruppo::profili,
            .titolo = identificativo.find("thunderbird") != std::string::npos
                          ? "Profilo Thunderbird di Tavelo"
                          : "Profilo Contatti e Calendario di Tavelo",
            .dettaglio = identificativo,
            .percorso = std::nullopt,
            .byte = 0,
            .selezionato = true};
}

// All the keychain entries share this one element, so they are chosen or left together; the number
// only feeds the text.
Elemento elementoPortachiavi(std::size_t voci) {
    return {.id = "portachiavi",
            .gruppo = Gruppo::portachiavi,
            .titolo = "Voci di Tavelo nel Portachiavi",
            .dettaglio = std::to_string(voci) +
                         " voci: accesso, chiave del database locale, password della Posta. Le "
                         "voci delle altre app restano.",
            .percorso = std::nullopt,
            .byte = 0,
            .selezionato = true};
}

// Apps without a bundle identifier are skipped, since nothing ties them to Tavelo. An app without
// a name is reported by its identifier, so that it still shows up as open.
std::vector<std::string> appAncoraAperte(std::optional<unsigned> proprietario) {
    std::vector<std::string> nomi;
    for (const auto& aperta : piattaforma::appInEsecuzione(proprietario))
        if (const auto& id = aperta.bundleId(); id && base::eAppDiTavelo(*id))
            nomi.push_back(aperta.nome().value_or(*id));
    return nomi;
}

// Adds up sizes already measured, so it must run after pesa: before that each element from the
// searches still counts 0.
std::int64_t spazioCopia(const std::vector<Elemento>& elementi) {
    std::int64_t totale = 0;
    for (const auto& e : elementi)
        if (e.gruppo == Gruppo::dati) totale += e.byte;
    return totale;
}

}  // namespace

Controllo::Controllo(base::Ambiente ambiente, LeggiPortachiavi leggiPortachiavi,
                     support::Strumenti strumenti)
    : ambiente_(std::move(ambiente)),
      leggiPortachiavi_(leggiPortachiavi),
      strumenti_(std::move(strumenti)) {}

// The order matters: the clients must be found before the unsent changes are read, and the
// elements must all be in the report before the copy's space is added up.
records::Rapporto Controllo::esegui(const records::Avanzamento& avanzamento) {
    records::Rapporto rapporto;
    // A reference into the report, so what the helpers add through rapporto is also seen by the
    // sum at the end.
    auto& elementi = rapporto.elementi;
    piattaforma::Camminatori camminatori;  // one pool for every size of the check

    avanzamento("Cerco le app di Tavelo…", 0.05);
    auto app = cercaApp();
    vedi(app.elementi);
    // Must come before the insertion below, which copies the elements: a size written afterwards
    // would not reach the report.
    pesa(app.elementi, camminatori);
    elementi.insert(elementi.end(), app.elementi.begin(), app.elementi.end());
    appClient.insert(appClient.end(), app.client.begin(), app.client.end());  // for the queues

    avanzamento("Cerco i dati di Tavelo nella Libreria…", 0.2);
    auto libreria = cercaLibreria();
    vedi(libreria);
    pesa(libreria, camminatori);
    elementi.insert(elementi.end(), libreria.begin(), libreria.end());

    avanzamento("Controllo Tavelo Server…", 0.4);
    rapporto.server = cercaServer();
    aggiungiServer(rapporto.server, rapporto, camminatori);

    aggiungiProfiliEPortachiavi(avanzamento, rapporto);

    avanzamento("Leggo le modifiche non ancora inviate al server…", 0.7);
    rapporto.code = leggiCode(avanzamento, appClient);

    rapporto.taveloAncoraAperta = appAncoraAperte(ambiente_.proprietario);
    rapporto.spazioCopia = spazioCopia(elementi);
    // Measured on the documents folder, where the copy is meant to go, since it may lie on another
    // volume than the data.
    rapporto.spazioLibero = piattaforma::spazioDisponibile(ambiente_.documenti());
    avanzamento("Controllo completato.", 1.0);

    // The report carries only the account names; the full entries remain in the member. Sorting
    // makes the list independent of the order in which the keychain returned them.
    for (const auto& voce : vociPortachiavi) rapporto.vociPortachiavi.push_back(voce.account);
    std::sort(rapporto.vociPortachiavi.begin(), rapporto.vociPortachiavi.end());
    return rapporto;
}

// Without a server nothing is added, not even Docker Desktop when it is installed: it is offered
// only together with the server.
void Controllo::aggiungiServer(const records::StatoServer& server, records::Rapporto& rapporto,
                               piattaforma::Camminatori& camminatori) {
    if (!server.presente) return;
    // A throwaway element holding just the path, because vedi takes elements and reads nothing
    // else from them.
    if (server.cartella) vedi({Elemento{.percorso = server.cartella}});
    rapporto.elementi.push_back(elementoServer(server, camminatori));
    if (server.dockerInstallato) {
        rapporto.elementi.push_back(elementoDocker());
        vedi({rapporto.elementi.back()});
    }
    // Services stay in Docker only when there is a Docker to hold them: Docker Desktop, or
    // another client on this Mac, that did not answer. Test homes never look at Docker.
    const bool unDocker = server.dockerInstallato ||
                          (ambiente_.prova == base::Casa::reale && trovaDocker(strumenti_));
    // The warning needs a Docker that exists and is silent. With neither the Desktop app nor a
    // client there is nothing to start, so a data folder left alone gives no warning.
    if (!server.dockerRisponde && unDocker) rapporto.avvisi.push_back(avvisoDocker);
}

// Keeps, for each path, the identity it had during the check. Elements without a path, such as
// profiles, are skipped; a path that yields no identity adds no entry, and one seen again takes
// the newer identity.
void Controllo::vedi(const std::vector<Elemento>& elementi) {
    const auto collegamenti = ambiente_.prova == base::Casa::prova
                                  ? piattaforma::Collegamenti::dentroCasa
                                  : piattaforma::Collegamenti::seguiti;
    for (const auto& e : elementi)
        if (e.percorso)
            if (auto vista = piattaforma::identitaVista(*e.percorso, ambiente_.casa, collegamenti))
                identita.insert_or_assign(*e.percorso, *vista);
}

// All the sizes are asked for in one call and matched back by position. An element without a path
// therefore passes an empty one instead of being skipped, which would shift the sizes of those
// after it.
void Controllo::pesa(std::vector<Elemento>& elementi, piattaforma::Camminatori& camminatori) {
    std::vector<std::filesystem::path> percorsi;
    for (const auto& e : elementi) percorsi.emplace_back(e.percorso.value_or(""));
    const auto byte = support::pesi(percorsi, camminatori);
    for (std::size_t i = 0; i < elementi.size(); ++i) elementi[i].byte = byte[i];
}

void Controllo::aggiungiProfiliEPortachiavi(const records::Avanzamento& avanzamento,
                                            records::Rapporto& rapporto) {
    avanzamento("Cerco i profili Contatti e Calendario…", 0.5);
    // A test home has no profiles or keychain of its own, so neither is touched. Both progress
    // steps are still announced, so the sequence looks the same as on a real home.
    if (ambiente_.prova == base::Casa::prova) {
        avanzamento("Cerco le voci di Tavelo nel Portachiavi…", 0.6);
        return;
    }
    for (const auto& id : cercaProfili()) rapporto.elementi.push_back(elementoProfilo(id));
    avanzamento("Cerco le voci di Tavelo nel Portachiavi…", 0.6);
    auto voci = stores::Portachiavi::vociTavelo();
    // No value means that the keychain did not answer, while an empty list means that it holds
    // nothing of Tavelo's; only the first gives a warning. The test must stay ahead of the move
    // below, which empties both cases into a plain list.
    if (!voci) rapporto.avvisi.push_back(avvisoPortachiavi);
    vociPortachiavi = std::move(voci).value_or(std::vector<stores::VocePortachiavi>{});
    // No element is shown for zero entries, whether none were found or the keychain was silent.
    if (!vociPortachiavi.empty())
        rapporto.elementi.push_back(elementoPortachiavi(vociPortachiavi.size()));
}

}  // namespace inspection
