/*
 * Asks the running Tavelo apps to quit, waits for them up to a limit, and logs a line for each one
 * still open; none is forced to close here.
 */
#include <algorithm>
#include <thread>

#include "base/costanti.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/passi.h"

namespace uninstall {
namespace {

// An app with no bundle id never matches, so it is neither asked to quit nor reported.
bool diTavelo(const piattaforma::AppInEsecuzione& app) {
    return app.bundleId() && base::eAppDiTavelo(*app.bundleId());
}

bool tutteTerminate(const std::vector<piattaforma::AppInEsecuzione>& app) {
    return std::all_of(app.begin(), app.end(), [](const auto& a) { return a.terminata(); });
}

}  // namespace

std::vector<std::string> chiudiApp(const std::vector<piattaforma::AppInEsecuzione>& aperte,
                                   Attesa attesa) {
    std::vector<piattaforma::AppInEsecuzione> app;
    std::copy_if(aperte.begin(), aperte.end(), std::back_inserter(app), diTavelo);
    // All are asked before any waiting starts, so they close side by side within one shared limit.
    for (const auto& a : app) a.chiediUscita();

    const auto limite = std::chrono::steady_clock::now() + attesa.limite;
    // With no matching app this ends at once, since all_of is true on an empty list; otherwise the
    // last pause may run past the limit.
    while (!tutteTerminate(app) && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(attesa.pausa);

    std::vector<std::string> righe;
    // Asked afresh, so an app that quit during the last pause is not reported.
    for (const auto& a : app)
        if (!a.terminata()) righe.push_back(a.nome().value_or("Tavelo") + " non si e' chiusa");
    return righe;
}

void Disinstallazione::chiudiTavelo() {
    // An administrator's run closes that user's apps even in a test root.
    if (ambiente_.prova == base::Casa::prova && !ambiente_.perConto) return;
    for (auto& riga : chiudiApp(piattaforma::appInEsecuzione(ambiente_.proprietario)))
        registra(std::move(riga));
}

}  // namespace uninstall
