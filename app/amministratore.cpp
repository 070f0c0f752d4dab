/*
 * Makes the decisions the administrator's modes share: who a run is for, which environment each
 * home gets, what the managed setting says and which client apps the machine holds. A switch's
 * value comes from valoreDi, scegliUtenti turns it into users, and ambientePer builds the
 * environment in which one user's home is handled. Paths outside the homes start from radice when
 * it is set, otherwise from /, so a run can be pointed at a test tree. No state is kept between
 * calls: the run's environment is passed in.
 */
#include "app/amministratore.h"

#include <unistd.h>

#include <algorithm>

#include "app/modalita.h"
#include "inspection/bundle_app.h"
#include "platform/file_protetto.h"

namespace app {
namespace fs = std::filesystem;
using piattaforma::UtenteDiSistema;

namespace {

constexpr unsigned primoUid = 501;
constexpr std::size_t massimoImpostazione = 1024 * 1024;

// The status is that of the path itself, so a link to a folder does not count. A missing or
// unreadable home also gives false, since its type is then not a directory.
bool casaVera(const UtenteDiSistema& u) {
    std::error_code errore;
    return fs::symlink_status(u.casa, errore).type() == fs::file_type::directory;
}

// 4294967294 is -2 held in 32 unsigned bits and 65534 is -2 in 16 bits. Both pass the lower bound,
// so they have to be excluded by value.
bool persona(const UtenteDiSistema& u) {
    return u.uid >= primoUid && u.uid != 65534 && u.uid != 4294967294u && u.nome != "nobody";
}

fs::path radiceDi(const base::Ambiente& corrente) {
    return corrente.radice.value_or(fs::path("/"));
}

}  // namespace

bool casaDiProvaSenzaRadice(const base::Ambiente& corrente) {
    if (corrente.prova != base::Casa::prova || corrente.radice) return false;
    scrivi(STDERR_FILENO,
           "Con TAVELO_DISINSTALLA_CASA le modalita' per le case degli utenti non agiscono: "
           "serve anche TAVELO_DISINSTALLA_RADICE. Nulla e' stato cambiato.\n");
    return true;
}

std::optional<std::string> valoreDi(const std::vector<std::string>& argomenti,
                                    const char* opzione) {
    // The search skips the program's own name in first place. The test for an empty list keeps
    // begin() + 1 from going past the end.
    const auto trovata =
        std::find(argomenti.begin() + (argomenti.empty() ? 0 : 1), argomenti.end(), opzione);
    if (trovata == argomenti.end()) return std::nullopt;
    // The end has to be tested first, because the second test reads the next argument. With
    // "--utenti --stato" the value is empty, not "--stato".
    if (trovata + 1 == argomenti.end() || (trovata + 1)->starts_with("--")) return std::string();
    return *(trovata + 1);
}

bool formaAmministratore(const std::vector<std::string>& argomenti,
                         const base::Ambiente& ambiente) {
    return valoreDi(argomenti, "--utenti").has_value() ||
           (piattaforma::eAmministratore() && ambiente.prova == base::Casa::reale);
}

// The uid and home conditions apply to "tutti" only; names are matched just as they are written.
// With "console" and nobody there, the list is empty and sconosciuto stays unset.
SceltaUtenti scegliUtenti(const std::string& valore, const std::vector<UtenteDiSistema>& tutti,
                          std::optional<unsigned> console) {
    SceltaUtenti scelta;
    if (valore == "console") {
        for (const auto& u : tutti)
            if (console && u.uid == *console) {
                scelta.utenti.push_back(u);
                break;
            }
        return scelta;
    }
    if (valore == "tutti") {
        for (const auto& u : tutti)
            if (persona(u) && casaVera(u) &&
                std::none_of(scelta.utenti.begin(), scelta.utenti.end(),
                             [&](const auto& gia) { return gia.nome == u.nome; }))
                scelta.utenti.push_back(u);
        return scelta;
    }
    std::size_t inizio = 0;
    for (;;) {
        const auto virgola = valore.find(',', inizio);
        // For "a,b" the first round takes substr(0, 1), "a", and the second starts at 2. There
        // virgola is npos, and the huge count is cut at the end of the text, giving "b". An empty
        // piece, as in "a,,b", is looked up as an empty name.
        const std::string nome = valore.substr(inizio, virgola - inizio);
        const auto u =
            std::find_if(tutti.begin(), tutti.end(), [&](const auto& x) { return x.nome == nome; });
        if (u == tutti.end()) {
            if (!scelta.sconosciuto) scelta.sconosciuto = nome;
        } else if (std::none_of(scelta.utenti.begin(), scelta.utenti.end(),
                                [&](const auto& gia) { return gia.nome == nome; })) {
            scelta.utenti.push_back(*u);
        }
        if (virgola == std::string::npos) break;
        inizio = virgola + 1;
    }
    return scelta;
}

std::vector<UtenteDiSistema> comuni(const std::vector<UtenteDiSistema>& prima,
                                    const std::vector<UtenteDiSistema>& seconda) {
    std::vector<UtenteDiSistema> insieme;
    for (const auto& u : prima)
        if (std::find(seconda.begin(), seconda.end(), u) != seconda.end()) insieme.push_back(u);
    return insieme;
}

// The result says prova even for a real home, which is what confines the work to it. So
// casaDiProvaSenzaRadice must be given the run's own environment: without radice, it would answer
// true for one made here.
base::Ambiente ambientePer(const UtenteDiSistema& utente, const base::Ambiente& corrente,
                           std::optional<unsigned> console) {
    base::Ambiente ambiente{utente.casa,
                            {utente.casa / "Applications"},
                            base::Casa::prova,
                            corrente.identificativoProprio};
    ambiente.radice = corrente.radice;
    ambiente.proprietario = utente.uid;
    ambiente.perConto =
        base::PerConto{utente.nome, utente.uid, utente.gid, console && *console == utente.uid};
    return ambiente;
}

fs::path cartellaImpostazioni(const base::Ambiente& corrente) {
    return radiceDi(corrente) / "Library" / "Managed Preferences";
}

records::LetturaImpostazione leggiImpostazione(const base::Ambiente& corrente,
                                               const std::optional<std::string>& utente,
                                               std::string& avviso) {
    using Stato = piattaforma::FileProtetto::Stato;
    const fs::path cartella =
        utente ? cartellaImpostazioni(corrente) / *utente : cartellaImpostazioni(corrente);
    const std::string nome = std::string(records::dominioImpostazione) + ".plist";
    const auto file = piattaforma::leggiFileProtetto(cartella, nome, massimoImpostazione);
    switch (file.stato) {
        case Stato::assente:
            return {};
        case Stato::nonProtetto:
            // This is the only case that writes avviso; in the others the caller's text stays as
            // it was.
            avviso = "Impostazione gestita ignorata: " + (cartella / nome).string() +
                     " non e' protetta (deve essere di root e non scrivibile da altri).";
            return {};
        case Stato::illeggibile:
            return {records::LetturaImpostazione::Stato::errata,
                    {},
                    (cartella / nome).string() + ": non si legge"};
        case Stato::letto:
            break;
    }
    auto lettura = records::impostazioneDaByte(file.contenuto);
    if (lettura.stato == records::LetturaImpostazione::Stato::errata)
        lettura.motivo = (cartella / nome).string() + ": " + lettura.motivo;
    return lettura;
}

std::vector<AppDiMacchina> appDiMacchina(const base::Ambiente& corrente) {
    std::vector<AppDiMacchina> trovate;
    std::error_code errore;
    // The error_code forms do not throw: a missing Applications folder gives an empty list, and a
    // failed step ends the loop with what was found so far.
    for (fs::directory_iterator voce(radiceDi(corrente) / "Applications", errore), fine;
         !errore && voce != fine; voce.increment(errore)) {
        const auto& percorso = voce->path();
        if (percorso.extension() != ".app" || voce->is_symlink(errore)) continue;
        const auto id = inspection::bundleId(percorso);
        if (!id || !base::eAppDiTavelo(*id)) continue;
        trovate.push_back({percorso.string(), *id, inspection::versione(percorso)});
    }
    // Folder order is unspecified, and modalitaStato takes its version from the first fitting app,
    // so sorting keeps its answer stable.
    std::sort(trovate.begin(), trovate.end(),
              [](const auto& a, const auto& b) { return a.percorso < b.percorso; });
    return trovate;
}

}  // namespace app
