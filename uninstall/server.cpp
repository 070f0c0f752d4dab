// The server removal: the old Compose project of the client app, then the server's own
// uninstall procedure, watched through its output and its progress page until it ends.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/bundle.h"
#include "support/lancia.h"
#include "uninstall/disinstallazione.h"

extern char** environ;

namespace uninstall {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view marcaPagina = "TAVELO_AVANZAMENTO=";
constexpr std::string_view marcaErrore = "TAVELO_ERRORE=";
constexpr std::string_view marcaAvviso = "TAVELO_AVVISO=";
constexpr const char* faseScript = "Disinstallo Tavelo Server…";

// Bounds against a procedure gone wrong: an unfinished line keeps at most this many bytes,
// and at most this much of the progress page is read.
constexpr std::size_t rigaMassima = std::size_t{1} << 20;
constexpr std::size_t paginaMassima = std::size_t{1} << 20;
// How long the output is still read after the procedure ended (a child may hold the pipe).
constexpr auto attesaUscita = 2s;

// ---- The old server of the client app ---------------------------------------------------

// The last `quanti` characters of a UTF-8 text, the whole text when shorter.
std::string_view ultimiCaratteri(std::string_view testo, std::size_t quanti) {
    std::size_t inizio = testo.size();
    for (std::size_t contati = 0; inizio > 0 && contati < quanti;) {
        --inizio;
        if ((static_cast<unsigned char>(testo[inizio]) & 0xC0) != 0x80) ++contati;
    }
    return testo.substr(inizio);
}

// ---- Output lines -----------------------------------------------------------------------

// Cuts the procedure's output into lines across reads, so that a line arriving in two reads
// is still one line. Only a lone line feed ends a line (after a carriage return it stays in
// the line); empty lines are dropped; an unfinished line keeps its first `rigaMassima` bytes.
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

// What the output reader and the watching loop share; every access under `lock`.
struct Condiviso {
    std::mutex lock;
    std::condition_variable fine;
    std::vector<std::string> righe;
    std::optional<std::string> pagina;
    bool finito = false;  // the reader reached the end of the output, or was stopped
};

void raccogli(Condiviso& stato, std::string riga) {
    if (riga.starts_with(marcaPagina)) stato.pagina = riga.substr(marcaPagina.size());
    stato.righe.push_back(std::move(riga));
}

// Reads the pipe to its end, or until `ferma`, handing every line over as it is complete.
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
    const std::lock_guard guardia(stato.lock);
    stato.finito = true;
    stato.fine.notify_all();
}

// The reader thread and the pipe's reading end; stopped, joined and closed on every way out.
class Lettore {
  public:
    explicit Lettore(int fd)
        : fd_(fd), filo_(leggiUscita, fd, std::ref(stato_), std::cref(ferma_)) {}
    ~Lettore() {
        ferma_ = true;
        filo_.join();
        std::ignore = close(fd_);  // nothing to do if close fails here
    }
    Lettore(const Lettore&) = delete;
    Lettore& operator=(const Lettore&) = delete;

    Condiviso& stato() { return stato_; }

    // Waits until the output has been read to its end, at most `attesa`; then the lines.
    std::vector<std::string> righeFinali(std::chrono::milliseconds attesa) {
        std::unique_lock guardia(stato_.lock);
        stato_.fine.wait_for(guardia, attesa, [&] { return stato_.finito; });
        ferma_ = true;
        stato_.fine.wait(guardia, [&] { return stato_.finito; });
        return std::move(stato_.righe);
    }

  private:
    int fd_;
    Condiviso stato_;
    std::atomic<bool> ferma_ = false;
    std::thread filo_;
};

// ---- The procedure's process ------------------------------------------------------------

// The program's environment with the procedure's variables set over it.
std::vector<std::string> ambienteProcedura(bool conDocker) {
    std::vector<std::pair<std::string, std::string>> nostre = {
        {"TAVELO_SERVER_IN_APP", "1"}, {"TAVELO_SERVER_SCELTA", "Disinstalla Tavelo Server"}};
    if (conDocker) nostre.emplace_back("TAVELO_DISINSTALLA_DOCKER", "1");
    std::vector<std::string> voci;
    for (char** voce = environ; voce && *voce; ++voce) {
        const std::string_view testo = *voce;
        const std::string_view nome = testo.substr(0, testo.find('='));
        if (std::none_of(nostre.begin(), nostre.end(),
                         [&](const auto& v) { return v.first == nome; }))
            voci.emplace_back(testo);
    }
    for (const auto& [nome, valore] : nostre) voci.push_back(nome + "=" + valore);
    return voci;
}

