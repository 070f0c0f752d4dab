#include <unistd.h>

#include "app/ambiente.h"
#include "app/modalita.h"

namespace app {

int modalitaProva() {
    if (!Ambiente::corrente().prova) {
        scrivi(STDERR_FILENO, "--esegui-prova funziona solo con TAVELO_DISINSTALLA_CASA.\n");
        return 64;
    }
    return 0;
}

}  // namespace app
