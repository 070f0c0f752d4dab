/*
 * Sets up a fake home with scripted tools, runs the uninstall driver on it in an isolated process
 * and brings back what it did. A test writes the scripts with procedura and dockerFinto before it
 * calls esegui. The child turns outcome, log and progress into JSON, since its objects end with
 * it, and corsaDaJson rebuilds them for the caller. Docker calls come back another way, through a
 * file in the temporary folder that chiamateDocker reads.
 */
#include "tests/server/banco.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/comune/isolato.h"
#include "tests/comune/righe.h"
#include "uninstall/disinstallazione.h"

namespace prova {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Must equal the driver's progress text exactly: otherwise $VISTO never appears and dallaPagina()
// stays empty.
constexpr std::string_view faseProcedura = "Disinstallo Tavelo Server…";

// A missing fraction travels as null, so it stays distinct from 0. Bytes that are not UTF-8 are
// replaced, because the default handler would throw.
std::string corsaInJson(const uninstall::Disinstallazione& corsa, const records::Esito& esito,
                        const std::vector<Chiamata>& chiamate) {
    json avanzamento = json::array();
    for (const auto& c : chiamate)
        avanzamento.push_back({c.fase, c.frazione ? json(*c.frazione) : json(nullptr)});
    return json{{"esito", esito}, {"registro", corsa.registro()}, {"avanzamento", avanzamento}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

Corsa corsaDaJson(const std::string& testo) {
    Corsa corsa;
    const json j = json::parse(testo, nullptr, false);
    if (j.is_discarded()) {
        ADD_FAILURE() << "the run ended badly: " << testo;
        return corsa;
    }
    corsa.esito.tolti = j["esito"]["tolti"].get<std::vector<std::string>>();
    corsa.esito.nonTolti = j["esito"]["nonTolti"].get<std::vector<std::string>>();
    corsa.esito.daFareAMano = j["esito"]["daFareAMano"].get<std::vector<std::string>>();
    corsa.registro = j["registro"].get<std::vector<std::string>>();
    for (const auto& c : j["avanzamento"])
        corsa.avanzamento.push_back(
            {c[0].get<std::string>(),
             c[1].is_null() ? std::nullopt : std::optional<double>(c[1].get<double>())});
    return corsa;
}

}  // namespace

std::vector<std::string> Corsa::righe(std::string_view inizio) const {
    std::vector<std::string> scelte;
    for (const auto& riga : registro)
        if (riga.starts_with(inizio)) scelte.push_back(riga);
    return scelte;
}

// The flag is set after the push, so the announcing call is left out: from start, procedure, a, b,
// profiles it returns a, b. Without the announcement the result is empty.
std::vector<Chiamata> Corsa::dallaPagina() const {
    std::vector<Chiamata> scelte;
    bool dopo = false;
    for (const auto& c : avanzamento) {
        if (c.fase == "Tolgo i profili Contatti e Calendario…") break;
        if (dopo) scelte.push_back(c);
        if (c.fase == faseProcedura) dopo = true;
    }
    return scelte;
}

BancoServer::BancoServer() {
    fs::create_directories(tmp / "casa");
    fs::create_directories(tmp / "bin");
    ambiente.casa = tmp / "casa";
    ambiente.prova = base::Casa::reale;
    const std::string nessuno = (tmp / "nessuno").string();
    strumenti.mdfind = strumenti.profiles = strumenti.defaults = nessuno;
    strumenti.dockerDesktop = nessuno;
    // Nothing here creates the path nessuno, so the driver meets a missing client before the
    // scripted one.
    strumenti.docker = {nessuno, (tmp / "bin" / "docker").string()};
    strumenti.scriptServer = tmp / "procedura.sh";
}

void BancoServer::procedura(std::string_view corpo) const {
    scriviFile(tmp / "procedura.sh", corpo);
}

void BancoServer::dockerFinto(std::string_view corpo) const {
    const std::string registro = (tmp / "docker.txt").string();
    // The shell loop walks the arguments without consuming them, so corpo still finds them all.
    scriviScript(tmp / "bin" / "docker", "for a do printf '%s\\n' \"$a\" >> '" + registro +
                                             "'; done\n"
                                             "printf -- '--\\n' >> '" +
                                             registro + "'\n" + std::string(corpo) + "\n");
}

std::vector<std::vector<std::string>> BancoServer::chiamateDocker() const {
    // Begins with one open list; each -- closes it and opens another, so the last one is
    // unfinished and is dropped. The lines ps, -a, -- give {ps, -a} and {}, then just {ps, -a}.
    std::vector<std::vector<std::string>> chiamate(1);
    for (const auto& riga : righe(leggiFile(tmp / "docker.txt"), Coda::seNonVuota)) {
        if (riga == "--")
            chiamate.emplace_back();
        else
            chiamate.back().push_back(riga);
    }
    chiamate.pop_back();
    return chiamate;
}

std::optional<Corsa> BancoServer::esegui(
    std::vector<std::string> elementi,
    const std::map<std::string, std::optional<std::string>>& variabili) const {
    const fs::path visto = tmp / "visto";
    const auto testo = inIsolamento([&]() -> std::string {
        // The groups change before the user: once the user is 65534 the process no longer has the
        // right to change them.
        if (comeNessuno && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            return "";
        setenv("VISTO", visto.c_str(), 1);
        for (const auto& [nome, valore] : variabili) {
            if (valore)
                setenv(nome.c_str(), valore->c_str(), 1);
            else
                unsetenv(nome.c_str());
        }
        uninstall::Disinstallazione corsa(ambiente, rapporto, {},
                                          {std::move(elementi), false, false}, strumenti);
        std::vector<Chiamata> chiamate;
        bool annunciata = false;
        const auto esito = corsa.esegui([&](const std::string& fase, std::optional<double> f) {
            // Tested before the flag is set, so the file appears at the first call after the
            // announcement, not at the announcement itself.
            if (annunciata && !fs::exists(visto)) std::ofstream{visto};
            if (fase == faseProcedura) annunciata = true;
            chiamate.push_back({fase, f});
        });
        return corsaInJson(corsa, esito, chiamate);
    });
    // An empty text means the change of user failed; the caller gets none, as when the namespaces
    // are refused.
    if (!testo || testo->empty()) return std::nullopt;
    return corsaDaJson(*testo);
}

}  // namespace prova
