#pragma once
// The server procedure's output: cut into lines across reads of the pipe, and read by a thread
// of its own that shares the lines with the watching loop.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/utf8.h"

namespace uninstall {

/// Marks a line of the procedure that announces its progress page.
inline constexpr std::string_view marcaPagina = "TAVELO_AVANZAMENTO=";

/// An unfinished line keeps at most this many bytes, against a procedure gone wrong.
inline constexpr std::size_t rigaMassima = std::size_t{1} << 20;

/// Cuts the procedure's output into lines across reads, so that a line arriving in two reads
/// is still one line. Only a lone line feed ends a line (after a carriage return it stays in
/// the line); empty lines are dropped; an unfinished line keeps its first `rigaMassima` bytes.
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

    template <class Riga>
    void chiudi(Riga&& riga) {
        if (!aperta_.empty()) riga(support::utf8Valido(aperta_));
        aperta_.clear();
    }

  private:
    void accoda(std::string_view pezzo) {
        aperta_.append(pezzo.substr(0, rigaMassima - std::min(rigaMassima, aperta_.size())));
    }

    std::string aperta_;
    char ultimo_ = 0;
};

/// What the output reader and the watching loop share; every access under `lock`.
struct Condiviso {
    std::mutex lock;
    std::condition_variable fine;
    std::vector<std::string> righe;
    std::optional<std::string> pagina;
    bool finito = false;  // the reader reached the end of the output, or was stopped
};

/// Reads the pipe to its end, or until `ferma`, handing every line over as it is complete.
void leggiUscita(int fd, Condiviso& stato, const std::atomic<bool>& ferma) noexcept;

/// The reader thread and the pipe's reading end; stopped, joined and closed on every way out.
class Lettore {
  public:
    explicit Lettore(int fd);
    ~Lettore();
    Lettore(const Lettore&) = delete;
    Lettore& operator=(const Lettore&) = delete;

    Condiviso& stato() { return stato_; }

    /// Waits until the output has been read to its end, at most `attesa`; then the lines.
    std::vector<std::string> righeFinali(std::chrono::milliseconds attesa);

  private:
    int fd_;
    Condiviso stato_;
    std::atomic<bool> ferma_ = false;
    std::thread filo_;
};

}  // namespace uninstall
