#pragma once
// The system's error numbers told in Italian: the C library's own descriptions are English,
// and they end up inside the Italian sentences of the log and of the outcome.

#include <string>
#include <system_error>

namespace support {

/// The Italian description of the error number `numero` (an `errno` value): a short phrase
/// in lower case for the common ones ("file o cartella inesistente", "permesso negato"),
/// "errore N" for the rest.
std::string descrizioneErrore(int numero);

/// The same for an error code of the system's categories; any other category gives
/// "errore N" with its value.
std::string descrizioneErrore(const std::error_code& errore);

}  // namespace support
