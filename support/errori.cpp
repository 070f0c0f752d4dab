/*
 * Turns system error numbers into short Italian phrases for messages. The number overload holds
 * the one table; the `std::error_code` overload checks the category first and passes on only
 * values that are errno numbers. Neither reads `errno` itself, so a caller must save it before
 * another call can overwrite it.
 */
#include "support/errori.h"

#include <cerrno>

namespace support {

std::string descrizioneErrore(int numero) {
    switch (numero) {
        // Zero gets a phrase too, so the result is never empty; a default-constructed
        // `std::error_code` ends here.
        case 0:
            return "nessun errore";
        case EPERM:
            return "operazione non permessa";
        case ENOENT:
            return "file o cartella inesistente";
        case EINTR:
            return "interrotto da un segnale";
        case EIO:
            return "errore di lettura o scrittura sul disco";
        case ENXIO:
            return "dispositivo inesistente";
        case EBADF:
            return "descrittore di file non valido";
        // On Linux and macOS EWOULDBLOCK has this same value: a case of its own would be a
        // duplicate label and not compile.
        case EAGAIN:
            return "risorsa momentaneamente non disponibile";
        case ENOMEM:
            return "memoria insufficiente";
        case EACCES:
            return "permesso negato";
        case EBUSY:
            return "risorsa occupata";
        case EEXIST:
            return "esiste gia'";
        case EXDEV:
            return "si trova su un altro volume";
        case ENODEV:
            return "dispositivo non adatto";
        case ENOTDIR:
            return "non e' una cartella";
        case EISDIR:
            return "e' una cartella";
        case EINVAL:
            return "argomento non valido";
        // The system-wide limit and the process's own share one phrase.
        case ENFILE:
        case EMFILE:
            return "troppi file aperti";
        case ETXTBSY:
            return "file in uso";
        case EFBIG:
            return "file troppo grande";
        case ENOSPC:
            return "spazio esaurito sul disco";
        case EROFS:
            return "disco di sola lettura";
        case EMLINK:
            return "troppi collegamenti";
        case ENAMETOOLONG:
            return "nome troppo lungo";
        case ENOTEMPTY:
            return "cartella non vuota";
        case ELOOP:
            return "un link dove non e' ammesso, o troppi link di seguito";
        case EOVERFLOW:
            return "valore troppo grande";
        case ENOTSUP:
            return "operazione non supportata";
        case ETIMEDOUT:
            return "tempo scaduto";
        case ESTALE:
            return "file non piu' valido sul disco di rete";
        case EDQUOT:
            return "quota del disco superata";
        case ECANCELED:
            return "operazione annullata";
        // The number is kept so that an unlisted error can still be looked up: 9999 gives "errore
        // 9999".
        default:
            return "errore " + std::to_string(numero);
    }
}

std::string descrizioneErrore(const std::error_code& errore) {
    // In other categories the same number means something else: `std::io_errc::stream` is 1, which
    // the table would call EPERM.
    if (errore.category() == std::generic_category() || errore.category() == std::system_category())
        return descrizioneErrore(errore.value());
    // Only the value is told, not its category: that stream error gives "errore 1".
    return "errore " + std::to_string(errore.value());
}

}  // namespace support
