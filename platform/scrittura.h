#pragma once

#include <string_view>

namespace piattaforma {

/// Writes all of `testo` to the descriptor, going on after interruptions and short writes;
/// false when the descriptor refuses the rest.
bool scriviTutto(int fd, std::string_view testo);

}  // namespace piattaforma
