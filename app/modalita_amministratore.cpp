// The administrator's read-only modes: `--controlla` for the chosen homes, `--presente` and
// `--stato`, what management tools ask to learn whether the client is on a Mac.
#include <unistd.h>

#include <algorithm>
#include <string>

#include "app/amministratore.h"
#include "app/avvio.h"
#include "app/modalita.h"
#include "inspection/bundle_app.h"
#include "inspection/controllo.h"
#include "records/json.h"

namespace app {
namespace {

// The version as a line may carry it: its leading letters, digits and dots ("2.4.1 (build
// 310)" gives 2.4.1), at most 32 of them. The version comes from an Info.plist a user may
// have written, and the line is read by tools that stop at markup or at a length.
std::string versioneDaRiga(const std::string& versione) {
    // Only the leading run is kept: "2.4-rc1" gives "2.4", and a version that starts with a
    // bracket gives an empty text, for which modalitaStato leaves out app=.
    const auto fine = std::find_if_not(versione.begin(), versione.end(), [](char c) {
        // Explicit ranges do not depend on the locale and, unlike isalnum, are well defined for a
        // negative char.
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '.';
    });
    return std::string(versione.begin(), fine).substr(0, 32);
}

using piattaforma::UtenteDiSistema;

// The wrapping adds 17 characters and the line break one more, so the longest output is 1018
// bytes, under 1024.
constexpr std::size_t massimoStato = 1000;  // one line under 1 KB, the wrapping included

struct CasaControllata {
    UtenteDiSistema utente;
    records::Rapporto rapporto;
    std::optional<std::string> lasciata;  // why the home was not checked
};

// The "console" key is left out when nobody is at the console or when that uid belongs to no
// listed user.
nlohmann::json jsonMacchina(const base::Ambiente& corrente, const std::vector<AppDiMacchina>& app,
                            const std::vector<UtenteDiSistema>& tutti) {
    nlohmann::json applicazioni = nlohmann::json::array();
    for (const auto& a : app)
        applicazioni.push_back({{"percorso", a.percorso}, {"id", a.id}, {"versione", a.versione}});
    nlohmann::json macchina{{"applicazioni", applicazioni}};
    if (const auto uid = piattaforma::uidConsole(corrente.radice))
        for (const auto& u : tutti)
            if (u.uid == *uid) {
                macchina["console"] = u.nome;
                break;
            }
    return macchina;
}

// The results follow the order of utenti. A home that cannot be opened stays in the list with its
// reason, while a second user with the same folder is dropped from it. The descriptors in aperte
// stay open until the end, because each new home is compared with the folders already opened, not
// with their paths.
std::vector<CasaControllata> controllaCase(const std::vector<UtenteDiSistema>& utenti,
                                           const base::Ambiente& corrente, bool fasi) {
    const auto console = piattaforma::uidConsole(corrente.radice);
    std::vector<CasaControllata> case_;
    std::vector<piattaforma::Descrittore> aperte;
    for (const auto& u : utenti) {
        // The same checks of the home as the uninstallation's; each folder once.
        auto aperta = piattaforma::apriCasa(u.casa, u.uid);
        if (!aperta.fd) {
            case_.push_back({u, {}, aperta.motivo});
            continue;
        }
        if (std::any_of(aperte.begin(), aperte.end(), [&](const piattaforma::Descrittore& fd) {
                return piattaforma::stessoFile(fd.fd(), aperta.fd.fd());
            }))
            continue;
        aperte.push_back(std::move(aperta.fd));
        // The keychain is not read in these modes, whether or not --senza-portachiavi is given.
        inspection::Controllo controllo(ambientePer(u, corrente, console),
                                        inspection::LeggiPortachiavi::no);
        auto rapporto = controllo.esegui([&](const std::string& fase, std::optional<double>) {
            if (fasi) scrivi(STDERR_FILENO, u.nome + ": " + fase + "\n");
        });
        case_.push_back({u, std::move(rapporto), std::nullopt});
    }
    return case_;
}

}  // namespace

// Refusals come in a fixed order: a test home without a test root, an empty value, an unknown
// name, then another user's home. codice is set only when the answer is none, so callers read it
// only then. One home that belongs to someone else refuses the whole run, not just that home.
std::optional<std::vector<UtenteDiSistema>> caseDelComando(
    const std::vector<std::string>& argomenti, const base::Ambiente& corrente, int& codice) {
    if (casaDiProvaSenzaRadice(corrente)) {
        codice = codiceUso;
        return std::nullopt;
    }
    // A missing --utenti means "console"; one given without a value yields an empty text and is
    // refused below.
    const auto valore = valoreDi(argomenti, "--utenti").value_or("console");
    if (valore.empty()) {
        scrivi(STDERR_FILENO, "--utenti vuole console, tutti o i nomi degli utenti.\n");
        codice = codiceUso;
        return std::nullopt;
    }
    const auto tutti = piattaforma::utentiDelSistema(corrente.radice);
    const auto scelta = scegliUtenti(valore, tutti, piattaforma::uidConsole(corrente.radice));
    if (scelta.sconosciuto) {
        scrivi(STDERR_FILENO, "Utente sconosciuto: " + *scelta.sconosciuto + ".\n");
        codice = codiceUso;
        return std::nullopt;
    }
    // Without root's rights a run is for the caller's own home only.
    if (!piattaforma::eAmministratore())
        for (const auto& u : scelta.utenti)
            if (u.uid != piattaforma::uidReale()) {
                scrivi(STDERR_FILENO,
                       "Solo un amministratore puo' agire nella casa di " + u.nome + ".\n");
                codice = codiceSenzaPermesso;
                return std::nullopt;
            }
    // The list can be empty, as when nobody is at the console. That is no error: the callers go on
    // with the machine's part alone.
    return scelta.utenti;
}

// Each home carries either "lasciata" with the reason or "rapporto", not both. Homes that could
// not be checked do not change the exit code, which is still 0, so a reader has to look for
// "lasciata".
int modalitaControllaCase(const std::vector<std::string>& argomenti) {
    const base::Ambiente& corrente = ambienteCorrente();
    int codice = 0;
    const auto utenti = caseDelComando(argomenti, corrente, codice);
    if (!utenti) return codice;
    nlohmann::json case_ = nlohmann::json::array();
    for (const auto& c : controllaCase(*utenti, corrente, true)) {
        nlohmann::json voce{
            {"utente", c.utente.nome}, {"uid", c.utente.uid}, {"casa", c.utente.casa.string()}};
        if (c.lasciata)
            voce["lasciata"] = *c.lasciata;
        else
            voce["rapporto"] = c.rapporto;
        case_.push_back(std::move(voce));
    }
    const nlohmann::json documento{
        {"versione", 1},
        {"case", case_},
        {"macchina", jsonMacchina(corrente, appDiMacchina(corrente),
                                  piattaforma::utentiDelSistema(corrente.radice))}};
    scrivi(STDOUT_FILENO, records::testoRigaDiComando(documento) + "\n");
    return 0;
}

// Exit code 1 means that nothing was found; a refused command returns the code set by
// caseDelComando instead, so the two can be told apart.
int modalitaPresente(const std::vector<std::string>& argomenti) {
    const base::Ambiente& corrente = ambienteCorrente();
    int codice = 0;
    const auto utenti = caseDelComando(argomenti, corrente, codice);
    if (!utenti) return codice;
    // One client app in the machine's Applications settles the answer, which saves checking the
    // homes.
    if (!appDiMacchina(corrente).empty()) return 0;
    for (const auto& c : controllaCase(*utenti, corrente, false))
        if (!c.rapporto.elementi.empty()) return 0;
    return 1;
}

int modalitaStato(const std::vector<std::string>& argomenti) {
    const base::Ambiente& corrente = ambienteCorrente();
    const auto formato = valoreDi(argomenti, "--formato");
    if (formato && *formato != "jamf") {
        scrivi(STDERR_FILENO, "--formato conosce solo jamf.\n");
        return codiceUso;
    }
    int codice = 0;
    const auto utenti = caseDelComando(argomenti, corrente, codice);
    if (!utenti) return codice;
    const auto macchina = appDiMacchina(corrente);
    std::string versione;
    // The first version that is not empty wins, in path order, leaving out the app whose id is
    // bundleManager. The homes' own apps are asked below only if this finds none.
    for (const auto& a : macchina)
        if (a.id != base::bundleManager && versione.empty()) versione = a.versione;
    int conDati = 0;
    bool server = false;
    for (const auto& c : controllaCase(*utenti, corrente, false)) {
        if (!c.rapporto.elementi.empty()) ++conDati;
        server = server || c.rapporto.server.presente;
        for (const auto& e : c.rapporto.elementi)
            if (versione.empty() && e.gruppo == records::Gruppo::app && e.percorso)
                versione = inspection::versione(*e.percorso);
    }
    versione = versioneDaRiga(versione);
    std::string riga = "assente";
    if (!macchina.empty() || conDati > 0) {
        riga = "presente";
        if (!versione.empty()) riga += " app=" + versione;
        riga += " utenti=" + std::to_string(conDati) + " server=" + (server ? "si" : "no");
    }
    // The cast matters where char is signed: bytes of accented letters would be negative and be
    // blanked as control characters.
    for (char& c : riga)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';  // one line, whatever a name holds
    // The cut comes before the wrapping, so the closing tag is not lost on a long line.
    if (riga.size() > massimoStato) riga.resize(massimoStato);
    if (formato) riga = "<result>" + riga + "</result>";
    scrivi(STDOUT_FILENO, riga + "\n");
    return 0;
}

}  // namespace app
