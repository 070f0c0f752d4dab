#include <gtest/gtest.h>

#include <filesystem>

#include "base/ambiente.h"

namespace base {
namespace {
namespace fs = std::filesystem;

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

}  // namespace
}  // namespace base
