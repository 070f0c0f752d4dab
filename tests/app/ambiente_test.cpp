#include <gtest/gtest.h>

#include <filesystem>

#include "app/avvio.h"
#include "base/ambiente.h"

namespace app {
namespace {
namespace fs = std::filesystem;
using base::Ambiente;
using base::Casa;

TEST(Ambiente, SenzaCasaDiProvaSiUsaLaCasaDellUtente) {
    for (const char* variabile : {static_cast<const char*>(nullptr), ""}) {
        const Ambiente a = Ambiente::daVariabile(variabile, "/home/anna", "/altrove");
        EXPECT_EQ(a.casa, "/home/anna");
        EXPECT_EQ(a.applicazioni,
                  (std::vector<fs::path>{"/Applications", "/home/anna/Applications"}));
        EXPECT_EQ(a.prova, Casa::reale);
    }
}

TEST(Ambiente, UnaCasaDiProvaRelativaSiRisolveNellaCartellaCorrente) {
    const Ambiente a = Ambiente::daVariabile("prova/casa", "/home/anna", fs::current_path());
    EXPECT_EQ(a.casa, fs::current_path() / "prova/casa");
    EXPECT_EQ(a.applicazioni,
              std::vector<fs::path>{fs::current_path() / "prova/casa/Applications"});
    EXPECT_EQ(a.prova, Casa::prova);
    EXPECT_EQ(a.libreria(), a.casa / "Library");
    EXPECT_EQ(a.documenti(), a.casa / "Documents");
}

TEST(Ambiente, CorrenteSiCalcolaUnaVoltaSola) {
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