// Starts /bin/sh on the script with both output streams on `scrittura`; -1 when it cannot.
pid_t avviaProcedura(const fs::path& script, bool conDocker, int scrittura) {
    const std::string sh = "/bin/sh";
    const std::string percorso = script.string();
    std::vector<char*> argv = {const_cast<char*>(sh.c_str()), const_cast<char*>(percorso.c_str()),
                               nullptr};
    std::vector<std::string> voci = ambienteProcedura(conDocker);
    std::vector<char*> envp;
    for (auto& voce : voci) envp.push_back(voce.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t azioni;
    posix_spawnattr_t attributi;
    posix_spawn_file_actions_init(&azioni);
    posix_spawnattr_init(&attributi);
    posix_spawn_file_actions_adddup2(&azioni, scrittura, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&azioni, scrittura, STDERR_FILENO);
    // The procedure gets its signals as a freshly started program would.
    sigset_t nessuno, predefiniti;
    sigemptyset(&nessuno);
    sigemptyset(&predefiniti);
    sigaddset(&predefiniti, SIGPIPE);
    posix_spawnattr_setsigmask(&attributi, &nessuno);
    posix_spawnattr_setsigdefault(&attributi, &predefiniti);
    posix_spawnattr_setflags(&attributi, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int esito = posix_spawn(&pid, sh.c_str(), &azioni, &attributi, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributi);
    posix_spawn_file_actions_destroy(&azioni);
    return esito == 0 ? pid : -1;
}

bool inCorso(pid_t pid) {
    for (;;) {
        int stato = 0;
        const pid_t risposta = waitpid(pid, &stato, WNOHANG);
        if (risposta == 0) return true;
        if (risposta < 0 && errno == EINTR) continue;
        return false;  // ended; its status is not used
    }
}

bool leggibile(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    std::ignore = close(fd);  // nothing to do if close fails here
    return true;
}

bool apriTubo(int tubo[2]) {
    if (pipe(tubo) != 0) return false;
    for (int i = 0; i < 2; ++i) std::ignore = fcntl(tubo[i], F_SETFD, FD_CLOEXEC);
    return true;
}

// ---- The progress page ------------------------------------------------------------------

// A text cut at a bound may end inside a character: drop that piece.
void togliCarattereTroncato(std::string& testo) {
    for (std::size_t k = 1; k <= 4 && k <= testo.size(); ++k) {
        const auto c = static_cast<unsigned char>(testo[testo.size() - k]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t lunghezza = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (lunghezza > k) testo.resize(testo.size() - k);
        return;
    }
}

// The page as UTF-8 text, its first `paginaMassima` bytes; none when it is not a regular
// file, cannot be read or is not UTF-8.
std::optional<std::string> leggiPagina(const std::string& percorso) {
    const int fd = open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> testo;
    struct stat dati {};
    if (fstat(fd, &dati) == 0 && S_ISREG(dati.st_mode)) {
        testo.emplace();
        char blocco[65536];
        while (testo && testo->size() < paginaMassima) {
            const ssize_t letti =
                read(fd, blocco, std::min(sizeof blocco, paginaMassima - testo->size()));
            if (letti == 0) break;
            if (letti < 0 && errno == EINTR) continue;
            if (letti < 0)
                testo.reset();
            else
                testo->append(blocco, static_cast<std::size_t>(letti));
        }
        if (testo && testo->size() == paginaMassima) togliCarattereTroncato(*testo);
    }
    std::ignore = close(fd);  // nothing to do if close fails here
    if (testo && support::utf8Valido(*testo) != *testo) return std::nullopt;
    return testo;
}

// A floating-point number written alone, in the C locale; none for anything else.
std::optional<double> numero(std::string_view testo) {
    if (testo.size() > 1 && testo[0] == '+' && testo[1] != '-') testo.remove_prefix(1);
    double valore = 0;
    const auto [fine, errore] = std::from_chars(testo.data(), testo.data() + testo.size(), valore);
    if (errore != std::errc() || fine != testo.data() + testo.size() || !std::isfinite(valore))
        return std::nullopt;
    return valore;
}

void riportaPagina(std::string_view pagina, const records::Avanzamento& avanzamento) {
    const auto fase = Disinstallazione::estrai(pagina, "</h1><p>", "</p>");
    const auto percento = numero(Disinstallazione::estrai(pagina, "width:", "%").value_or(""));
    avanzamento(fase.value_or(faseScript), percento ? (*percento * 0.28) / 100 + 0.45 : 0.45);
}

// ---- Running and watching ---------------------------------------------------------------

// Runs the procedure to its end, reporting its page every 500 ms, and gives its output
// lines; none when it did not start.
std::optional<std::vector<std::string>> eseguiProcedura(const fs::path& script, bool conDocker,
                                                        const records::Avanzamento& avanzamento) {
    if (!leggibile(script)) return std::nullopt;
    int tubo[2];
    if (!apriTubo(tubo)) return std::nullopt;
    std::optional<Lettore> lettore;
    try {
        lettore.emplace(tubo[0]);
    } catch (...) {
        std::ignore = close(tubo[0]);  // nothing to do if close fails here
        std::ignore = close(tubo[1]);
        return std::nullopt;
    }
    const pid_t pid = avviaProcedura(script, conDocker, tubo[1]);
    std::ignore = close(tubo[1]);  // only the procedure writes; the reader sees its end
    if (pid < 0) return std::nullopt;

    // No time limit: the procedure is watched until it ends.
    while (inCorso(pid)) {
        std::optional<std::string> percorso;
        {
            const std::lock_guard guardia(lettore->stato().lock);
            percorso = lettore->stato().pagina;
        }
        if (percorso)
            if (const auto pagina = leggiPagina(*percorso)) riportaPagina(*pagina, avanzamento);
        std::this_thread::sleep_for(500ms);
    }
    return lettore->righeFinali(attesaUscita);
}

struct Verdetto {
    bool tolto = true;
    std::string testo;
};

// A notice's text: what follows its first colon, else all of it, trimmed; empty pieces never.
std::string testoAvviso(std::string_view resto) {
    std::string_view pezzo = resto;
    if (const auto duePunti = resto.find(':'); duePunti != std::string_view::npos) {
        pezzo = resto.substr(duePunti + 1);
        if (pezzo.empty()) pezzo = resto.substr(0, duePunti);
    }
    // A notice of blanks alone says nothing: an empty line would stand among what was removed.
    const auto primo = pezzo.find_first_not_of(" \t");
    if (primo == std::string_view::npos) return "Tavelo Server";
    return std::string(pezzo.substr(primo, pezzo.find_last_not_of(" \t") + 1 - primo));
}

// The first error decides; else the last notice; else the server counts as removed.
Verdetto verdetto(const std::vector<std::string>& righe) {
    for (const auto& riga : righe)
        if (riga.starts_with(marcaErrore))
            return {false, "Tavelo Server: " + riga.substr(marcaErrore.size())};
    const auto avviso = std::find_if(righe.rbegin(), righe.rend(), [](const auto& riga) {
        return riga.starts_with(marcaAvviso);
    });
    if (avviso == righe.rend()) return {true, "Tavelo Server"};
    return {true, testoAvviso(std::string_view(*avviso).substr(marcaAvviso.size()))};
}

std::optional<fs::path> procedura(const support::Strumenti& strumenti) {
    if (!strumenti.scriptServer) return piattaforma::risorsa("tavelo-server", "sh");
    std::error_code errore;
    if (!fs::is_regular_file(*strumenti.scriptServer, errore)) return std::nullopt;
    return strumenti.scriptServer;
}

}  // namespace

std::optional<std::string> Disinstallazione::estrai(std::string_view testo, std::string_view inizio,
                                                    std::string_view fine) {
    const auto dove = testo.find(inizio);
    if (dove == std::string_view::npos) return std::nullopt;
    const auto da = dove + inizio.size();
    const auto a = testo.find(fine, da);
    if (a == std::string_view::npos) return std::nullopt;
    return std::string(testo.substr(da, a - da));
}

void Disinstallazione::disinstallaServer(bool conDocker, const records::Avanzamento& avanzamento) {
    if (ambiente_.prova) {
        registra("Tavelo Server: saltato nella prova");
        return;
    }

    const auto& progetti = rapporto_.server.progettiDocker;
    if (std::find(progetti.begin(), progetti.end(), "tavelo-server") != progetti.end()) {
        if (const auto docker = inspection::Controllo::trovaDocker(strumenti_)) {
            avanzamento("Fermo il vecchio Tavelo Server dell'app…", 0.42);
            const std::string host = inspection::Controllo::socketDocker(ambiente_.casa);
            const auto giu = support::lancia(*docker,
                                             {"--host", host, "compose", "-p", "tavelo-server",
                                              "down", "--volumes", "--remove-orphans"},
                                             300);
            registra("Progetto tavelo-server: codice " + std::to_string(giu.codice) + " " +
                     std::string(ultimiCaratteri(giu.uscita, 400)));
            std::ignore = support::lancia(
                *docker, {"--host", host, "volume", "rm", "tavelo-server-ollama"}, 60);
        }
    }

    const auto script = procedura(strumenti_);
    if (!script) {
        esito_.nonTolti.push_back(
            "Tavelo Server: manca la procedura di disinstallazione nel pacchetto.");
        return;
    }
    avanzamento(faseScript, 0.45);
    const auto righe = eseguiProcedura(*script, conDocker, avanzamento);
    if (!righe) {
        esito_.nonTolti.push_back("Tavelo Server: la procedura non e' partita.");
        return;
    }
    for (const auto& riga : *righe) registra("Server: " + riga);
    Verdetto esito = verdetto(*righe);
    (esito.tolto ? esito_.tolti : esito_.nonTolti).push_back(std::move(esito.testo));
}

}  // namespace uninstall
