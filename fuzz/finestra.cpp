// Page messages through the window's real dispatcher, on an empty test home: a few messages
// per input (one a line), the background work and the main-thread tasks run in between. An
// open alert delivers the next line, as a real alert's nested loop does, then is dismissed.
// Never a crash, every script sent to the page is "mostra(" + JSON + ")", and a message that
// arrives while an alert is open starts no background work.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>

#include "base/ambiente.h"
#include "fuzz/comune.h"
#include "window/finestra.h"

namespace {

class Vista : public window::Vista {
  public:
    void eseguiNellaPagina(const std::string& script) override {
        fuzz::verifica(script.starts_with("mostra(") && script.ends_with(")"),
                       "uno script che non è mostra(...)");
        const auto messaggio =
            nlohmann::json::parse(script.substr(7, script.size() - 8), nullptr, false);
        fuzz::verifica(
            messaggio.is_object() && messaggio.contains("stato") && messaggio.contains("prova"),
            "un messaggio alla pagina senza stato o prova");
    }
    void sulPrincipale(std::function<void()> compito) override {
        principale.push_back(std::move(compito));
    }
    // The run happens when the input's messages have been given; the dialog is dismissed.
    void inSottofondo(std::function<void()> compito) override {
        sottofondo.push_back(std::move(compito));
    }
    int chiedi(const window::Avviso&) override {
        if (finestra && prossimo && !prossimo->empty()) {
            const auto fine = prossimo->find('\n');
            const auto messaggio = prossimo->substr(0, fine);
            *prossimo =
                fine == std::string_view::npos ? std::string_view() : prossimo->substr(fine + 1);
            const auto prima = sottofondo.size();
            finestra->riceviTesto(messaggio);
            fuzz::verifica(sottofondo.size() == prima && finestra->lavoro(),
                           "un messaggio con l'avviso aperto ha avviato un lavoro");
        }
        return -1;
    }
    void copiaTesto(const std::string&) override {}
    void apriApplicazione(const std::filesystem::path&) override {}
    void apriIndirizzo(const std::string&) override {}
    void mostraNelFileViewer(const std::filesystem::path&) override {}
    void esci() override {}

    void finisci() {
        while (!sottofondo.empty() || !principale.empty()) {
            while (!sottofondo.empty()) {
                auto compito = std::move(sottofondo.front());
                sottofondo.pop_front();
                compito();
            }
            while (!principale.empty()) {
                auto compito = std::move(principale.front());
                principale.pop_front();
                compito();
            }
        }
    }

    std::deque<std::function<void()>> principale;
    std::deque<std::function<void()>> sottofondo;
    window::Finestra* finestra = nullptr;
    std::string_view* prossimo = nullptr;  // the input's lines not yet given
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t quanti) {
    static const std::filesystem::path casa = [] {
        auto percorso = fuzz::cartellaDiLavoro() / "casa";
        std::error_code errore;
        std::filesystem::create_directories(percorso, errore);
        return percorso;
    }();
    Vista vista;
    window::Finestra finestra(vista, base::Ambiente::daVariabile(casa.c_str(), casa, {}));
    std::string_view resto(reinterpret_cast<const char*>(dati), quanti);
    vista.finestra = &finestra;
    vista.prossimo = &resto;
    for (int messaggi = 0; messaggi < 4 && !resto.empty(); ++messaggi) {
        const auto fine = resto.find('\n');
        const auto messaggio = resto.substr(0, fine);
        resto = fine == std::string_view::npos ? std::string_view() : resto.substr(fine + 1);
        finestra.riceviTesto(messaggio);
        vista.finisci();
    }
    return 0;
}
