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
  --utenti QUALI        per l'amministratore: le case su cui agire, console (chi e' alla
                        console, predefinito), tutti (gli utenti con uid da 501 e una casa)
                        o i nomi separati da virgole; con --controlla, --presente, --stato,
                        --disinstalla e --ripristina
  --presente            nessuna uscita: 0 se c'e' qualcosa di Tavelo nelle case scelte o
                        nel Mac, 1 se non c'e' nulla
  --stato               una riga: assente, oppure presente app=VERSIONE utenti=N server=si|no
  --formato jamf        con --stato: la riga dentro <result>...</result>
  --disinstalla         disinstalla senza chiedere nulla nelle case scelte, con un consenso:
                        l'impostazione gestita Consenti, --consenso-amministratore o --conferma;
                        l'esito in JSON su standard output
  --consenso-amministratore
                        con --disinstalla, da root: il consenso di un amministratore
  --conferma            con --disinstalla, senza root: il consenso dell'utente per la sua casa
  --accetta-perdita     con --disinstalla: toglie i dati anche con modifiche non inviate
  --client-aperto rimanda|chiudi
                        con --disinstalla e Tavelo aperta: non fa nulla ed esce con 75
                        (rimanda, predefinito) o chiude Tavelo e continua (chiudi)
  --limite SECONDI      con --disinstalla: si ferma al primo punto sicuro dopo SECONDI
  --elementi GRUPPI     con --disinstalla: solo questi gruppi (app, dati, resti, server,
                        profili, portachiavi), separati da virgole
  --ripristina [RECORD] rimette a posto cio' che una disinstallazione ha tolto, dal record
                        RECORD o dal piu' recente in Documenti (con --utenti: di ogni casa
                        scelta), e scrive l'esito in JSON
  --help                mostra questo aiuto
  --version             mostra la versione

Variabili d'ambiente:
  TAVELO_DISINSTALLA_CASA          la cartella di una casa di prova, controllata e pulita
                                   al posto della casa dell'utente; senza
                                   TAVELO_DISINSTALLA_RADICE le modalita' per le case degli
                                   utenti (--utenti, --presente, --stato, --disinstalla)
                                   escono con 64 senza fare nulla
  TAVELO_DISINSTALLA_CHIAVI_PROVA  un file JSON con le chiavi dei database cifrati della
                                   casa di prova, al posto del Portachiavi
  TAVELO_DISINSTALLA_RADICE        una cartella che fa le veci di / per le prove: utenti
                                   da etc/passwd, console da dev/console

Codici di uscita:
  0   fatto
  0   fatto
  1   la finestra non si e' potuta aprire; --disinstalla o --ripristina finiti con
      qualcosa rimasto, o un'altra disinstallazione o un altro ripristino tiene la casa;
      --presente: nulla di Tavelo
  64  uso sbagliato: --esegui-prova senza TAVELO_DISINSTALLA_CASA, un utente sconosciuto,
      un valore sbagliato, una modalita' per le case degli utenti con
      TAVELO_DISINSTALLA_CASA senza TAVELO_DISINSTALLA_RADICE
  66  la casa di prova, il file delle chiavi di prova o il record da ripristinare non c'e'
      o non si puo' usare; --ripristina senza alcun record
  75  nulla e' stato fatto, riprova piu' tardi: un'altra disinstallazione tiene la stessa
      casa, Tavelo aperta, --limite raggiunto prima di cominciare
  77  --disinstalla senza consenso, o una casa di un altro utente senza root: nulla cambiato
  78  impostazione gestita errata (una chiave del tipo sbagliato): nulla cambiato
  128+N --esegui-prova fermata dal segnale N (SIGTERM, SIGINT, SIGHUP) in un punto sicuro,
      con il registro scritto
)";

}  // namespace

// main tests for this switch ahead of the others, so "--disinstalla --help" prints the text and
// removes nothing. No home is needed and no argument is looked at here, which is why the function
// takes none. scrivi returns no result, so the exit code is 0 even if standard output did not take
// the text.
int modalitaAiuto() {
    scrivi(STDOUT_FILENO, testoAiuto);
    return 0;
}

int modalitaVersione() {
    // The line must start from a std::string, since + does not join two character pointers; from
    // there each + appends to the text built so far. If DISINSTALLA_VERSIONE were "1.2", the
    // output would be "Disinstalla Tavelo 1.2" and a line break. The space belongs to the first
    // piece, so the macro holds the version alone. The line goes to scrivi in a single call.
    scrivi(STDOUT_FILENO, std::string("Disinstalla Tavelo ") + DISINSTALLA_VERSIONE + "\n");
    return 0;
}

}  // namespace app
