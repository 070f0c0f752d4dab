/*
 * Gives the bundle's identifier, or a fixed one outside a bundle, worked out once.
 */
#include "app/costanti.h"

#include "platform/bundle.h"

namespace app {

const std::string& identificativoProprio() {
    static const std::string valore =
        piattaforma::identificativoBundle().value_or("com.kelvart.tavelo.disinstalla");
    return valore;
}

}  // namespace app
