#include <unistd.h>

#include <memory>

#include "app/avvio.h"
#include "app/ingressi.h"
#include "app/modalita.h"
#include "inspection/controllo.h"
#include "platform/segnali.h"
#include "records/json.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/esclusiva.h"

namespace app {
namespace {

// Another run holds the test home (EX_TEMPFAIL of sysexits: try again later).
constexpr int codiceOccupata = 75;

void niente(const std::string&, std::optional<double>) {}

records::Scelte sceltePerProva(const records::Rapporto& rapporto) {
    records::Scelte scelte{{}, true, true};
    for (const auto& e : rapporto.elementi)
        if (e.selezionato) scelte.elementi.push_back(e.id);
    return scelte;
}

}  // namespace

int modalitaProva() {
    const base::Ambiente& ambiente = ambienteCorrente();
    if (ambiente.prova != base::Casa::prova) {
        scrivi(STDERR_FILENO, "--esegui-prova funziona solo con TAVELO_DISINSTALLA_CASA.\n");
        return 64;
    }
    // A home or key file that is not there would give an empty run, told as a success.
    for (const auto& manca : {casaDiProvaMancante(ambiente), chiaviDiProvaInutilizzabili(ambiente)})
        if (manca) {
            scrivi(STDERR_FILENO, *manca + "\n");
            return codiceIngressoMancante;
        }
    // Taken before the check, so that the report is not made while another run is moving
    // the same files.
    auto esclusiva = uninstall::prendiEsclusiva(ambiente.casa);
    if (esclusiva.stato == uninstall::Esclusiva::Stato::occupata) {
        scrivi(STDERR_FILENO, uninstall::avvisoOccupata(ambiente.casa) + "\n");
        return codiceOccupata;
    }
    // SIGTERM, SIGINT and SIGHUP stop the run at a safe point; the log is still written.
    const piattaforma::FermataDaSegnali segnali;
    auto controllo =
        std::make_shared<inspection::Controllo>(ambiente, inspection::LeggiPortachiavi::no);
    auto rapporto = controllo->esegui(niente);
    auto scelte = sceltePerProva(rapporto);
    uninstall::Disinstallazione disinstallazione(
        ambienteCorrente(), std::move(rapporto),
        {std::move(controllo->vociPortachiavi), std::move(controllo->identita)}, std::move(scelte));
    disinstallazione.sottoEsclusiva(std::move(esclusiva));
    const auto esito = disinstallazione.esegui(niente, [&] { return segnali.chiesta(); });

    std::string testo;
    try {
        testo = records::testoRigaDiComando(esito);
    } catch (...) {
        testo.clear();  // an outcome that cannot be written is left unsaid
    }
    if (!testo.empty()) scrivi(STDOUT_FILENO, testo + "\n");
    return segnali.chiesta() ? 128 + segnali.segnale() : 0;
}

}  // namespace app
