#pragma once
// Trees and runs for the tests of tree copies, here and in the safety copy's.
#include <sched.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/comune/cartella.h"

namespace prova {

// Runs `lavoro` on a thread of its own held to one core, where the copy has no helpers: what
// a copy one entry at a time does, to compare with.
template <typename Lavoro>
auto suUnCore(Lavoro lavoro) {
    decltype(lavoro()) risultato;
    std::thread([&] {
        cpu_set_t uno;
        CPU_ZERO(&uno);
        CPU_SET(sched_getcpu(), &uno);
        sched_setaffinity(0, sizeof uno, &uno);
        risultato = lavoro();
    }).join();
    return risultato;
}

// Files of many sizes (so that the sizes told say which file was told) in folders of many
// widths, some larger than what the copy keeps in flight.
inline void alberoVario(const std::filesystem::path& dati, int cartelle = 30) {
    for (int c = 0; c < cartelle; ++c)
        for (int f = 0; f <= c * 4; ++f)
            prova::scriviFile(
                dati / ("c" + std::to_string(c)) / ("f" + std::to_string(f)),
                std::string(static_cast<std::size_t>((c * 7919 + f * 104729) % 90000) + 1,
                            static_cast<char>('a' + (c + f) % 26)));
}

}  // namespace prova
