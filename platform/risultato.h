#pragma once
// The outcome of a call into the system: its value, or what failed and why. The error is
// taken where the call failed, so no caller reads errno after other calls have changed it.

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

namespace piattaforma {

/// What failed: the system call (or step) by name, and the error number it left.
struct Errore {
    const char* chiamata = "";
    int numero = 0;

    std::error_code codice() const { return {numero, std::generic_category()}; }
    bool operator==(const Errore&) const = default;
};

/// The error `chiamata` has just left in errno: to be called right after the failing call.
inline Errore erroreDi(const char* chiamata) {
    return {chiamata, errno};
}

/// A value of type `T`, or the `Errore` that kept it from being made.
template <typename T>
class [[nodiscard]] Risultato {
  public:
    Risultato(T valore) : dato_(std::move(valore)) {}
    Risultato(Errore errore) : dato_(errore) {}

    explicit operator bool() const noexcept { return dato_.index() == 0; }
    T& operator*() & { return std::get<0>(dato_); }
    const T& operator*() const& { return std::get<0>(dato_); }
    T&& operator*() && { return std::get<0>(std::move(dato_)); }
    T* operator->() { return &std::get<0>(dato_); }
    const T* operator->() const { return &std::get<0>(dato_); }

    /// The error; only when there is no value.
    const Errore& errore() const { return std::get<1>(dato_); }
    /// The value, dropping the reason: for the boundary where a neutral result is all a
    /// caller gets.
    std::optional<T> valore() && {
        if (!*this) return std::nullopt;
        return std::get<0>(std::move(dato_));
    }

  private:
    std::variant<T, Errore> dato_;
};

/// A call that gives nothing back but may fail.
template <>
class [[nodiscard]] Risultato<void> {
  public:
    Risultato() = default;
    Risultato(Errore errore) : errore_(errore) {}

    explicit operator bool() const noexcept { return !errore_; }
    const Errore& errore() const { return *errore_; }

  private:
    std::optional<Errore> errore_;
};

}  // namespace piattaforma
