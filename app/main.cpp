#include <string>
#include <vector>

#include "app/avvio.h"
#include "app/modalita.h"

int main(int argc, char** argv) {
    app::ambienteCorrente();  // read now, before the mode is chosen; the modes take it from here
    const std::vector<std::string> argomenti(argv, argv + argc);
    // Asking for help or the version does nothing else, whatever else is asked.
    if (app::haOpzione(argomenti, "--help")) return app::modalitaAiuto();
    if (app::haOpzione(argomenti, "--version")) return app::modalitaVersione();
    if (app::haOpzione(argomenti, "--controlla")) return app::modalitaRapporto(argomenti);
    if (app::haOpzione(argomenti, "--esegui-prova")) return app::modalitaProva();
    if (app::haOpzione(argomenti, "--ripristina")) return app::modalitaRipristino(argomenti);
    return app::modalitaFinestra(argc, argv);
}
