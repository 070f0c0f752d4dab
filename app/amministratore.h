#pragma once
// What the administrator's modes share: which homes a run is for, the environment of each
// home, the managed setting, and the machine's own part of the client.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/ambiente.h"
#include "platform/utenti.h"
#include "records/impostazione.h"

namespace app {

/// Exit codes of the administrator's modes, as sysexits names them.
inline constexpr int codiceUso = 64;
inline constexpr int codiceRiprova = 75;
inline constexpr int codiceSenzaPermesso = 77;
inline constexpr int codiceConfigurazione = 78;

/// The value following `opzione` as its own argument; none when `opzione` is absent. An
/// `opzione` last, or followed by another switch or an empty text, gives an empty value.
std::optional<std::string> valoreDi(const std::vector<std::string>& argomenti, const char* opzione);

/// Whether a run is the administrator's form of its mode: `--utenti` given, or root with no
/// test home.
bool formaAmministratore(const std::vector<std::string>& argomenti, const base::Ambiente& ambiente);

/// The users a `--utenti` value names: "console" (the user at the console, if any), "tutti"
/// (every user with uid 501 or more, but nobody, whose home is a folder and no link), or
/// names separated by commas (each once). `sconosciuto` is the first name no user has, or
/// the value itself when it names nothing at all.
struct SceltaUtenti {
    std::vector<piattaforma::UtenteDiSistema> utenti;
    std::optional<std::string> sconosciuto;
};
SceltaUtenti scegliUtenti(const std::string& valore,
                          const std::vector<piattaforma::UtenteDiSistema>& tutti,
                          std::optional<unsigned> console);

/// Whether the run names a test home but no test root: the administrator's modes then refuse
/// (64, after writing why on standard error), as they would otherwise act on the machine's
/// real users while the caller meant only that home.
bool casaDiProvaSenzaRadice(const base::Ambiente& corrente);

/// The users `--utenti` names (default "console"); none after writing why on standard error,
/// with `codice` 64 for a wrong or unknown name and 77 when a caller without root's rights
/// names another user's home.
std::optional<std::vector<piattaforma::UtenteDiSistema>> caseDelComando(
    const std::vector<std::string>& argomenti, const base::Ambiente& corrente, int& codice);

/// The users of `prima` that are also in `seconda`, in `prima`'s order.
std::vector<piattaforma::UtenteDiSistema> comuni(
    const std::vector<piattaforma::UtenteDiSistema>& prima,
    const std::vector<piattaforma::UtenteDiSistema>& seconda);

/// The environment of one user's home in an administrator's run: confined to that home as a
/// test home is (every step beneath it, no link followed, its own .Trash), its own
/// Applications, that user's apps.
base::Ambiente ambientePer(const piattaforma::UtenteDiSistema& utente,
                           const base::Ambiente& corrente, std::optional<unsigned> console);

/// The folder of the managed settings: `radice`/Library/Managed Preferences.
std::filesystem::path cartellaImpostazioni(const base::Ambiente& corrente);

/// The machine's setting (`utente` none) or that user's, read only from a protected file.
/// A file that is there but not protected is not taken (`assente`), and `avviso` says so.
records::LetturaImpostazione leggiImpostazione(const base::Ambiente& corrente,
                                               const std::optional<std::string>& utente,
                                               std::string& avviso);

/// The client apps in the machine's Applications (`radice`/Applications), by path.
struct AppDiMacchina {
    std::string percorso;
    std::string id;
    std::string versione;
};
std::vector<AppDiMacchina> appDiMacchina(const base::Ambiente& corrente);

}  // namespace app
