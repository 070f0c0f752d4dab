/*
 * Starts a program and follows it on the calling thread until it ends. Each turn of the main loop
 * runs the periodic callback if due, applies the deadlines, then waits for output until the
 * nearest of those moments. A second, bounded loop drains what is left once the exit code is
 * known. Output either gathers in one buffer for the result or passes through the line cutter to
 * the caller.
 */
#include "support/lancia.h"

#include <algorithm>
#include <optional>

#include "platform/processo.h"
#include "support/file.h"
#include "support/righe.h"
#include "support/utf8.h"

namespace support {
namespace {

using Orologio = std::chrono::steady_clock;
using piattaforma::Segnale;

Orologio::duration durata(double secondi) {
    return std::chrono::duration_cast<Orologio::duration>(std::chrono::duration<double>(secondi));
}

// The time limit, then the grace before the kill; with no limit, never a signal.
class Scadenze {
  public:
    Scadenze(Orologio::time_point avvio, std::optional<double> limite)
        : prossima_(limite ? avvio + durata(*limite) : mai) {}

    // Moves through three states: waiting for the limit, waiting out the grace, done. With a limit
    // of 15 the termination goes out at 15 s and the kill 5 s after that request was actually
    // sent, so a late turn does not shorten the grace.
    void applica(Orologio::time_point adesso, piattaforma::Processo& processo) {
        if (adesso < prossima_) return;
        if (!terminato_) {
            processo.segnala(Segnale::termina);
            terminato_ = true;
            prossima_ = adesso + durata(graziaSecondi);
        } else {
            processo.segnala(Segnale::uccidi);
            // Puts the deadline out of reach, so the kill is sent once.
            prossima_ = mai;
        }
    }

    Orologio::time_point prossima() const { return prossima_; }

  private:
    static constexpr auto mai = Orologio::time_point::max();
    Orologio::time_point prossima_;
    bool terminato_ = false;
};

std::chrono::milliseconds finoA(Orologio::time_point quando, Orologio::time_point adesso) {
    if (quando <= adesso) return {};
    // Far-off moments stay far off; a wait is never cut short by rounding down.
    const auto resto = std::min<Orologio::duration>(quando - adesso, std::chrono::hours(24));
    // Rounding 0.4 ms down to 0 would make the loop spin until the deadline. The 24-hour cap only
    // causes an extra turn, which computes the wait again.
    return std::chrono::ceil<std::chrono::milliseconds>(resto);
}

}  // namespace

Uscita lancia(const std::string& eseguibile, const std::vector<std::string>& argomenti,
              const Opzioni& opzioni) {
    if (!eEseguibile(eseguibile)) return {};
    auto processo = piattaforma::Processo::avvia(eseguibile, argomenti, opzioni.variabili);
    if (!processo) return {};

    std::string byte;
    Righe righe;
    // With a line callback the buffer is emptied each time, as Righe keeps the unfinished line;
    // without one it must keep growing, being the final result.
    const auto consegna = [&] {
        if (!opzioni.riga) return;
        righe.aggiungi(byte, opzioni.riga);
        byte.clear();
    };
    const auto avvio = Orologio::now();
    Scadenze scadenze(avvio, opzioni.limite);
    auto giro = avvio;
    while (!processo->codice()) {
        auto adesso = Orologio::now();
        if (opzioni.intanto && adesso >= giro) {
            opzioni.intanto();
            // The clock is read again because the callback may have taken long; the deadlines and
            // the next call count from its return.
            adesso = Orologio::now();
            giro = adesso + opzioni.ogni;
        }
        scadenze.applica(adesso, *processo);
        // Read after applica, which may have just moved the deadline.
        auto sveglia = scadenze.prossima();
        if (opzioni.intanto) sveglia = std::min(sveglia, giro);
        processo->attendi(finoA(sveglia, adesso), byte);
        consegna();
    }

    // The program has ended; its output may still be held open by a child of its own.
    const auto finePipe = Orologio::now() + attesaUscita;
    for (auto adesso = Orologio::now(); processo->uscitaAperta() && adesso < finePipe;
         adesso = Orologio::now()) {
        processo->attendi(finoA(finePipe, adesso), byte);
        consegna();
    }
    Uscita esito{*processo->codice(), {}};
    if (opzioni.riga)
        righe.chiudi(opzioni.riga);
    else if (!processo->uscitaAperta())
        esito.uscita = utf8Valido(byte);
    return esito;
}

Uscita lancia(const std::string& eseguibile, const std::vector<std::string>& argomenti,
              double limite) {
    return lancia(eseguibile, argomenti, Opzioni{.limite = limite});
}

}  // namespace support
