#pragma once
// The reader's side of `support::testoVisibile`: what a person does to get a name back from
// the log.

#include <optional>
#include <string>
#include <string_view>

namespace prova {

/// The bytes that `testo` shows: `\\`, `\n`, `\t`, `\r`, `\xHH` and `\uHHHH` read back; none
/// when a backslash starts anything else or the text is not valid UTF-8.
std::optional<std::string> daVisibile(std::string_view testo);

}  // namespace prova
