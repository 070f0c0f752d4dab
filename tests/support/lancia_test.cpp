/*
 * Runs real programs, mostly shell scripts written to a temporary folder, through lancia and
 * checks the code and the text it returns. The cases cover launch failures, exact arguments, large
 * output, time limits, inherited signal state and children that outlive the script. Timed cases
 * keep their upper bounds loose, so that a slow machine does not fail them. The last test checks
 * on its own the replacement of invalid UTF-8, which the output of a program also shows.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "support/lancia.h"
#include "support/utf8.h"
#include "tests/comune/cartella.h"

namespace support {
namespace {
using namespace std::chrono;

class Lancia : public ::testing::Test {
  protected:
    std::string script(const char* nome, const char* corpo) {
        const auto file = tmp / nome;
        prova::scriviScript(file, corpo);
        return file.string();
    }
    prova::CartellaTemporanea tmp;
};

// The steady clock does not jump when the system time is changed. The action's result is not
// returned, so callers store it through a captured variable.
double secondiDi(auto&& azione) {
    const auto inizio = steady_clock::now();
    azione();
    return duration<double>(steady_clock::now() - inizio).count();
}

TEST_F(Lancia, UnProgrammaCheNonPartePuoNonEsistereONonEssereEseguibile) {
    prova::scriviFile(tmp / "non-eseguibile", "#!/bin/sh\necho no\n");
    for (const std::string& percorso :
         {std::string("/non/esiste"), (tmp / "non-eseguibile").string(), tmp.percorso().string(),
          std::string()}) {
        const Uscita u = lancia(percorso, {});
        // Exit statuses run from 0 to 255, so -1 cannot be mistaken for a program that ran and
        // failed.
        EXPECT_EQ(u.codice, -1) << percorso;
        EXPECT_EQ(u.uscita, "") << percorso;
    }
}

TEST_F(Lancia, UnisceIDueFlussiERendeIlCodice) {
    const Uscita u = lancia(script("due", "echo uno; echo due >&2; echo tre; exit 3\n"), {});
    EXPECT_EQ(u.codice, 3);
    // The order across the two streams is part of the check: reading two separate pipes could put
    // "due" out of place.
    EXPECT_EQ(u.uscita, "uno\ndue\ntre\n");
}

TEST_F(Lancia, GliArgomentiArrivanoComeSonoSenzaShell) {
    const Uscita u = lancia(script("argomenti", "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n"),
                            {"a b", "$HOME", "'; rm -rf /'", "", "{{.Label \"x\"}}"});
    // The brackets make argument borders visible, so an empty argument shows as [] and a split one
    // would show as two.
    EXPECT_EQ(u.uscita, "[a b][$HOME]['; rm -rf /'][][{{.Label \"x\"}}]");
}

TEST_F(Lancia, MoltaUscitaNonBloccaIlProgramma) {
    const Uscita u =
        lancia(script("molto", "head -c 5000000 /dev/zero | tr '\\0' a; echo >&2 fine\n"), {});
    EXPECT_EQ(u.codice, 0);
    // The 5 extra bytes are "fine" and its newline. This much exceeds what a pipe holds, so the
    // output must be read while the program runs, or the program would block on writing and never
    // exit.
    EXPECT_EQ(u.uscita.size(), 5000000u + 5);
}

TEST_F(Lancia, AlLimiteArrivaLaRichiestaDiTerminare) {
    Uscita u;
    // With exec, sleep takes the shell's place and gets the request itself; no child is left
    // holding the output open. Code 15 is SIGTERM.
    const double secondi =
        secondiDi([&] { u = lancia(script("dorme", "echo prima\nexec sleep 30\n"), {}, 1); });
    EXPECT_EQ(u.codice, 15);
    EXPECT_EQ(u.uscita, "prima\n");
    EXPECT_LT(secondi, 5);
}

TEST_F(Lancia, ChiIgnoraLaRichiestaVieneUccisoDopoLaGrazia) {
    Uscita u;
    const double secondi = secondiDi([&] {
        // The limit leaves the shell time to reach its trap even on a loaded machine.
        u = lancia(script("testardo", "trap '' TERM\nwhile :; do sleep 0.05; done\n"), {}, 1);
    });
    EXPECT_EQ(u.codice, 9);
    // The bound is the limit of 1 second, the grace period and 3 seconds to spare. Code 9 is
    // SIGKILL, which no trap can ignore.
    EXPECT_LT(secondi, graziaSecondi + 4);
}

// What the calling thread blocks, or the program ignores, the child does not inherit: the
// termination request still ends it at the limit, and a closed pipe still ends a writer.
TEST_F(Lancia, IlProgrammaParteComeAppenaAvviatoQualunqueSiaIlFiloChiamante) {
    // In the PIPE case, a "yes" that inherited the ignored signal would get a write error instead
    // of dying and print a message, which would join the expected "y".
    struct Caso {
        const char* nome;
        int segnale;
        bool blocca;  // in the calling thread's mask; else ignored by the whole test program
        const char* corpo;
        double limite;
        Uscita attesa;
    } casi[] = {
        {"TERM bloccato", SIGTERM, true, "echo prima\nexec sleep 30\n", 0.3, {15, "prima\n"}},
        {"PIPE ignorato", SIGPIPE, false, "yes | head -n 1\n", 15, {0, "y\n"}},
    };
    for (const auto& c : casi) {
        Uscita u;
        // A signal mask belongs to one thread, so blocking in a thread of its own leaves the
        // test's main thread untouched. An ignored signal holds for the whole process, so that one
        // is put back after the run.
        std::thread filo([&] {
            sigset_t insieme;
            sigemptyset(&insieme);
            sigaddset(&insieme, c.segnale);
            auto prima = SIG_DFL;
            if (c.blocca)
                pthread_sigmask(SIG_BLOCK, &insieme, nullptr);
            else
                prima = signal(c.segnale, SIG_IGN);
            u = lancia(script(c.nome, c.corpo), {}, c.limite);
            if (!c.blocca) signal(c.segnale, prima);
        });
        filo.join();
        EXPECT_EQ(u.codice, c.attesa.codice) << c.nome;
        EXPECT_EQ(u.uscita, c.attesa.uscita) << c.nome;
    }
}

TEST_F(Lancia, UnFiglioCheTieneLUscitaDaUscitaVuotaDopoDueSecondi) {
    Uscita u;
    // The background sleep inherits the output, so its end does not come when the script exits.
    // Waiting stops after about two seconds: the code is kept, but "visto" is lost.
    const double secondi =
        secondiDi([&] { u = lancia(script("figlio", "echo visto\nsleep 20 &\nexit 0\n"), {}); });
    EXPECT_EQ(u.codice, 0);
    EXPECT_EQ(u.uscita, "");
    EXPECT_GE(secondi, 1.9);
    EXPECT_LT(secondi, 6);
}

TEST_F(Lancia, LUscitaNonUtf8VieneSostituita) {
    const Uscita u = lancia(script("binario", "printf 'a\\377b\\303'\n"), {});
    EXPECT_EQ(u.uscita,
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

// Each bad byte gets its own replacement character, not each sequence: the two bytes left of a cut
// three-byte character give two.
TEST(Utf8Valido, SostituisceOgniSequenzaNonValida) {
    struct Caso {
        std::string_view dentro, fuori;
    } casi[] = {
        {"è…«", "è…«"},
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"x\xE2\x80", "x\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
    };
    for (const auto& c : casi) EXPECT_EQ(utf8Valido(c.dentro), c.fuori);
}

}  // namespace
}  // namespace support
