/*
 * Reads a pipe on a dedicated thread, cuts the bytes into lines and gathers them in state shared
 * with a watching loop. The reader adds each batch under the lock and sets `finito` as its last
 * act. `righeFinali` waits for that flag before moving the lines out, and the destructor stops and
 * joins the thread before closing the descriptor it polls.
 */
#include "uninstall/uscita_procedura.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <tuple>

namespace uninstall {
namespace {

void raccogli(Condiviso& stato, std::string riga) {
    if (riga.starts_with(marcaPagina)) stato.pagina = riga.substr(marcaPagina.size());
    stato.righe.push_back(std::move(riga));
}

}  // namespace

void leggiUscita(int fd, Condiviso& stato, const std::atomic<bool>& ferma) noexcept {
    Righe righe;
    const auto consegna = [&](std::string riga) { raccogli(stato, std::move(riga)); };
    try {
        char blocco[65536];
        while (!ferma) {
            pollfd evento{fd, POLLIN, 0};
            const int pronto = poll(&evento, 1, 100);
            if (pronto < 0 && errno != EINTR) break;
            if (pronto <= 0) continue;
            const ssize_t letti = read(fd, blocco, sizeof blocco);
            if (letti == 0 || (letti < 0 && errno != EINTR && errno != EAGAIN)) break;
            if (letti < 0) continue;
            const std::lock_guard guardia(stato.lock);
            righe.aggiungi({blocco, static_cast<std::size_t>(letti)}, consegna);
        }
        const std::lock_guard guardia(stato.lock);
        righe.chiudi(consegna);
    } catch (...) {
        // Out of memory: what was collected so far stands.
    }
    // Reached after an exception too: without `finito` the untimed wait in `righeFinali` would
    // never return.
    const std::lock_guard guardia(stato.lock);
    stato.finito = true;
    stato.fine.notify_all();
}

// The thread uses `stato_` and `ferma_` at once, so `filo_` must stay declared after them.
Lettore::Lettore(int fd) : fd_(fd), filo_(leggiUscita, fd, std::ref(stato_), std::cref(ferma_)) {}

Lettore::~Lettore() {
    ferma_ = true;
    filo_.join();
    std::ignore = close(fd_);  // nothing to do if close fails here
}

std::vector<std::string> Lettore::righeFinali(std::chrono::milliseconds attesa) {
    std::unique_lock guardia(stato_.lock);
    stato_.fine.wait_for(guardia, attesa, [&] { return stato_.finito; });
    // Time is up or the reader is done; a running reader sees the flag within one 100 ms poll, and
    // the wait below frees the lock it needs to finish.
    ferma_ = true;
    stato_.fine.wait(guardia, [&] { return stato_.finito; });
    return std::move(stato_.righe);
}

}  // namespace uninstall
