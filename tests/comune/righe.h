#pragma once
// A text split into its lines.

#include <string>
#include <vector>

namespace prova {

/// What becomes of the piece after the last line feed.
enum class Coda {
    tenuta,      // kept, even empty: a file that ends with a line feed ends with ""
    seNonVuota,  // kept only when not empty: the lines of a program's output
};

/// The pieces of `testo` between line feeds, the last one as `coda` says.
std::vector<std::string> righe(const std::string& testo, Coda coda = Coda::tenuta);

}  // namespace prova
