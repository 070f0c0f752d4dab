// A large --esegui-prova killed with SIGKILL at many moments: afterwards every chosen file is
// whole, either at its place or in the test home's .Trash, never only in the safety copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/comune/cartella.h"
#include "tests/fault/originali.h"

namespace prova {
namespace {
namespace fs = std::filesystem;
using Orologio = std::chrono::steady_clock;

// Starts the test uninstall of `casa`, its output thrown away; `HOME` is a folder of its own.
pid_t avviaProva(const fs::path& casa, const fs::path& sentinella) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int nulla = open("/dev/null", O_RDWR);
        dup2(nulla, 0);
        dup2(nulla, 1);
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

    // Checks one home after a run; how many chosen items had left their place.
    int verifica(const fs::path& casa, const std::string& quando) {
        for (const auto& guasto : verificaOriginali(casa, *scelti_))
            ADD_FAILURE() << quando << ": " << guasto;
        EXPECT_TRUE(fs::is_empty(lavoro_ / (casa.filename().string() + "-sentinella"))) << quando;
        int spostati = 0;
        for (const auto& s : *scelti_)
            spostati += !fs::exists(fs::symlink_status(casa / s.relativo));
        std::printf("%s: %d of %zu items moved\n", quando.c_str(), spostati, scelti_->size());
        return spostati;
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
    }
    EXPECT_GT(aMeta, 0) << "no run was killed while moving to the Trash";
}

}  // namespace
}  // namespace prova
