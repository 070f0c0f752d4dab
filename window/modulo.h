#pragma once
// The meeting point of the program and the desktop module, which the program loads at run
// time only in window mode. The module knows the window's portable side only through the
// interfaces of window/vista.h: the program gives it the way to make the controller.

#include <functional>
#include <memory>

#include "window/vista.h"

namespace window {

/// The module's file name, in the bundle's Frameworks folder.
inline constexpr const char* moduloFinestra = "libfinestra.so";
/// The name of the module's entry point, of type `IngressoFinestra`.
inline constexpr const char* ingressoFinestra = "disinstalla_finestra";

/// Makes the window's controller for the module's view, once, on the main thread, before
/// the window is built; the controller lives until the event loop has ended.
using CreaControllore = std::function<std::unique_ptr<Controllore>(Vista& vista)>;

}  // namespace window

/// Runs the window until the program ends and returns the exit code: non-zero, with a line
/// on standard error, when no display can be opened (then `crea` is never called).
extern "C" using IngressoFinestra = int(int argc, char** argv, const window::CreaControllore& crea);
