#pragma once
// The modes of the program; each returns the process's exit code.

#include <string>
#include <vector>

namespace app {

/// Whether `argomenti` holds `opzione` as a whole argument, character for character.
bool haOpzione(const std::vector<std::string>& argomenti, const char* opzione);

/// `--help`: the usage text (switches, environment variables, exit codes) on standard output.
/// Reads and writes nothing else.
int modalitaAiuto();

/// `--version`: "Disinstalla Tavelo " and the program's version, on standard output.
/// Reads and writes nothing else.
int modalitaVersione();

/// `--controlla`: the report as JSON on standard output, one line per phase on standard error.
int modalitaRapporto(const std::vector<std::string>& argomenti);

/// `--esegui-prova`: a whole uninstallation inside the test home, the outcome as JSON (0);
/// 64 without a test home; 75, with a line on standard error and nothing done, while another
/// uninstallation holds the same home.
int modalitaProva();

/// The administrator's modes (app/modalita_amministratore.cpp, app/modalita_disinstalla.cpp):
/// `--controlla` for the homes `--utenti` chooses, `--presente`, `--stato`, `--disinstalla`
/// and `--ripristina --utenti`.
int modalitaControllaCase(const std::vector<std::string>& argomenti);
int modalitaPresente(const std::vector<std::string>& argomenti);
int modalitaStato(const std::vector<std::string>& argomenti);
int modalitaDisinstalla(const std::vector<std::string>& argomenti);
int modalitaRipristinoCase(const std::vector<std::string>& argomenti);

int modalitaRipristino(const std::vector<std::string>& argomenti);  ///< `--ripristina`
/// No switch: the window.
int modalitaFinestra(int argc, char** argv);

/// Writes all of `testo` to a descriptor, as one write where the system allows it.
void scrivi(int fd, const std::string& testo);

}  // namespace app
