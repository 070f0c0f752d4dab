// A large --esegui-prova killed with SIGKILL, or stopped with SIGTERM, at many moments:
// afterwards every chosen file is whole, either at its place or in the test home's .Trash,
// never only in the safety copy, and `--ripristina` puts back what the run had moved; a safety copy
// cut short says so in its name; a stopped run still writes its log, which says it was interrupted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/segnali.h"
#include "tests/comune/cartella.h"
#include "tests/comune/processo.h"
#include "tests/fault/originali.h"

namespace prova {
namespace {
namespace fs = std::filesystem;
using Orologio = std::chrono::steady_clock;

// Starts the test uninstall of `casa`, its outcome into `uscita` (else thrown away); `HOME`
// is a folder of its own.
pid_t avviaProva(const fs::path& casa, const fs::path& sentinella, const fs::path& uscita = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int nulla = open("/dev/null", O_RDWR);
        dup2(nulla, 0);
        dup2(uscita.empty() ? nulla
                            : open(uscita.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
             1);
        dup2(nulla, 2);
        setenv("TAVELO_DISINSTALLA_CASA", casa.c_str(), 1);
        setenv("HOME", sentinella.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        execl(ESEGUIBILE, ESEGUIBILE, "--esegui-prova", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int attendi(pid_t pid) {
    int stato = 0;
    waitpid(pid, &stato, 0);
    return stato;
}

class Interruzione : public ::testing::Test {
  protected:
    // The demo home grown to a run of a few seconds: many small files in a container (a long
    // safety copy) and many leftovers in Caches (many moves to the Trash).
    static void SetUpTestSuite() {
        modello_ = new CartellaTemporanea;
        const fs::path casa = *modello_ / "casa";
        casaDemo(casa);
        riempiCartella(casa / "Library/Containers/com.kelvart.tavelo/Data/Documents/archivio",
                       6000);
        for (int i = 0; i < 150; ++i)
            riempiCartella(
                casa / "Library/Caches" / ("com.kelvart.tavelo.parte" + std::to_string(i)), 3);
        scelti_ = new std::vector<Scelto>(sceltiDaRapporto(casa));
    }
    static void TearDownTestSuite() {
        delete scelti_;
        delete modello_;
    }

    // A fresh copy of the model home for one run.
    fs::path nuovaCasa(const std::string& nome) {
        const fs::path casa = lavoro_ / nome;
        fs::copy(*modello_ / "casa", casa,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::create_directories(lavoro_ / (nome + "-sentinella"));
        return casa;
    }

    // The safety copies in the home's Documents.
    static std::vector<fs::path> copie(const fs::path& casa) {
        std::vector<fs::path> trovate;
        std::error_code errore;
        for (const auto& voce : fs::directory_iterator(casa / "Documents", errore))
            if (voce.path().filename().string().starts_with("Tavelo - copia prima della "))
                trovate.push_back(voce.path());
        return trovate;
    }

    // Checks one home after a run; how many chosen items had left their place. A copy that
    // took its final name holds every file of the data items, whole.
    int verifica(const fs::path& casa, const std::string& quando) {
        for (const auto& guasto : verificaOriginali(casa, *scelti_))
            ADD_FAILURE() << quando << ": " << guasto;
        for (const auto& copia : copie(casa)) {
            for (const auto& diversa : copieDiverse(casa, copia, *scelti_))
                ADD_FAILURE() << quando << ": in the copy but not as the original: " << diversa;
            if (copia.filename().string().ends_with(" (incompleta)")) continue;
            std::error_code errore;
            for (const auto& voce : fs::directory_iterator(copia, errore)) {
                // A second item of the same name lands under "NAME 2".
                std::string nome = voce.path().filename().string();
                if (const auto spazio = nome.rfind(' ');
                    spazio != std::string::npos &&
                    nome.find_first_not_of("0123456789", spazio + 1) == std::string::npos)
                    nome.resize(spazio);
                bool intera = false;
                for (const auto& s : *scelti_)
                    intera |= (s.relativo.filename() == nome ||
                               s.relativo.filename() == voce.path().filename()) &&
                              improntaAlbero(voce.path()) == s.contenuto;
                EXPECT_TRUE(intera) << quando << ": named whole but cut short: " << voce.path();
            }
        }
        EXPECT_TRUE(fs::is_empty(lavoro_ / (casa.filename().string() + "-sentinella"))) << quando;
        int spostati = 0;
        for (const auto& s : *scelti_)
            spostati += !fs::exists(fs::symlink_status(casa / s.relativo));
        std::printf("%s: %d of %zu items moved\n", quando.c_str(), spostati, scelti_->size());
        return spostati;
    }

    // `--ripristina` after a killed run, from the record it left: every chosen item is whole,
    // back in place or still in the Trash, and only the one moved in the instant before the
    // kill, before the record could name it, may stay there. Without a record (killed before
    // anything moved) nothing is done.
    void ripristinaEVerifica(const fs::path& casa, const std::string& quando) {
        const auto r =
            esegui(ESEGUIBILE, {"--ripristina"},
                   {{"TAVELO_DISINSTALLA_CASA", casa.string()},
                    {"HOME", (lavoro_ / (casa.filename().string() + "-sentinella")).string()},
                    {"XDG_DATA_HOME", std::nullopt}});
        EXPECT_TRUE(r.codice == 0 || r.codice == 66)
            << quando << ": restore " << r.codice << " " << r.uscita << r.errori;
        for (const auto& guasto : verificaOriginali(casa, *scelti_))
            ADD_FAILURE() << quando << " then restored: " << guasto;
        int rimasti = 0;
        for (const auto& s : *scelti_)
            rimasti += !fs::exists(fs::symlink_status(casa / s.relativo));
        EXPECT_LE(rimasti, 1) << quando << ": left in the Trash after the restore";
        EXPECT_TRUE(fs::is_empty(lavoro_ / (casa.filename().string() + "-sentinella"))) << quando;
    }

    static CartellaTemporanea* modello_;
    static std::vector<Scelto>* scelti_;
    CartellaTemporanea lavoro_;
};

CartellaTemporanea* Interruzione::modello_ = nullptr;
std::vector<Scelto>* Interruzione::scelti_ = nullptr;

TEST_F(Interruzione, OgniFileSceltoRestaInteroAlSuoPostoONelCestino) {
    ASSERT_GT(scelti_->size(), 150u);

    // An uninterrupted run first: it moves what it chose, and tells how long a run lasts.
    const fs::path intera = nuovaCasa("intera");
    const auto inizio = Orologio::now();
    const int stato = attendi(avviaProva(intera, lavoro_ / "intera-sentinella"));
    const auto durata = Orologio::now() - inizio;
    ASSERT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
    const int tutti = verifica(intera, "run intero");
    ASSERT_GT(tutti, 150) << "the run moved too little to be worth interrupting";
    int aMeta = 0;  // runs killed with some items moved and some not

    // Killed at moments spread over the whole run.
    constexpr int momenti = 14;
    for (int k = 0; k < momenti; ++k) {
        const std::string nome = "uccisa" + std::to_string(k);
        const fs::path casa = nuovaCasa(nome);
        const auto attesa = durata * (k + 0.5) / momenti;
        const pid_t pid = avviaProva(casa, lavoro_ / (nome + "-sentinella"));
        std::this_thread::sleep_for(attesa);
        kill(pid, SIGKILL);
        attendi(pid);
        const int spostati = verifica(
            casa, nome + " dopo " +
                      std::to_string(
                          std::chrono::duration_cast<std::chrono::milliseconds>(attesa).count()) +
                      " ms");
        aMeta += spostati > 0 && spostati < tutti;
        ripristinaEVerifica(casa, nome);
    }

    // Killed while it moves to the Trash: after the first few moves and later ones.
    for (int dopo : {1, 5, 40, 120}) {
        const std::string nome = "cestino" + std::to_string(dopo);
        const fs::path casa = nuovaCasa(nome);
        const pid_t pid = avviaProva(casa, lavoro_ / (nome + "-sentinella"));
        std::error_code errore;
        const auto limite = Orologio::now() + durata * 3;
        for (;;) {
            std::size_t quanti = 0;
            for (auto i = fs::directory_iterator(casa / ".Trash", errore);
                 !errore && i != fs::directory_iterator(); i.increment(errore))
                ++quanti;
            if (quanti >= static_cast<std::size_t>(dopo) || Orologio::now() > limite) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(pid, SIGKILL);
        attendi(pid);
        const int spostati = verifica(casa, nome);
        aMeta += spostati > 0 && spostati < tutti;
        ripristinaEVerifica(casa, nome);
    }
    ripristinaEVerifica(intera, "run intero");
    EXPECT_GT(aMeta, 0) << "no run was killed while moving to the Trash";
}

// The first entry of a folder appears; true once it has `quante` files below it.
bool contaFile(const fs::path& cartella, std::size_t quante) {
    std::size_t trovati = 0;
    std::error_code errore;
    for (auto i = fs::recursive_directory_iterator(cartella, errore);
         !errore && i != fs::recursive_directory_iterator() && trovati < quante;
         i.increment(errore))
        trovati += i->is_regular_file(errore);
    return trovati >= quante;
}

// While a run lives the three signals only ask it to stop; with none they end the process
// as by default; a new run starts with no request.
TEST(FermataDaSegnali, ChiedeDiFermarsiSoloMentreUnaCorsaVive) {
    for (const int segnale : {SIGTERM, SIGINT, SIGHUP}) {
        const pid_t pid = fork();
        if (pid == 0) {
            {
                const piattaforma::FermataDaSegnali prima;
                if (prima.chiesta()) _exit(1);
                raise(segnale);
                if (!prima.chiesta() || prima.segnale() != segnale) _exit(2);
            }
            const piattaforma::FermataDaSegnali dopo;
            if (dopo.chiesta()) _exit(3);
            _exit(4);
        }
        int stato = 0;
        waitpid(pid, &stato, 0);
        EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 4) << segnale << " " << stato;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        { const piattaforma::FermataDaSegnali corsa; }
        raise(SIGTERM);
        _exit(0);
    }
    int stato = 0;
    waitpid(pid, &stato, 0);
    EXPECT_TRUE(WIFSIGNALED(stato) && WTERMSIG(stato) == SIGTERM) << stato;
}

// Looks with the run frozen (SIGSTOP) until `pronto` holds, so that what was seen still
// holds when the caller kills it: the copy's threads cannot finish the copy between the look
// and the kill. True with the run left stopped; false when it ended first (then reaped).
bool fermaQuando(pid_t pid, const std::function<bool()>& pronto) {
    const auto limite = Orologio::now() + std::chrono::seconds(60);
    while (Orologio::now() < limite) {
        int stato = 0;
        kill(pid, SIGSTOP);
        if (waitpid(pid, &stato, WUNTRACED) != pid || !WIFSTOPPED(stato)) return false;
        if (pronto()) return true;
        kill(pid, SIGCONT);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

TEST_F(Interruzione, UccisaDuranteLaCopiaLaCopiaSiDiceIncompleta) {
    for (const std::size_t dopo : {1u, 200u, 3000u}) {
        const std::string nome = "copia" + std::to_string(dopo);
        const fs::path casa = nuovaCasa(nome);
        const pid_t pid = avviaProva(casa, lavoro_ / (nome + "-sentinella"));
        const bool presa = fermaQuando(pid, [&] {
            const auto c = copie(casa);
            return !c.empty() && contaFile(c[0], dopo);
        });
        kill(pid, SIGKILL);
        attendi(pid);
        ASSERT_TRUE(presa) << nome << ": the run ended before the copy had " << dopo << " files";
        const auto c = copie(casa);
        ASSERT_EQ(c.size(), 1u) << nome;
        EXPECT_TRUE(c[0].filename().string().ends_with(" (incompleta)")) << c[0];
        EXPECT_EQ(verifica(casa, nome), 0) << "nothing leaves its place before the copy ends";
    }
}

// SIGTERM during the copy, and at moments spread over the run: the run stops at a safe
// point, writes its log, and both the log and the outcome say it was interrupted; after the
// stop nothing more goes to the Trash.
TEST_F(Interruzione, SIGTERMFermaLaCorsaEScriveIlRegistro) {
    const fs::path intera = nuovaCasa("misura");
    const auto inizio = Orologio::now();
    ASSERT_EQ(attendi(avviaProva(intera, lavoro_ / "misura-sentinella")), 0);
    const auto durata = Orologio::now() - inizio;
    const int tutti = verifica(intera, "misura");

    int interrotte = 0;
    for (int k = -1; k < 8; ++k) {
        const std::string nome = "termina" + std::to_string(k + 1);
        const fs::path casa = nuovaCasa(nome);
        const fs::path uscita = lavoro_ / (nome + ".json");
        const pid_t pid = avviaProva(casa, lavoro_ / (nome + "-sentinella"), uscita);
        if (k < 0) {  // during the copy, for sure: the signal is sent while the run is frozen
            ASSERT_TRUE(fermaQuando(pid, [&] {
                const auto c = copie(casa);
                return !c.empty() && contaFile(c[0], 500);
            }));
            kill(pid, SIGTERM);
            kill(pid, SIGCONT);
        } else {
            std::this_thread::sleep_for(durata * (k + 0.5) / 8);
            kill(pid, SIGTERM);
        }
        const int stato = attendi(pid);
        const int spostatiPrima = verifica(casa, nome);
        if (WIFSIGNALED(stato)) {  // before the run began or after it ended: as by default
            EXPECT_EQ(WTERMSIG(stato), SIGTERM);
            EXPECT_TRUE(spostatiPrima == 0 || spostatiPrima == tutti) << nome;
            continue;
        }
        ASSERT_TRUE(WIFEXITED(stato)) << nome;
        if (WEXITSTATUS(stato) == 0) {  // it had ended before the signal was sent
            EXPECT_EQ(spostatiPrima, tutti) << nome;
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(stato), 128 + SIGTERM) << nome;
        const auto esito = nlohmann::json::parse(leggiFile(uscita), nullptr, false);
        ASSERT_TRUE(esito.is_object()) << nome << ": " << leggiFile(uscita);
        ASSERT_TRUE(esito.contains("registro")) << nome << ": no log";
        const std::string registro = leggiFile(esito["registro"].get<std::string>());
        bool detta = false;
        for (const auto& riga : esito["nonTolti"])
            detta |= riga.get<std::string>().starts_with("Disinstallazione interrotta: ");
        if (!detta) continue;  // the signal came after the last step
        ++interrotte;
        EXPECT_NE(registro.find("\nDisinstallazione interrotta"), std::string::npos) << nome;
        if (k < 0) {
            EXPECT_EQ(spostatiPrima, 0) << "after a stop during the copy nothing is moved";
            ASSERT_TRUE(esito.contains("copia"));
            EXPECT_TRUE(esito["copia"].get<std::string>().ends_with(" (incompleta)"));
        }
    }
    EXPECT_GT(interrotte, 1);
}

}  // namespace
}  // namespace prova
