#include "stores/libreria_sqlite.h"

#include <dlfcn.h>

#include <charconv>
#include <filesystem>
#include <tuple>
#include <utility>

namespace stores {

namespace {

constexpr int sqliteOk = 0;
constexpr int sqliteRow = 100;
constexpr int sqliteDone = 101;
constexpr int apriLetturaScrittura = 2;
constexpr int colonne = 4;

template <typename Funzione>
bool risolvi(void* maniglia, const char* nome, Funzione& destinazione) {
    void* simbolo = dlsym(maniglia, nome);
    if (!simbolo) return false;
    destinazione = reinterpret_cast<Funzione>(simbolo);
    return true;
}

std::optional<std::int64_t> interoDecimale(std::string_view testo) {
    std::string_view cifre = testo;
    if (!cifre.empty() && (cifre.front() == '+' || cifre.front() == '-')) cifre.remove_prefix(1);
    if (cifre.empty() || cifre.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // from_chars takes a "-" but no "+"; it refuses values outside 64 bits.
    const std::string_view numero = testo.front() == '+' ? cifre : testo;
    std::int64_t valore = 0;
    const auto [fine, errore] =
        std::from_chars(numero.data(), numero.data() + numero.size(), valore);
    if (errore != std::errc() || fine != numero.data() + numero.size()) return std::nullopt;
    return valore;
}

}  // namespace

std::shared_ptr<const LibreriaSQLite> LibreriaSQLite::carica(const std::string& percorso,
                                                             Cifrata cifrata) {
    // Never closed: a library may keep state (threads, atexit handlers) that unloading breaks.
    void* maniglia = dlopen(percorso.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!maniglia) return nullptr;
    auto libreria = std::make_shared<LibreriaSQLite>(Chiave{});
    auto& l = *libreria;
    const bool completa = risolvi(maniglia, "sqlite3_open_v2", l.open_) &&
                          risolvi(maniglia, "sqlite3_exec", l.exec_) &&
                          risolvi(maniglia, "sqlite3_prepare_v2", l.prepare_) &&
                          risolvi(maniglia, "sqlite3_step", l.step_) &&
                          risolvi(maniglia, "sqlite3_finalize", l.finalize_) &&
                          risolvi(maniglia, "sqlite3_close_v2", l.close_) &&
                          risolvi(maniglia, "sqlite3_column_int64", l.columnInt_) &&
                          risolvi(maniglia, "sqlite3_column_text", l.columnText_) &&
                          risolvi(maniglia, "sqlite3_errmsg", l.errmsg_) &&
                          risolvi(maniglia, "sqlite3_vfs_find", l.registro_.trova) &&
                          risolvi(maniglia, "sqlite3_vfs_register", l.registro_.registra) &&
                          risolvi(maniglia, "sqlite3_vfs_unregister", l.registro_.togli);
    if (!completa) return nullptr;
    // Keys are given by statement; the symbol only tells that the library can encrypt.
    l.cifrata_ = cifrata == Cifrata::si && dlsym(maniglia, "sqlite3_key") != nullptr;
    return libreria;
}

std::optional<LibreriaSQLite::Connessione> LibreriaSQLite::apri(const std::filesystem::path& file,
                                                                std::int64_t memoria) const {
    auto strato = StratoSolaLettura::registra(registro_, memoria);
    if (!strato) return std::nullopt;
    // Read-write as SQLite sees it: only such a connection rolls back a hot journal, which a
    // read needs; the layer keeps the rollback in memory, and query_only refuses every change
    // a statement would make.
    sqlite3* db = nullptr;
    if (open_(file.c_str(), &db, apriLetturaScrittura, strato->nome()) != sqliteOk) {
        close_(db);
        return std::nullopt;
    }
    Connessione connessione(shared_from_this(), std::move(strato), db);
    // No busy timeout: the layer itself waits for a writer's lock, 3 seconds for the whole
    // connection, where SQLite would wait again on each of its retries.
    std::ignore = connessione.esegui("PRAGMA query_only = 1");  // a failure shows in the reads
    return connessione;
}

LibreriaSQLite::Connessione::Connessione(std::shared_ptr<const LibreriaSQLite> libreria,
                                         std::unique_ptr<StratoSolaLettura> strato, sqlite3* db)
    : libreria_(std::move(libreria)), strato_(std::move(strato)), db_(db) {}

LibreriaSQLite::Connessione::Connessione(Connessione&& altra) noexcept
    : libreria_(std::move(altra.libreria_)),
      strato_(std::move(altra.strato_)),
      db_(std::exchange(altra.db_, nullptr)) {}

LibreriaSQLite::Connessione& LibreriaSQLite::Connessione::operator=(Connessione&& altra) noexcept {
    if (this != &altra) {
        chiudi();
        libreria_ = std::move(altra.libreria_);
        strato_ = std::move(altra.strato_);
        db_ = std::exchange(altra.db_, nullptr);
    }
    return *this;
}

LibreriaSQLite::Connessione::~Connessione() {
    chiudi();
}

void LibreriaSQLite::Connessione::chiudi() {
    if (db_ && libreria_) libreria_->close_(db_);
    db_ = nullptr;
    strato_.reset();  // unregistered only once no handle uses it
}

StratoSolaLettura::Guasto LibreriaSQLite::Connessione::guasto() const {
    return strato_ ? strato_->guasto() : StratoSolaLettura::Guasto::nessuno;
}

bool LibreriaSQLite::Connessione::disturbata() const {
    return strato_ && strato_->disturbata();
}

bool LibreriaSQLite::Connessione::esegui(const std::string& istruzione) const {
    if (!db_) return false;
    return libreria_->exec_(db_, istruzione.c_str(), nullptr, nullptr, nullptr) == sqliteOk;
}

std::optional<std::vector<std::vector<std::string>>> LibreriaSQLite::Connessione::righe(
    const std::string& query) const {
    if (!db_) return std::nullopt;
    const LibreriaSQLite& l = *libreria_;
    sqlite3_stmt* istruzione = nullptr;
    if (l.prepare_(db_, query.c_str(), -1, &istruzione, nullptr) != sqliteOk) return std::nullopt;
    std::vector<std::vector<std::string>> risultato;
    int esito = sqliteOk;
    while ((esito = l.step_(istruzione)) == sqliteRow) {
        auto& riga = risultato.emplace_back();
        for (int i = 0; i < colonne; ++i) {
            const unsigned char* testo = l.columnText_(istruzione, i);
            riga.emplace_back(testo ? reinterpret_cast<const char*>(testo) : "");
        }
    }
    l.finalize_(istruzione);
    if (esito != sqliteDone) return std::nullopt;
    return risultato;
}

bool LibreriaSQLite::Connessione::compila(const std::string& query) const {
    if (!db_) return false;
    sqlite3_stmt* istruzione = nullptr;
    const bool compilata =
        libreria_->prepare_(db_, query.c_str(), -1, &istruzione, nullptr) == sqliteOk;
    libreria_->finalize_(istruzione);
    return compilata;
}

std::optional<std::int64_t> LibreriaSQLite::Connessione::numero(const std::string& query) const {
    const auto tutte = righe(query);
    if (!tutte || tutte->empty()) return std::nullopt;
    return interoDecimale(tutte->front().front());
}

}  // namespace stores
