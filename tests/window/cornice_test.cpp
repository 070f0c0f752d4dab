// A remembered frame is kept where it can be seen and brought back where it cannot.
#include <gtest/gtest.h>

#include "platform/finestra/cornice.h"

namespace {
using piattaforma::Cornice;
using piattaforma::corniceInVista;

// The size wins over the screen's: on a 400x300 screen the frame becomes 560x520 at 0,0.
constexpr Cornice minimo{0, 0, 560, 520};
const std::vector<Cornice> unoSchermo{{0, 0, 1280, 1024}};
const std::vector<Cornice> dueSchermi{{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};

struct Caso {
    const char* nome;
    Cornice salvata;
    std::vector<Cornice> schermi;
    Cornice atteso;
};

// Names the case in gtest's output instead of dumping its bytes.
void PrintTo(const Caso& caso, std::ostream* uscita) {
    *uscita << caso.nome;
}

class InVista : public ::testing::TestWithParam<Caso> {};

TEST_P(InVista, SiApreDoveSiVede) {
    const auto& caso = GetParam();
    const auto r = corniceInVista(caso.salvata, caso.schermi, minimo);
    EXPECT_EQ(r, caso.atteso) << r.x << "," << r.y << " " << r.larghezza << "x" << r.altezza;
}

// A frame brought back is centred at its own size: (1280 - 760) / 2 = 260 and (1024 - 700) / 2 =
// 162. At the left edge, x -700 leaves a width of 60 in view and is brought back, while -650
// leaves 110 and stays. A top edge above the screen, y -30, is brought back even though most of
// the frame shows. With no screens the saved frame is returned as it is.
INSTANTIATE_TEST_SUITE_P(
    Cornice, InVista,
    ::testing::Values(
        Caso{"fuoriDaOgniSchermo", {3000, 2000, 760, 700}, unoSchermo, {260, 162, 760, 700}},
        Caso{"sulSecondoSchermoResta", {2000, 100, 760, 700}, dueSchermi, {2000, 100, 760, 700}},
        Caso{"secondoSchermoStaccato", {2000, 100, 760, 700}, unoSchermo, {260, 162, 760, 700}},
        Caso{"dentroResta", {10, 20, 760, 700}, unoSchermo, {10, 20, 760, 700}},
        Caso{"titoloSopraLoSchermo", {100, -30, 760, 700}, unoSchermo, {260, 162, 760, 700}},
        Caso{"soloUnBordoASinistra", {-700, 100, 760, 700}, unoSchermo, {260, 162, 760, 700}},
        Caso{"presaBastaASinistra", {-650, 100, 760, 700}, unoSchermo, {-650, 100, 760, 700}},
        Caso{"piuGrandeDelloSchermo", {5000, 0, 3000, 3000}, unoSchermo, {0, 0, 1280, 1024}},
        Caso{"schermoPiuPiccoloDelMinimo",
             {5000, 0, 760, 700},
             {{0, 0, 400, 300}},
             {0, 0, 560, 520}},
        Caso{"senzaSchermi", {3000, 2000, 760, 700}, {}, {3000, 2000, 760, 700}}),
    [](const auto& caso) { return std::string(caso.param.nome); });

}  // namespace
