#include "window/regole_pagina.h"

#include "window/indirizzi.h"

namespace window {

bool daAscoltare(const Mittente& mittente, const std::filesystem::path& pagina) {
    return mittente.quadro == Mittente::Quadro::principale &&
           mittente.mondo == Mittente::Mondo::programma && eLaPagina(mittente.indirizzo, pagina);
}

Destino destinoDi(const Navigazione& navigazione, const std::filesystem::path& pagina) {
    // A page named by no absolute file has no folder: nothing is inside it.
    if (navigazione.tipo == Navigazione::Tipo::documento && pagina.is_absolute() &&
        dentroCartella(navigazione.indirizzo, pagina.parent_path()))
        return Destino::carica;
    if (navigazione.gesto == Navigazione::Gesto::utente && daAprireFuori(navigazione.indirizzo))
        return Destino::apriFuori;
    return Destino::rifiuta;
}

std::string copionePonte(base::Casa casa) {
    // The listener hangs on the window, which lives as long as the page; the handler is
    // looked up at every message. Another frame cannot dispatch on this window: it is of
    // another origin (file pages are).
    std::string copione =
        "window.addEventListener('tavelo', function (evento) {"
        "  if (typeof evento.detail === 'string')"
        "    window.webkit.messageHandlers.tavelo.postMessage(evento.detail);"
        "});";
    if (casa == base::Casa::prova)
        copione +=
            "if (document.documentElement)"
            "  document.documentElement.setAttribute('data-prova', 'true');";
    return copione;
}

const char* const politicaContenuti =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'none'; frame-src 'none'; child-src 'none'; "
    "object-src 'none'; base-uri 'none'; form-action 'none'";

}  // namespace window
