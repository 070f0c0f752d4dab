#include "platform/segnali.h"

#include <signal.h>

#include <atomic>
#include <mutex>

namespace piattaforma {
namespace {

// The only process-wide values: a signal handler can reach nothing else. Lock-free atomics,
// so that the handler may touch them.
std::atomic<int> richiesta{0};
std::atomic<int> vive{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int segnali[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void allaFermata(int segnale) {
    if (vive.load() > 0) {
        richiesta.store(segnale);
        return;
    }
    // No run to stop at a safe point: end as the signal would have.
    signal(segnale, SIG_DFL);
    raise(segnale);
}

}  // namespace

void installaFermataDaSegnali() {
    static std::once_flag una;
    std::call_once(una, [] {
        struct sigaction azione {};
        azione.sa_handler = allaFermata;
        azione.sa_flags = SA_RESTART;  // the run's system calls go on; it stops by itself
        sigemptyset(&azione.sa_mask);
        for (const int s : segnali) sigaction(s, &azione, nullptr);
    });
}

FermataDaSegnali::FermataDaSegnali() {
    if (vive.fetch_add(1) == 0) richiesta.store(0);  // a new run after a stopped one
    installaFermataDaSegnali();
}

FermataDaSegnali::~FermataDaSegnali() {
    vive.fetch_sub(1);
}

bool FermataDaSegnali::chiesta() const {
    return richiesta.load() != 0;
}

int FermataDaSegnali::segnale() const {
    return richiesta.load();
}

}  // namespace piattaforma
