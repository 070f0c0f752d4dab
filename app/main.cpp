#include <string>
#include <vector>

#include "app/amministratore.h"
#include "app/avvio.h"
#include "app/modalita.h"

int main(int argc, char** argv) {
    app::ambienteCorrente();  // read now, before the mode is chosen; the modes take it from here
    const std::vector<std::string> argomenti(argv, argv + argc);
    // Asking for help or the version does nothing else, whatever else is asked.
    if (app::haOpzione(argomenti, "--help")) return app::modalitaAiuto();
    if (app::haOpzione(argomenti, "--version")) return app::modalitaVersione();
    // The administrator's modes, for the homes of a Mac's users.
    if (app::haOpzione(argomenti, "--presente")) return app::modalitaPresente(argomenti);
    if (app::haOpzione(argomenti, "--stato")) return app::modalitaStato(argomenti);
    const bool amministratore = app::formaAmministratore(argomenti, app::ambienteCorrente());
    if (app::haOpzione(argomenti, "--controlla"))
        return amministratore ? app::modalitaControllaCase(argomenti)
                              : app::modalitaRapporto(argomenti);
    if (app::haOpzione(argomenti, "--disinstalla")) return app::modalitaDisinstalla(argomenti);
    if (app::haOpzione(argomenti, "--esegui-prova")) return app::modalitaProva();
    if (app::haOpzione(argomenti, "--ripristina"))
        return app::valoreDi(argomenti, "--utenti") ? app::modalitaRipristinoCase(argomenti)
                                                    : app::modalitaRipristino(argomenti);
    return app::modalitaFinestra(argc, argv);
}
