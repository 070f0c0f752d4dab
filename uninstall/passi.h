#pragma once
// What the uninstall steps share, and the parts of them that tests reach directly.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/applicazioni.h"
#include "platform/nomi.h"
#include "platform/risultato.h"
#include "platform/scrittura.h"
#include "support/testo.h"

namespace uninstall {

// The shared name helpers, under the names the steps have always used.
using piattaforma::conNumero;
using support::ultimoComponente;

/// How long the client is waited for after the quit requests, and how often it is looked at.
struct Attesa {
    std::chrono::milliseconds limite{30000};
    std::chrono::milliseconds pausa{250};
};

/// Asks every app of `aperte` whose bundle identifier is a client's or the server manager's to
/// quit, waits until all have gone or the limit has passed, and gives one log line for each
/// app still running ("NAME non si e' chiusa"). Never forces an app to quit.
std::vector<std::string> chiudiApp(const std::vector<piattaforma::AppInEsecuzione>& aperte,
                                   Attesa attesa = {});

/// Writes the lines to a new file in the held folder `cartella` (no path looked up again)
/// named `nome` + `estensione`, or `nome` + " 2", " 3", … + `estensione` when taken, each
/// line in its `support::testoVisibile` form. The file is on disk (fsync) before it takes its
/// name, so it appears whole or not at all, and it never replaces one that exists, also
/// against another run writing at the same moment: the one writer of every log. The name
/// taken, or the failing call. Given `suo`, the file is that user's from the start.
piattaforma::Risultato<std::string> scriviRegistroIn(
    int cartella, const std::string& nome, const std::string& estensione,
    const std::vector<std::string>& righe,
    const std::optional<piattaforma::Proprietario>& suo = std::nullopt);

/// An errno told in a few Italian words for a person ("permesso negato", "non c'è più spazio
/// sul disco", …); an unusual one as "errore di sistema N (…)".
std::string motivoDiSistema(int errore);

/// The prefixes of the hidden temporary files the logs (".disinstallazione-" and 6
/// upper-case hexadecimal digits) and the restore record (".record-ripristino-" and 16
/// lower-case ones) are written to before they take their names: distinct from every other
/// hidden name of the program's, so that a later run can tell them for leftovers.
inline constexpr const char* prefissoTemporaneoRegistro = "disinstallazione";
inline constexpr const char* prefissoTemporaneoRecord = "record-ripristino";

/// Removes from the held Documents folder the temporary files a run killed before they took
/// their names left there: regular files (no links) named with one of the prefixes above and
/// exactly their digits. Only under the home's `Esclusiva`, when no other run can be writing.
void togliTemporaneiLasciati(int documenti);

/// 6 random upper-case hexadecimal digits (as the start of a new random UUID's text).
std::string suffissoCasuale();

}  // namespace uninstall
