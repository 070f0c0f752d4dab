#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace piattaforma {

/// Writes all of `testo` to the descriptor, going on after interruptions and short writes;
/// false when the descriptor refuses the rest.
bool scriviTutto(int fd, std::string_view testo);

/// Renames the entry `da` of the held folder `cartella` to `a` in the same folder, only when
/// nothing is named `a`, in one step; neither name is followed. The error of the system
/// (EEXIST when `a` is taken), none on success.
std::error_code rinominaNellaCartella(int cartella, const std::string& da, const std::string& a);

}  // namespace piattaforma
