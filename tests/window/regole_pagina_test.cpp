// Whose messages the window obeys and which loads its view makes: the decisions the system
// side asks for, and what the controller does with them.
#include <gtest/gtest.h>

#include "tests/comune/cartella.h"
#include "tests/window/registratore.h"
#include "window/finestra.h"
#include "window/regole_pagina.h"

namespace {
namespace fs = std::filesystem;
using window::Mittente;
using window::Navigazione;

// These tests check two decisions as pure functions, then through the controller that applies
// them. daAscoltare weighs a message's address, frame and script world; destinoDi weighs a
// navigation's address, kind and user gesture. Both compare against the page path below, and a
// Finestra built without that path obeys no page message. The controller tests read the recorder
// directly, since copying text and opening an address happen within the call and need no finisci.
const fs::path pagina = "/b/Disinstalla Tavelo.app/Contents/Resources/disinstalla.html";
// The same path as pagina in URL form, with the space as %20. Change the two together, or the
// accepted rows stop matching.
const std::string indirizzoPagina =
    "file:///b/Disinstalla%20Tavelo.app/Contents/Resources/disinstalla.html";

TEST(RegolePagina, AscoltaSoloLaPaginaNelSuoQuadroDalMondoDelProgramma) {
    constexpr auto principale = Mittente::Quadro::principale;
    constexpr auto interno = Mittente::Quadro::interno;
    constexpr auto programma = Mittente::Mondo::programma;
    constexpr auto diPagina = Mittente::Mondo::pagina;
    // All three conditions must hold, so the early rows spoil the frame, the world, then both. The
    // address must be the page itself: altra.html sits in the same folder, where destinoDi would
    // load it, yet its messages are not heard.
    const struct {
        Mittente mittente;
        bool ascoltato;
    } casi[] = {
        {{indirizzoPagina, principale, programma}, true},
        {{indirizzoPagina + "#esito", principale, programma}, true},
        {{indirizzoPagina, interno, programma}, false},
        {{indirizzoPagina, principale, diPagina}, false},
        {{indirizzoPagina, interno, diPagina}, false},
        {{"file:///b/Disinstalla%20Tavelo.app/Contents/Resources/altra.html", principale,
          programma},
         false},
        {{"file:///altrove/disinstalla.html", principale, programma}, false},
        {{"https://b/Disinstalla%20Tavelo.app/Contents/Resources/disinstalla.html", principale,
          programma},
         false},
        {{"", principale, programma}, false},
    };
    for (const auto& c : casi)
        EXPECT_EQ(window::daAscoltare(c.mittente, pagina), c.ascoltato)
            << c.mittente.indirizzo << " " << static_cast<int>(c.mittente.quadro) << " "
            << static_cast<int>(c.mittente.mondo);
}

TEST(RegolePagina, CaricaSoloLaCartellaDellaPaginaEApreFuoriSoloIlWebSceltoDallUtente) {
    using enum window::Destino;
    constexpr auto documento = Navigazione::Tipo::documento;
    constexpr auto nuova = Navigazione::Tipo::nuovaFinestra;
    constexpr auto utente = Navigazione::Gesto::utente;
    constexpr auto nessuno = Navigazione::Gesto::nessuno;
    const std::string cartella = "file:///b/Disinstalla%20Tavelo.app/Contents/Resources/";
    // Inside the folder a document loads with or without a gesture, but a new window is refused
    // even for the page itself. A web address never loads: it goes outside when the user asked,
    // from a link or a new window, and is refused otherwise. A gesture does not help javascript:
    // or data: addresses.
    const struct {
        Navigazione navigazione;
        window::Destino destino;
    } casi[] = {
        {{indirizzoPagina, documento, nessuno}, carica},
        {{cartella + "altra.html", documento, nessuno}, carica},
        {{cartella + "a/b.css", documento, utente}, carica},
        {{indirizzoPagina, nuova, utente}, rifiuta},
        {{cartella + "../Info.plist", documento, utente}, rifiuta},
        {{"file:///etc/passwd", documento, nessuno}, rifiuta},
        {{"https://example.org/", documento, utente}, apriFuori},
        {{"https://example.org/", nuova, utente}, apriFuori},
        {{"mailto:aiuto@example.org", documento, utente}, apriFuori},
        {{"https://example.org/", documento, nessuno}, rifiuta},
        {{"https://example.org/", nuova, nessuno}, rifiuta},
        {{"javascript:alert(1)", documento, utente}, rifiuta},
        {{"data:text/html,<p>x</p>", documento, utente}, rifiuta},
        {{"about:blank", documento, nessuno}, rifiuta},
        {{"", documento, utente}, rifiuta},
    };
    for (const auto& c : casi)
        EXPECT_EQ(window::destinoDi(c.navigazione, pagina), c.destino)
            << c.navigazione.indirizzo << " " << static_cast<int>(c.navigazione.tipo) << " "
            << static_cast<int>(c.navigazione.gesto);
    // Without a page nothing of any folder loads.
    EXPECT_EQ(window::destinoDi({"file:///x/a.html", documento, nessuno}, {}), rifiuta);
}

// The controller applies both: only the page's own messages act, and a followed web link
// reaches the system's handler without loading in the view.
TEST(RegolePagina, LaFinestraObbedisceSoloAlMittenteGiusto) {
    prova::CartellaTemporanea cartella;
    prova::Registratore r;
    // Here the third argument gives the window its page, which dallaPagina needs to judge the
    // sender. riceviTesto does not need it, as the protocol tests show by acting with no page set.
    window::Finestra f(r, base::Ambiente::daVariabile((cartella / "casa").c_str(), {}, {}), pagina);
    const std::string copia = R"({"azione": "copia", "testo": "ABCD"})";
    // Same address and same body as the accepted message below; only the frame differs here, and
    // only the script world in the next call.
    f.dallaPagina({indirizzoPagina, Mittente::Quadro::interno, Mittente::Mondo::programma}, copia);
    f.dallaPagina({indirizzoPagina, Mittente::Quadro::principale, Mittente::Mondo::pagina}, copia);
    EXPECT_TRUE(r.appunti.empty());
    f.dallaPagina({indirizzoPagina, Mittente::Quadro::principale, Mittente::Mondo::programma},
                  copia);
    EXPECT_EQ(r.appunti, std::vector<std::string>{"ABCD"});

    EXPECT_EQ(
        f.naviga({indirizzoPagina, Navigazione::Tipo::documento, Navigazione::Gesto::nessuno}),
        window::Decisione::carica);
    // The view is told to refuse although the link is honoured: destinoDi says apriFuori, so the
    // controller opens the address through the recorder and keeps the view on its page.
    EXPECT_EQ(f.naviga({"https://example.org/", Navigazione::Tipo::documento,
                        Navigazione::Gesto::utente}),
              window::Decisione::rifiuta);
    EXPECT_EQ(f.naviga({"https://example.org/a", Navigazione::Tipo::nuovaFinestra,
                        Navigazione::Gesto::nessuno}),
              window::Decisione::rifiuta);
    // One entry proves both halves: the followed link went out once, and the window opened without
    // a gesture did not.
    EXPECT_EQ(r.indirizzi, std::vector<std::string>{"https://example.org/"});

    // A controller with no page obeys no message at all.
    prova::Registratore senza;
    window::Finestra vuota(senza, base::Ambiente::daVariabile((cartella / "casa").c_str(), {}, {}));
    vuota.dallaPagina({indirizzoPagina, Mittente::Quadro::principale, Mittente::Mondo::programma},
                      copia);
    EXPECT_TRUE(senza.appunti.empty());
}

// The bridge marks the page as a test home's from its first moment, and only then.
TEST(RegolePagina, IlPonteSegnaLaCasaDiProvaSoloInProva) {
    prova::CartellaTemporanea cartella;
    prova::Registratore r;
    const window::Finestra diProva(
        r, base::Ambiente::daVariabile((cartella / "casa").c_str(), {}, {}), pagina);
    // No test home is named here, so this bridge must carry no mark.
    const window::Finestra vera(r, base::Ambiente::daVariabile(nullptr, cartella.percorso(), {}),
                                pagina);
    EXPECT_NE(diProva.pagina().ponte.find("'data-prova', 'true'"), std::string::npos);
    // The search is for the bare attribute name, wider than the one above, so the mark is caught
    // whatever value it might have.
    EXPECT_EQ(vera.pagina().ponte.find("data-prova"), std::string::npos);
    // The loop goes over pointers so that the windows themselves are examined and not copied. What
    // follows must be the same on a test home and off it.
    for (const auto* f : {&diProva, &vera}) {
        EXPECT_EQ(f->pagina().file, pagina);
        // The handler name in the bridge has to equal the one the system side registers with the
        // web view, or page messages reach nobody.
        EXPECT_NE(f->pagina().ponte.find("messageHandlers.tavelo.postMessage"), std::string::npos);
        EXPECT_EQ(f->pagina().politica, window::politicaContenuti);
    }
}

}  // namespace
