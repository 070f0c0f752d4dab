#pragma once
// A program's output cut into lines across reads, so that a line arriving in two reads is
// still one line.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "support/utf8.h"

namespace support {

/// An unfinished line keeps at most this many bytes, against a program gone wrong.
inline constexpr std::size_t rigaMassima = std::size_t{1} << 20;

/// Only a lone line feed ends a line (after a carriage return it stays in the line); empty
/// lines are dropped; an unfinished line keeps its first `rigaMassima` bytes; each line is
/// handed over with invalid UTF-8 replaced.
class Righe {
  public:
    template <class Riga>
    void aggiungi(std::string_view byte, Riga&& riga) {
        std::size_t da = 0;
        for (std::size_t a; (a = byte.find('\n', da)) != std::string_view::npos; da = a + 1) {
            const char prima = a > 0 ? byte[a - 1] : ultimo_;
            if (prima == '\r') {
                accoda(byte.substr(da, a + 1 - da));
            } else {
                accoda(byte.substr(da, a - da));
                chiudi(riga);
            }
        }
        accoda(byte.substr(da));
        if (!byte.empty()) ultimo_ = byte.back();
    }

    /// Hands over the unfinished line, if any: the output ended without a last line feed.
    template <class Riga>
    void chiudi(Riga&& riga) {
        if (!aperta_.empty()) riga(utf8Valido(aperta_));
        aperta_.clear();
    }

  private:
    void accoda(std::string_view pezzo) {
        aperta_.append(pezzo.substr(0, rigaMassima - std::min(rigaMassima, aperta_.size())));
    }

    std::string aperta_;
    char ultimo_ = 0;
};

}  // namespace support
