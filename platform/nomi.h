#pragma once
// Names that keep a new thing apart from what already exists: numbered and random ones.

#include <cstddef>
#include <string>

namespace piattaforma {

/// `nome` for the first (a `numero` of 1 or less), then `nome` + " 2", " 3", …; a name that
/// already ends in " 2" gets its own number after it ("a 2" and 3 give "a 2 3").
std::string conNumero(const std::string& nome, int numero);

/// The case of the letters in a hexadecimal text.
enum class Cifre { minuscole, maiuscole };

/// `byte` bytes from the kernel's random source as 2 × `byte` hexadecimal digits (empty for
/// 0); should that source fail, the bytes come from `std::random_device`.
std::string esadecimaleCasuale(std::size_t byte, Cifre cifre = Cifre::minuscole);

}  // namespace piattaforma
