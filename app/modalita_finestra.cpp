#include <unistd.h>

#include "app/modalita.h"

namespace app {

int modalitaFinestra(int, char**) {
    scrivi(STDERR_FILENO, "La finestra non e' ancora disponibile in questa versione.\n");
    return 1;
}

}  // namespace app
