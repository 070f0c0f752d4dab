/*
 * Checks the functions that turn the text printed by command-line tools into lines, application
 * paths, project names and profile identifiers. The tests hand over the text as string literals,
 * so no tool is run and nothing on disk is needed. Most of them are tables that pair an input with
 * the exact result expected, and many rows are near misses that differ from an accepted one by a
 * single detail. The tests share no state, so their order does not matter.
 */
#include "inspection/righe_strumenti.h"

#include <gtest/gtest.h>

namespace inspection {
namespace {
namespace fs = std::filesystem;
using Testi = std::vector<std::string>;
using namespace std::string_literals;

// Only the newline separates, and empty lines are dropped. Carriage returns, tabs, blanks and NUL
// bytes stay in the line, so the functions that need exact matches must deal with them.
TEST(Righe, DivideSoloAiCapoversiETieneLeRigheComeSono) {
    EXPECT_EQ(righe(""), Testi{});
    EXPECT_EQ(righe("\n\n\n"), Testi{});
    EXPECT_EQ(righe("a\n\nb \r\n\tc"), (Testi{"a", "b \r", "\tc"}));
    // The s suffix keeps the full length of the literal; without it the string would end at the
    // NUL and the case would test just "a".
    EXPECT_EQ(righe("a\0b\n"s), Testi{"a\0b"s});
    // A line of 1,048,576 characters must come back whole, neither cut nor split.
    const std::string lunga(1 << 20, 'x');
    EXPECT_EQ(righe(lunga + "\ny"), (Testi{lunga, "y"}));
}

TEST(Spotlight, LaRicercaNominaOgniPrefisso) {
    // The whole query is compared, so a change to a prefix, a quote or the joining operator has to
    // be made here too.
    EXPECT_EQ(interrogazioneSpotlight(),
              "kMDItemCFBundleIdentifier == 'com.kelvart.tavelo*' || "
              "kMDItemCFBundleIdentifier == 'com.example.taveloApp*'");
}

TEST(Spotlight, TieneSoloLeCopieFuoriDalleCartelleApplicazioni) {
    const std::vector<fs::path> applicazioni{"/Applications", "/Users/anna/Applications"};
    const fs::path proprio = "/Users/anna/Desktop/Disinstalla Tavelo.app";
    struct Caso {
        std::string riga;
        bool tenuta;
    };
    // The ending must be exactly ".app", with no slash, blank or carriage return after it. Folders
    // are compared by whole components: "/Applications Vecchie" is not inside "/Applications", and
    // "Altro.apps" is not a bundle that hides what it holds. "/Volumes" excludes only at the root
    // of the path.
    const Caso casi[] = {
        {"/Users/anna/Downloads/Tavelo.app", true},
        {"/Users/anna/Downloads/Tavelo.app/", false},
        {"/Users/anna/Downloads/Tavelo.app\r", false},
        {"/Users/anna/Downloads/Tavelo.app ", false},
        {"/Users/anna/Downloads/Tavelo.App", false},
        {"/Users/anna/Downloads/Tavelo.zip", false},
        {"/Volumes/Chiavetta/Tavelo.app", false},
        {"/Users/anna/Volumes/Tavelo.app", true},
        {"/Users/anna/Downloads/Altro.app/Contents/Library/Tavelo.app", false},
        {"/Users/anna/Downloads/Altro.apps/Tavelo.app", true},
        {"/Applications/Tavelo.app", false},
        {"/Applications/Utility/Tavelo.app", false},
        {"/Applications Vecchie/Tavelo.app", true},
        {"/Users/anna/Applications/Tavelo.app", false},
        {"/Users/anna/Desktop/Disinstalla Tavelo.app", false},
        {"/Users/anna/Desktop/Disinstalla Tavelo.app copia.app", true},
    };
    // Each row is tried alone, so that a failure names its line, and then all rows together, with
    // empty lines between them, to check that the kept paths come out in input order.
    std::string uscita;
    std::vector<fs::path> attesi;
    for (const auto& caso : casi) {
        uscita += caso.riga + "\n\n";
        if (caso.tenuta) attesi.emplace_back(caso.riga);
        EXPECT_EQ(candidatiSpotlight(caso.riga, applicazioni, proprio).size(),
                  caso.tenuta ? 1u : 0u)
            << caso.riga;
    }
    EXPECT_EQ(candidatiSpotlight(uscita, applicazioni, proprio), attesi);
    EXPECT_TRUE(candidatiSpotlight("", applicazioni, proprio).empty());
    EXPECT_TRUE(candidatiSpotlight("\xef\xbf\xbd\xef\xbf\xbd\n", applicazioni, proprio).empty());
}

TEST(Docker, SoloRigheIdenticheNellOrdineFisso) {
    struct Caso {
        std::string uscita;
        Testi progetti;
    };
    // A name counts only when it is the whole line, case included. In the third row both names
    // occur twice and "tavelo-server" comes first, yet each is returned once and "taveloserver"
    // leads: the order is the function's, not the input's.
    const Caso casi[] = {
        {"", {}},
        {"tavelo-server\n", {"tavelo-server"}},
        {"tavelo-server\naltro\ntaveloserver\ntavelo-server\ntaveloserver",
         {"taveloserver", "tavelo-server"}},
        {"tavelo-server-prova\ntavelo-server \ntaveloserver\r\n Tavelo-Server\n\n", {}},
        {"\ntaveloserver\n\n", {"taveloserver"}},
        {std::string(100000, 'x') + "\ntavelo-server\n", {"tavelo-server"}},
    };
    for (const auto& caso : casi)
        EXPECT_EQ(progettiServer(caso.uscita), caso.progetti) << caso.uscita;
}

TEST(Profili, MarcatoreSpaziEMinuscole) {
    struct Caso {
        std::string uscita;
        Testi profili;
    };
    // The marker is case-sensitive and its first occurrence on the line counts; the identifier is
    // matched without regard to case but returned as written. "it.tavelo." must open the
    // identifier, final dot included, so "it.tavelo" and "it.taveloapp.x" fail, while
    // "kelvart.tavelo" is also accepted after other text. Repeated identifiers are all kept, in
    // input order, as the last row shows.
    const Caso casi[] = {
        {"", {}},
        {"attribute: profileIdentifier: IT.Tavelo.Contatti", {"IT.Tavelo.Contatti"}},
        {"profileIdentifier:\t it.tavelo.calendario \t", {"it.tavelo.calendario"}},
        {"profileIdentifier: com.kelvart.tavelo.calendario", {"com.kelvart.tavelo.calendario"}},
        {"profileIdentifier: com.KELVART.Tavelo.x", {"com.KELVART.Tavelo.x"}},
        {"profileIdentifier: it.taveloapp.x", {}},
        {"profileIdentifier: it.tavelo", {}},
        {"profileIdentifier:   ", {}},
        {"profileIdentifier:", {}},
        {"profileidentifier: it.tavelo.a", {}},
        {"it.tavelo.senzaMarcatore", {}},
        {"profileIdentifier: it.tavelo.a profileIdentifier: x",
         {"it.tavelo.a profileIdentifier: x"}},
        // Only blanks and tabs are trimmed: a carriage return stays part of the identifier.
        {"profileIdentifier: it.tavelo.a\r\n", {"it.tavelo.a\r"}},
        {"profileIdentifier: \xef\xbf\xbdit.tavelo.a", {}},
        {"profileIdentifier: x.\xef\xbf\xbd.kelvart.tavelo", {"x.\xef\xbf\xbd.kelvart.tavelo"}},
        {"_computerlevel[1] attribute: profileIdentifier: it.tavelo.a\n"
         "_computerlevel[2] attribute: profileIdentifier: com.altro.vpn\n\n"
         "anna[1] attribute: profileIdentifier: it.tavelo.a\n"
         "anna[2] attribute: profileIdentifier: org.kelvart.tavelo.thunderbird\n",
         {"it.tavelo.a", "it.tavelo.a", "org.kelvart.tavelo.thunderbird"}},
    };
    for (const auto& caso : casi)
        EXPECT_EQ(profiliTavelo(caso.uscita), caso.profili) << caso.uscita;
}

}  // namespace
}  // namespace inspection
