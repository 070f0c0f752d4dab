#pragma once
// The server procedure's progress page: a small HTML file it keeps up to date while it runs.

#include <optional>
#include <string>
#include <string_view>

#include "records/avanzamento.h"

namespace uninstall {

/// The page as UTF-8 text, at most its first mebibyte; none when it is not a regular file,
/// cannot be read or is not UTF-8. Never blocks on a pipe in its place.
std::optional<std::string> leggiPagina(const std::string& percorso);

/// Reports the page's phase (or the default phase) with the fraction of its percentage.
void riportaPagina(std::string_view pagina, const records::Avanzamento& avanzamento);

/// The phase shown while the procedure runs and its page says nothing.
inline constexpr const char* faseScript = "Disinstallo Tavelo Server…";

}  // namespace uninstall
