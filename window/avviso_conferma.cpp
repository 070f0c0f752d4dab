// The confirmation of an uninstall tells this choice: how much of each kind goes and where,
// what cannot come back, and what would be lost.
#include <set>

#include "support/formati.h"
#include "window/avvisi.h"
#include "window/perdita.h"

namespace window {
namespace {
using records::Gruppo;

/// "1 profilo", "3 profili": the number with the noun in the form it asks for.
std::string conteggio(std::int64_t n, const std::string& singolare, const std::string& plurale) {
    // Only exactly 1 takes the singular, so 0 would read as a plural.
    return n == 1 ? "1 " + singolare : std::to_string(n) + " " + plurale;
}

/// "a", "a e b", "a, b e c".
std::string elenca(const std::vector<std::string>& parti) {
    std::string testo;
    for (std::size_t i = 0; i < parti.size(); ++i) {
        // The separator goes before each part but the first: with three parts, i = 1 adds ", " and
        // i = 2, the last, adds " e ".
        if (i > 0) testo += i + 1 == parti.size() ? " e " : ", ";
        testo += parti[i];
    }
    return testo;
}

/// Whether a test home's run leaves the item alone: the server, and Docker with it.
bool saltatoNellaProva(const records::Elemento& e) {
    // The ids are matched whole, so a server item whose id starts with "app:" is still counted in
    // a test home.
    return e.id == "server" || e.id == "docker";
}

/// Whether the uninstall moves the item to the Trash (from where it can be put back).
bool nelCestino(const records::Elemento& e) {
    // Without a path there is no file to move. Keychain items and profiles never qualify, and of
    // the server's items only its apps do.
    if (!e.percorso) return false;
    return e.gruppo == Gruppo::app || e.gruppo == Gruppo::dati || e.gruppo == Gruppo::resti ||
           (e.gruppo == Gruppo::server && e.id.starts_with("app:"));
}

}  // namespace

// One pass over the report gathers counts, bytes and flags; the sentences are then appended in a
// fixed order, each only when its count or flag asks for it. Ids that match nothing in the report
// are ignored here, so the caller has to refuse them beforehand.
Avviso avvisoConferma(const records::Rapporto& rapporto, const std::vector<std::string>& elementi,
                      Copia copia, base::Casa casa) {
    // Each chosen item once, however often the page named it.
    const std::set<std::string> scelti(elementi.begin(), elementi.end());
    // Indexed by the numeric value of `Gruppo`: a kind with a value of 6 or more would write past
    // the end, so the array must grow with the enum.
    std::int64_t quanti[6] = {};
    std::int64_t byte = 0;
    bool cestino = false;
    bool server = false;
    bool saltati = false;
    std::int64_t totale = 0;
    for (const auto& e : rapporto.elementi) {
        if (!scelti.contains(e.id)) continue;
        // Skipped before any counting, so that the totals cover only what the run removes: one app
        // plus the server in a test home gives "1 elemento".
        if (casa == base::Casa::prova && saltatoNellaProva(e)) {
            saltati = true;
            continue;
        }
        ++totale;
        ++quanti[static_cast<int>(e.gruppo)];
        // A size of zero or below adds nothing, so it can't lower the sum.
        if (e.byte > 0) byte += e.byte;
        cestino = cestino || nelCestino(e);
        server = server || e.id == "server";
    }
    const auto di = [&](Gruppo g) { return quanti[static_cast<int>(g)]; };

    std::vector<std::string> tipi;
    if (di(Gruppo::app) > 0) tipi.push_back(std::to_string(di(Gruppo::app)) + " app");
    if (di(Gruppo::dati) > 0)
        tipi.push_back(
            conteggio(di(Gruppo::dati), "cartella di dati locali", "cartelle di dati locali"));
    // The Keychain is one item in `totale` but is described by its entries: an app and a Keychain
    // item with 3 entries give "Verranno tolti 2 elementi: 1 app e le 3 voci del Portachiavi."
    // With no entries listed the number is left out.
    const auto voci = static_cast<std::int64_t>(rapporto.vociPortachiavi.size());
    if (di(Gruppo::portachiavi) > 0)
        tipi.push_back(voci == 1  ? "la voce del Portachiavi"
                       : voci > 1 ? "le " + std::to_string(voci) + " voci del Portachiavi"
                                  : "le voci del Portachiavi");
    if (di(Gruppo::profili) > 0)
        tipi.push_back(conteggio(di(Gruppo::profili), "profilo", "profili"));
    if (di(Gruppo::server) > 0)
        tipi.push_back(conteggio(di(Gruppo::server), "elemento del server", "elementi del server"));
    if (di(Gruppo::resti) > 0) tipi.push_back(conteggio(di(Gruppo::resti), "resto", "resti"));

    std::string testo = totale == 1 ? "Verrà tolto 1 elemento"
                                    : "Verranno tolti " + std::to_string(totale) + " elementi";
    if (byte > 0) testo += ", " + support::formattaByte(byte) + " in tutto";
    // No kinds are listed when everything chosen was skipped; the sentence then ends right after
    // "0 elementi".
    testo += tipi.empty() ? "." : ": " + elenca(tipi) + ".";
    if (cestino) testo += " App e dati vanno nel Cestino.";
    if (copia == Copia::con && di(Gruppo::dati) > 0)
        testo += " Prima viene fatta una copia dei dati locali in Documenti.";

    // What cannot come back, only when the choice has some of it.
    std::vector<std::string> perduti;
    if (di(Gruppo::portachiavi) > 0)
        perduti.push_back(voci == 1 ? "la voce del Portachiavi" : "le voci del Portachiavi");
    if (di(Gruppo::profili) > 0)
        perduti.push_back(di(Gruppo::profili) == 1 ? "il profilo" : "i profili");
    if (!perduti.empty()) {
        // The verb is singular only for one phrase naming one thing. One entry and one profile
        // make two phrases, hence "si cancellano"; a Keychain item with no entries listed is
        // plural as well.
        const bool una = perduti.size() == 1 &&
                         (di(Gruppo::portachiavi) > 0 ? voci == 1 : di(Gruppo::profili) == 1);
        std::string chi = elenca(perduti);
        // ASCII arithmetic is enough because every phrase starts with a plain "l" or "i";
        // `perduti` is not empty here, so neither is `chi`.
        chi[0] = static_cast<char>(chi[0] - 'a' + 'A');
        testo += " " + chi +
                 (una ? " si cancella subito: non si potrà rimettere."
                      : " si cancellano subito: non si potranno rimettere.");
    }
    if (saltati) testo += " Nella prova il server non viene tolto: resta com'è.";
    // Never together with the sentence above: in a test home the server item is skipped before it
    // can set this flag.
    if (server)
        testo +=
            " Il server viene tolto dopo aver copiato il suo database in Documenti, e non "
            "si potrà rimettere.";
    if (cestino)
        testo +=
            " Quello che va nel Cestino si può rimettere al suo posto con \"Rimetti tutto "
            "com'era…\" alla fine.";

    const auto perdita = perditaDi(rapporto, {scelti.begin(), scelti.end()});
    if (perdita.modifiche > 0)
        testo += "\n\n" + (perdita.modifiche == 1
                               ? std::string("1 modifica mai arrivata al server andrà persa.")
                               : std::to_string(perdita.modifiche) +
                                     " modifiche mai arrivate al server andranno perse.");
    // Opens a new paragraph only when the sentence on lost changes has not already done so.
    if (perdita.illeggibili > 0)
        testo += std::string(perdita.modifiche > 0 ? " " : "\n\n") +
                 (perdita.illeggibili == 1
                      ? "Una coda di modifiche non si è potuta leggere: quello che contiene, se "
                        "non è ancora arrivato al server, andrà perso."
                      : std::to_string(perdita.illeggibili) +
                            " code di modifiche non si sono potute leggere: quello che "
                            "contengono, se non è ancora arrivato al server, andrà perso.");
    // The order of the buttons matters: `confermaConEsclusiva` goes ahead only on answer 0, the
    // index of "Disinstalla".
    return {Avviso::Stile::critico,
            "Disinstallare Tavelo da questo Mac?",
            std::move(testo),
            {"Disinstalla", "Annulla"},
            Avviso::Primo::distruttivo};
}

}  // namespace window
