#include "window/finestra.h"

#include "inspection/controllo.h"
#include "window/regole_pagina.h"

namespace window {
namespace {

/// The member `nome` of `corpo` when it is a string.
std::optional<std::string> testo(const nlohmann::json& corpo, const char* nome) {
    const auto membro = corpo.find(nome);
    if (membro == corpo.end() || !membro->is_string()) return std::nullopt;
    return membro->get<std::string>();
}

}  // namespace

Finestra::Finestra(Vista& vista, base::Ambiente ambiente,
                   std::optional<std::filesystem::path> pagina, support::Strumenti strumenti)
    : vista_(vista),
      ambiente_(std::move(ambiente)),
      pagina_{std::move(pagina), copionePonte(ambiente_.prova), politicaContenuti},
      strumenti_(std::move(strumenti)) {}

void Finestra::dallaPagina(const Mittente& mittente, std::string_view testo) {
    if (pagina_.file && daAscoltare(mittente, *pagina_.file)) riceviTesto(testo);
}

Decisione Finestra::naviga(const Navigazione& navigazione) {
    const auto destino = destinoDi(navigazione, pagina_.file.value_or(std::filesystem::path()));
    if (destino == Destino::apriFuori) vista_.apriIndirizzo(navigazione.indirizzo);
    return destino == Destino::carica ? Decisione::carica : Decisione::rifiuta;
}

void Finestra::riceviTesto(std::string_view testo) {
    const auto corpo = nlohmann::json::parse(testo, nullptr, false);
    if (!corpo.is_discarded()) ricevi(corpo);
}

void Finestra::ricevi(const nlohmann::json& corpo) {
    if (!corpo.is_object()) return;
    const auto azione = testo(corpo, "azione");
    if (!azione) return;
    if (*azione == "controlla") {
        avviaControllo();
    } else if (*azione == "disinstalla") {
        const auto scelte = corpo.find("scelte");
        if (scelte != corpo.end() && scelte->is_object()) confermaEDisinstalla(*scelte);
    } else if (*azione == "ripristina") {
        confermaERipristina();
    } else if (*azione == "apriTavelo") {
        if (controllo_ && !controllo_->appClient.empty())
            vista_.apriApplicazione(controllo_->appClient.front());
    } else if (*azione == "copia") {
        if (const auto da = testo(corpo, "testo")) vista_.copiaTesto(*da);
    } else if (*azione == "apriProfili") {
        vista_.apriIndirizzo("x-apple.systempreferences:com.apple.Profiles-Settings.extension");
    } else if (*azione == "mostra") {
        if (const auto percorso = testo(corpo, "percorso")) {
            std::error_code errore;
            auto assoluto = std::filesystem::absolute(*percorso, errore);
            vista_.mostraNelFileViewer(errore ? std::filesystem::path(*percorso) : assoluto);
        }
    } else if (*azione == "chiudi") {
        // Also when it arrives while the confirmation is open: then nothing may start.
        uscitaChiesta_ = true;
        vista_.esci();
    }
}

bool Finestra::puoChiudere() {
    if (lavoro_ == Lavoro::nessuno) return true;
    // The confirmation is modal: it is answered first, and nothing runs yet.
    if (lavoro_ == Lavoro::conferma) return false;
    if (lavoro_ == Lavoro::ripristino) {
        vista_.chiedi({Avviso::Stile::normale,
                       "Il ripristino è in corso",
                       "Aspetta che finisca: ogni elemento è intero nel Cestino o al suo posto, "
                       "ma interromperlo ne lascerebbe una parte nel Cestino.",
                       {},
                       Avviso::Primo::normale});
        return false;
    }
    vista_.chiedi({Avviso::Stile::normale,
                   "La disinstallazione è in corso",
                   "Aspetta che finisca: interromperla a metà lascerebbe Tavelo installata solo "
                   "in parte.",
                   {},
                   Avviso::Primo::normale});
    return false;
}

}  // namespace window
