#pragma once
// Small portable operations on texts, the same wherever they are used.

#include <string>
#include <string_view>

namespace support {

/// The ASCII white space: space, tab, line feed, carriage return, form feed, vertical tab.
inline constexpr std::string_view spaziAscii = " \t\n\r\f\v";
/// The blanks inside one line: space and tab.
inline constexpr std::string_view spaziDiRiga = " \t";

/// `testo` without the bytes of `spazi` at its start and at its end; those inside stay. Empty
/// when `testo` is empty or made only of such bytes.
std::string senzaSpaziAiBordi(std::string_view testo, std::string_view spazi = spaziAscii);

/// `testo` with A to Z turned into a to z; every other byte (UTF-8 sequences, controls) stays
/// as it is, whatever the locale.
std::string minuscoloAscii(std::string_view testo);

/// The last component of a path as written, trailing slashes ignored ("/a/b/" gives "b", "b"
/// gives "b"); empty for "", "/" or "//".
std::string ultimoComponente(std::string_view percorso);

}  // namespace support
