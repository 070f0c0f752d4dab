#pragma once
// The rules that keep the program's ear and the web view on the local page: whose messages
// are obeyed, which loads the view makes, and what the program sets up in the page before it
// loads. The system side asks and acts; the decisions are these.

#include <filesystem>
#include <string>

#include "base/ambiente.h"
#include "window/vista.h"

namespace window {

/// Whether a message from `mittente` is obeyed: only from the page `pagina` itself (its exact
/// file; query and fragment aside), in the view's top frame, through the program's own
/// script world. A frame inside the page, another document, even one of the page's folder,
/// and a script of the page's own world are not.
bool daAscoltare(const Mittente& mittente, const std::filesystem::path& pagina);

/// What becomes of a navigation while the view shows `pagina` (an absolute file; with any
/// other path nothing loads).
enum class Destino {
    carica,     ///< a document of the page's folder, in the view or a frame of it
    apriFuori,  ///< a link to the web or a mail address the user followed: the system opens it
    rifiuta,    ///< everything else: another folder, another scheme, a new window
};
Destino destinoDi(const Navigazione& navigazione, const std::filesystem::path& pagina);

/// The program's own script for the page (see `Pagina::ponte`): it passes on, as text, what
/// the page's top frame dispatches as the event "tavelo" on its window, and, on a test home
/// (`casa`), marks the document element with data-prova="true" before any script of
/// the page runs, so that the page can show the test-home mark from its first moment. The
/// mark is for display only: the page can set it itself, and nothing the program does
/// depends on it.
std::string copionePonte(base::Casa casa);

/// The content policy the view enforces on the page, on top of the page's own: nothing but
/// the page's folder, no connections, no frames.
extern const char* const politicaContenuti;

}  // namespace window
