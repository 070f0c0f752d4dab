#pragma once
// Stop requests by signal: SIGTERM, SIGINT and SIGHUP ask a run to stop at its next safe
// point instead of ending the process in the middle of a step.

namespace piattaforma {

/// While at least one value lives, SIGTERM, SIGINT and SIGHUP only record a stop request,
/// which `chiesta` reports; with none alive they end the process as by default. The first
/// value installs the handlers; values may live on any thread.
class FermataDaSegnali {
  public:
    FermataDaSegnali();
    ~FermataDaSegnali();
    FermataDaSegnali(const FermataDaSegnali&) = delete;
    FermataDaSegnali& operator=(const FermataDaSegnali&) = delete;

    /// A stop was asked by one of the signals since the first value now alive was made.
    bool chiesta() const;
    /// The last signal that asked to stop; 0 when none did.
    int segnale() const;
};

/// Installs the handlers of `FermataDaSegnali` ahead of any run (idempotent); until a value
/// lives, the signals still end the process as by default.
void installaFermataDaSegnali();

}  // namespace piattaforma
