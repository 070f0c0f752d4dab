#pragma once
// The meeting point of the program and the desktop module, which the program loads at run
// time only in window mode. The module takes the portable code's symbols from the program.

namespace window {

/// The module's file name, in the bundle's Frameworks folder.
inline constexpr const char* moduloFinestra = "libfinestra.so";
/// The name of the module's entry point, of type `IngressoFinestra`.
inline constexpr const char* ingressoFinestra = "disinstalla_finestra";

}  // namespace window

/// Runs the window until the program ends and returns the exit code: non-zero, with a line
/// on standard error, when no display can be opened.
extern "C" using IngressoFinestra = int(int argc, char** argv);
