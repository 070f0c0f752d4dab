// `--help` and `--version`: a text on standard output and nothing else, so that asking how the
// program works never opens the window, reads a home or writes a file.
#include <unistd.h>

#include "app/modalita.h"

namespace app {
namespace {

constexpr const char* testoAiuto =
    R"(Disinstalla Tavelo toglie Tavelo da questo Mac, con il consenso dell'utente.

Uso: disinstalla-tavelo [OPZIONE...]

Senza opzioni apre la finestra.

Opzioni:
  --controlla           scrive su standard output il rapporto di cio' che c'e' di Tavelo,
                        in JSON, e su standard error una riga per ogni fase del controllo
  --senza-portachiavi   con --controlla: non legge dal Portachiavi le chiavi dei database
                        cifrati, che restano non letti (le voci sono comunque elencate)
  --esegui-prova        disinstalla senza chiedere nulla, solo in una casa di prova, e scrive
                        l'esito in JSON su standard output; con --controlla e' ignorata
  --ripristina [RECORD] rimette a posto cio' che una disinstallazione ha tolto, dal record
                        RECORD o dal piu' recente in Documenti, e scrive l'esito in JSON
  --help                mostra questo aiuto
  --version             mostra la versione

Variabili d'ambiente:
  TAVELO_DISINSTALLA_CASA          la cartella di una casa di prova, controllata e pulita
                                   al posto della casa dell'utente
  TAVELO_DISINSTALLA_CHIAVI_PROVA  un file JSON con le chiavi dei database cifrati della
                                   casa di prova, al posto del Portachiavi

Codici di uscita:
  0   fatto
  1   la finestra non si e' potuta aprire; --ripristina: qualcosa non e' tornato al suo
      posto, o un'altra disinstallazione o un altro ripristino tiene la casa
  64  --esegui-prova senza TAVELO_DISINSTALLA_CASA
  66  la casa di prova, il file delle chiavi di prova o il record da ripristinare non c'e'
      o non si puo' usare; --ripristina senza alcun record
  75  --esegui-prova: un'altra disinstallazione tiene la stessa casa; non ha fatto nulla
  128+N --esegui-prova fermata dal segnale N (SIGTERM, SIGINT, SIGHUP) in un punto sicuro,
      con il registro scritto
)";

}  // namespace

int modalitaAiuto() {
    scrivi(STDOUT_FILENO, testoAiuto);
    return 0;
}

int modalitaVersione() {
    scrivi(STDOUT_FILENO, std::string("Disinstalla Tavelo ") + DISINSTALLA_VERSIONE + "\n");
    return 0;
}

}  // namespace app
