#pragma once
// The rules that keep the web view on the local page: which locations it may show, and which
// it hands to the user's browser instead.

#include <filesystem>
#include <optional>
#include <string_view>

namespace window {

/// The file a "file:" location names (host empty or "localhost", query and fragment left
/// out, percent escapes decoded); none for any other location or a malformed one.
std::optional<std::filesystem::path> fileDiIndirizzo(std::string_view indirizzo);

/// Whether `indirizzo` is a file inside `cartella` (at any depth, after resolving "." and
/// ".." lexically). The folder itself is not inside.
bool dentroCartella(std::string_view indirizzo, const std::filesystem::path& cartella);

/// Whether `indirizzo` is the page `pagina` itself (query and fragment aside).
bool eLaPagina(std::string_view indirizzo, const std::filesystem::path& pagina);

/// Whether a link to `indirizzo` goes to the user's browser or mailer: "http:", "https:"
/// and "mailto:" (scheme in any case) with something after the colon.
bool daAprireFuori(std::string_view indirizzo);

}  // namespace window
