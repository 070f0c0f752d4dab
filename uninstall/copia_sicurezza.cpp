#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <set>

#include "platform/albero.h"
#include "platform/cartella.h"
#include "platform/descrittore.h"
#include "platform/identita.h"
#include "platform/posto.h"
#include "platform/scrittura.h"
#include "platform/voce.h"
#include "support/errori.h"
#include "support/formati.h"
#include "uninstall/disinstallazione.h"
#include "uninstall/passi.h"

namespace uninstall {
namespace fs = std::filesystem;
using piattaforma::Descrittore;
using piattaforma::Mancanza;

namespace {

// The copy's names: the item's own, or it followed by " 2", " 3", … when an earlier item of
// this copy took it.
std::string nomeLibero(const std::string& nome, std::set<std::string>& presi) {
    for (int numero = 1;; ++numero)
        if (presi.insert(conNumero(nome, numero)).second) return conNumero(nome, numero);
}

std::string messaggio(int errore) {
    return support::descrizioneErrore(errore);
}

// Why Documents could not be opened in `ambiente`, as the person reading the outcome needs it.
std::string motivoDocumenti(int errore, const base::Ambiente& ambiente) {
    if (ambiente.prova == base::Casa::prova && (errore == ELOOP || errore == EXDEV))
        return "Documents e' un link, e in prova la copia si fa solo dentro la casa di prova";
    return messaggio(errore);
}

// Where an item lies: its folder held open, and its own name in it.
struct Sorgente {
    Descrittore cartella;
    std::string nome;
    std::string percorso = {};  // the item's path, as the restore record names it
    std::optional<piattaforma::IdentitaVoce> vista = {};  // what the check saw there
};

// The folder holding the item, opened once as named (the item itself may be a link: it is
// copied as one); in test mode kept only when it lies in the test home, so that a link made
// inside the home is followed and one out of it never. An empty folder when it cannot be
// opened.
Sorgente apriSorgente(const base::Ambiente& ambiente, const fs::path& percorso) {
    Sorgente s{Descrittore{}, ultimoComponente(percorso.string())};
    if (s.nome.empty() || s.nome == "." || s.nome == "..") return s;
    auto posto = piattaforma::apriPosto(percorso, ambiente.casa,
                                        ambiente.prova == base::Casa::prova
                                            ? piattaforma::Collegamenti::dentroCasa
                                            : piattaforma::Collegamenti::seguiti);
    s.cartella = std::move(posto.cartella);
    return s;
}

// What the copy left out, by reason.
struct Mancanti {
    std::int64_t illeggibili = 0;
    std::int64_t senzaSpazio = 0;
    std::int64_t altroMontaggio = 0;
    std::int64_t fuoriCasa = 0;
    std::vector<std::string> cambiati;  ///< items no longer the entry the check saw
    std::int64_t totale() const {
        return illeggibili + senzaSpazio + altroMontaggio + fuoriCasa +
               static_cast<std::int64_t>(cambiati.size());
    }
    void conta(Mancanza motivo) {
        switch (motivo) {
            case Mancanza::illeggibile:
            case Mancanza::cambiato:  // never told here: its files are not read back
                ++illeggibili;
                return;
            case Mancanza::senzaSpazio:
                ++senzaSpazio;
                return;
            case Mancanza::altroMontaggio:
                ++altroMontaggio;
                return;
            case Mancanza::altraVoce:
                return;  // told by the caller, who knows the item
        }
    }
};

}  // namespace

void Disinstallazione::copiaDiSicurezza(const std::vector<records::Elemento>& elementi,
                                        const records::Avanzamento& avanzamento) {
    // Documents, as the run holds it: in test mode a real folder of the test home, reached
    // with no link.
    if (!documenti_) {
        esito_.nonTolti.push_back("Copia di sicurezza non creata: " +
                                  motivoDocumenti(documenti_.errore().numero, ambiente_));
        return;
    }
    const int documenti = documenti_->fd();

    // The items' folders, held from here on; the copy must not lie inside any of them.
    std::vector<Sorgente> sorgenti;
    for (const auto& e : elementi) {
        if (!e.percorso) continue;
        auto s = apriSorgente(ambiente_, *e.percorso);
        const auto vista =
            s.cartella ? piattaforma::identitaVoce(s.cartella.fd(), s.nome) : std::nullopt;
        if (vista && vista->tipo == piattaforma::TipoVoce::cartella &&
            piattaforma::dentroDi(documenti, {vista->dispositivo, vista->inode})) {
            esito_.nonTolti.push_back(
                "Copia di sicurezza non creata: la cartella Documents sta dentro i dati da "
                "copiare (" +
                *e.percorso + ")");
            return;
        }
        s.percorso = fs::path(*e.percorso).lexically_normal().string();
        if (const auto trovata = visto_.identita.find(*e.percorso);
            trovata != visto_.identita.end())
            s.vista = trovata->second;
        sorgenti.push_back(std::move(s));
    }

    // Built under a name that says it is incomplete; it takes its dated name once the copy has
    // run to its end. Files left out on the way (unreadable, on another volume) do not keep
    // that name: the log and the outcome say what is missing.
    const std::string nome =
        "Tavelo - copia prima della disinstallazione " + support::dataPerNomi();
    const std::string nomeIncompleta = nome + " (incompleta)";
    std::string inCorso;
    piattaforma::Risultato<void> creata = piattaforma::Errore{"mkdirat", EEXIST};
    for (int numero = 1; numero < 10000 && !creata && creata.errore().numero == EEXIST; ++numero) {
        inCorso = conNumero(nomeIncompleta, numero);
        creata = piattaforma::creaCartellaIn(documenti, inCorso, 0700);
    }
    const auto aperta = creata ? piattaforma::apriCartellaSotto(
                                     documenti, inCorso,
                                     {.lettura = true, .montaggi = piattaforma::Montaggi::stesso})
                               : piattaforma::Risultato<Descrittore>(creata.errore());
    if (!aperta) {
        esito_.nonTolti.push_back("Copia di sicurezza non creata: " +
                                  messaggio(aperta.errore().numero));
        return;
    }
    const Descrittore& cartella = *aperta;
    // The user's from the start, on the descriptor it was made and opened on; what is copied
    // into it keeps the owner its source had.
    if (const auto suo = perUtente()) std::ignore = piattaforma::daiA(cartella.fd(), *suo);
    const auto propria = piattaforma::identita(cartella.fd());

    std::int64_t totale = 0;
    for (const auto& e : elementi)
        if (__builtin_add_overflow(totale, e.byte, &totale))
            totale = std::numeric_limits<std::int64_t>::max();
    totale = std::max<std::int64_t>(totale, 1);
    std::int64_t copiati = 0;
    Mancanti mancanti;
    const piattaforma::OsservaCopia osserva{
        [&](std::int64_t byte) {
            copiati += byte;
            avanzamento("Copio i dati locali in Documenti… " + support::formattaByte(copiati) +
                            " di " + support::formattaByte(totale),
                        0.05 + (static_cast<double>(copiati) * 0.35) / static_cast<double>(totale));
        },
        [&](Mancanza motivo) { mancanti.conta(motivo); }, [&] { return fermata(); }};

    // Each item on its own, so that items could later be copied side by side.
    std::set<std::string> presi;
    bool interrotta = false;
    std::vector<records::VoceCopia> copiate;  // only the items copied whole
    for (const auto& s : sorgenti) {
        if (!s.cartella) {
            ++(ambiente_.prova == base::Casa::prova ? mancanti.fuoriCasa : mancanti.illeggibili);
            continue;
        }
        // Only the entry the check saw, reached as the move reaches it, and copied from that
        // very inode: a copy of anything else would be restored in its place.
        std::optional<piattaforma::Identita> attesa;
        if (s.vista) {
            const auto ora = piattaforma::identitaVoce(s.cartella.fd(), s.nome);
            if (!ora || !piattaforma::stessaVoce(*s.vista, *ora)) {
                mancanti.cambiati.push_back(s.percorso);
                continue;
            }
            attesa = piattaforma::Identita{s.vista->dispositivo, s.vista->inode};
        }
        bool altra = false;
        piattaforma::OsservaCopia questa = osserva;
        questa.mancante = [&](Mancanza motivo) {
            altra = altra || motivo == Mancanza::altraVoce;
            mancanti.conta(motivo);
        };
        const auto mancantiPrima = mancanti.totale();
        const std::string nuovo = nomeLibero(s.nome, presi);
        if (!piattaforma::copiaAlbero(s.cartella.fd(), s.nome, cartella.fd(), nuovo, questa,
                                      propria, attesa)) {
            interrotta = true;
            break;
        }
        if (altra) mancanti.cambiati.push_back(s.percorso);
        if (mancanti.totale() == mancantiPrima) copiate.push_back({s.percorso, nuovo});
    }

    // Finished: the dated name, never replacing an earlier copy. A stop, a kill or a full
    // Documents leave the incomplete name.
    std::string fatta = inCorso;
    if (!interrotta && mancanti.senzaSpazio == 0) {
        for (int numero = 1; numero < 10000; ++numero) {
            const auto esito =
                piattaforma::rinominaSenzaSostituire(documenti, inCorso, conNumero(nome, numero));
            if (!esito) fatta = conNumero(nome, numero);
            if (esito != std::errc::file_exists) break;
        }
    }
    const fs::path percorso = ambiente_.documenti() / fatta;
    esito_.copia = percorso.string();
    record_.copia =
        records::CopiaSicurezza{percorso.lexically_normal().string(), std::move(copiate)};
    registra("Copia di sicurezza: " + percorso.string() + " — " + support::formattaByte(copiati) +
             ", file non copiati: " + std::to_string(mancanti.totale()) +
             (interrotta ? " — interrotta" : ""));

    const std::string quanto =
        "copiati " + support::formattaByte(copiati) + " di " + support::formattaByte(totale);
    if (interrotta) esito_.nonTolti.push_back("Copia di sicurezza interrotta: " + quanto + ".");
    if (mancanti.senzaSpazio > 0)
        esito_.nonTolti.push_back(
            "La copia di sicurezza si e' fermata perche' in Documenti non c'era piu' spazio: " +
            quanto + "; mancano " + std::to_string(mancanti.senzaSpazio) + " file.");
    if (mancanti.illeggibili > 0)
        esito_.nonTolti.push_back("Nella copia di sicurezza mancano " +
                                  std::to_string(mancanti.illeggibili) +
                                  " file che non si potevano leggere.");
    if (mancanti.altroMontaggio > 0)
        esito_.nonTolti.push_back("Nella copia di sicurezza mancano " +
                                  std::to_string(mancanti.altroMontaggio) +
                                  " voci che stanno su un altro volume: non sono state copiate.");
    if (!mancanti.cambiati.empty()) {
        std::string quali;
        for (const auto& p : mancanti.cambiati) quali += (quali.empty() ? "" : ", ") + p;
        esito_.nonTolti.push_back("Nella copia di sicurezza mancano " +
                                  std::to_string(mancanti.cambiati.size()) +
                                  " elementi che non sono piu' quelli visti nel controllo: non "
                                  "sono stati copiati (" +
                                  quali + ").");
    }
    if (mancanti.fuoriCasa > 0)
        esito_.nonTolti.push_back("Nella copia di sicurezza mancano " +
                                  std::to_string(mancanti.fuoriCasa) +
                                  " elementi fuori dalla casa di prova: non sono stati copiati.");
}

}  // namespace uninstall
