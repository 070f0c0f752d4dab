/*
 * Checks that the environment is worked out once per process: after the first ambienteCorrente()
 * call, changing and then removing the variable leaves later calls with the first values.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/avvio.h"
#include "base/ambiente.h"

namespace app {
namespace {
using base::Ambiente;

TEST(Ambiente, CorrenteSiCalcolaUnaVoltaSola) {
    // This must run before anything else in the process calls ambienteCorrente(), or prima could
    // not hold this value.
    setenv("TAVELO_DISINSTALLA_CASA", "/tmp/prima", 1);
    const Ambiente prima = ambienteCorrente();
    setenv("TAVELO_DISINSTALLA_CASA", "/tmp/dopo", 1);
    unsetenv("TAVELO_DISINSTALLA_CASA");
    EXPECT_EQ(ambienteCorrente().casa, prima.casa);
    EXPECT_EQ(ambienteCorrente().prova, prima.prova);
    EXPECT_EQ(prima.casa, "/tmp/prima");
}

}  // namespace
}  // namespace app
