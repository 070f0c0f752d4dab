#pragma once
// A Vista that records everything the window asks of the system. The test's own thread plays
// the main thread: tasks queued for it run when the test calls `finisci`.

#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "window/vista.h"

namespace prova {

class Registratore : public window::Vista {
  public:
    ~Registratore() override { finisci(); }

    void eseguiNellaPagina(const std::string& script) override { script_.push_back(script); }
    void sulPrincipale(std::function<void()> compito) override {
        std::lock_guard<std::mutex> blocco(mutex_);
        coda_.push_back(std::move(compito));
    }
    void inSottofondo(std::function<void()> compito) override {
        if (trattieni) {  // kept for the test to start, to look at the moment before it runs
            trattenuto = std::move(compito);
            return;
        }
        fili_.emplace_back(std::move(compito));
    }
    int chiedi(const window::Avviso& avviso) override {
        avvisi.push_back(avviso);
        if (mentreAperto) mentreAperto(avviso);
        return risposta;
    }
    void copiaTesto(const std::string& testo) override { appunti.push_back(testo); }
    void apriApplicazione(const std::filesystem::path& bundle) override {
        applicazioni.push_back(bundle);
    }
    void apriIndirizzo(const std::string& indirizzo) override { indirizzi.push_back(indirizzo); }
    void mostraNelFileViewer(const std::filesystem::path& percorso) override {
        mostrati.push_back(percorso);
    }
    void esci() override { ++uscite; }

    /// Waits for the background work and runs every task queued for the main thread, in order.
    void finisci() {
        for (;;) {
            for (auto& filo : fili_) filo.join();
            fili_.clear();
            std::function<void()> compito;
            {
                std::lock_guard<std::mutex> blocco(mutex_);
                if (coda_.empty()) return;
                compito = std::move(coda_.front());
                coda_.pop_front();
            }
            compito();
        }
    }

    /// While set, the next background task is kept in `trattenuto` instead of started.
    bool trattieni = false;
    std::function<void()> trattenuto;

    /// The background tasks started so far and not yet finished by `finisci`.
    std::size_t inSottofondoAdesso() const { return fili_.size(); }

    /// The messages given to the page so far: each "mostra(" + JSON + ")" as its JSON.
    std::vector<nlohmann::json> messaggi() const {
        std::vector<nlohmann::json> uscita;
        for (const auto& s : script_) {
            if (!s.starts_with("mostra(") || !s.ends_with(")")) {
                uscita.push_back(nullptr);
                continue;
            }
            uscita.push_back(nlohmann::json::parse(s.substr(7, s.size() - 8), nullptr, false));
        }
        return uscita;
    }
    const std::vector<std::string>& script() const { return script_; }

    int risposta = 0;  ///< the button the user "presses" in every alert
    /// Runs while an alert is "open", as the nested loop of a real alert delivers the page's
    /// messages and runs the main thread's tasks.
    std::function<void(const window::Avviso&)> mentreAperto;
    std::vector<window::Avviso> avvisi;
    std::vector<std::string> appunti;
    std::vector<std::filesystem::path> applicazioni;
    std::vector<std::string> indirizzi;
    std::vector<std::filesystem::path> mostrati;
    int uscite = 0;

  private:
    std::vector<std::string> script_;
    std::mutex mutex_;
    std::deque<std::function<void()>> coda_;
    std::vector<std::thread> fili_;
};

}  // namespace prova
