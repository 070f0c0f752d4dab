// `--disinstalla` and `--ripristina --utenti`: filled in below.
#include "app/modalita.h"

namespace app {
int modalitaDisinstalla(const std::vector<std::string>&) {
    return 77;
}
int modalitaRipristinoCase(const std::vector<std::string>&) {
    return 66;
}
}  // namespace app
