/*
 * Records what files and folders hold before an uninstall and compares it with the disk
 * afterwards. A test fills a home, lets sceltiDaRapporto note the chosen items, runs the program,
 * then hands that list to verificaOriginali for the home and its Trash and to copieDiverse for the
 * backup copy. Both checks read the disk anew through improntaAlbero and return what does not
 * match, so the list is the only state carried from before to after.
 */
#include "tests/fault/originali.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/comune/cartella.h"
#include "tests/comune/processo.h"

namespace prova {
namespace fs = std::filesystem;

namespace {

// The status must come from symlink_status: with one that follows links, a link to a folder would
// read as "D" and its target would go unchecked.
std::string voceDi(const fs::path& percorso, const fs::file_status& stato) {
    std::error_code errore;
    if (fs::is_symlink(stato)) return "L:" + fs::read_symlink(percorso, errore).string();
    if (fs::is_directory(stato)) return "D";
    const std::string byte = leggiFile(percorso);
    // std::hash gives equal values for equal bytes only within one run of the program, so these
    // entries may be compared in memory but not stored for a later run.
    return "F:" + std::to_string(std::hash<std::string>{}(byte)) + ":" +
           std::to_string(byte.size());
}

bool presente(const fs::path& percorso) {
    std::error_code errore;
    // The link itself is looked at, so a link whose target is gone still counts as present.
    return fs::exists(fs::symlink_status(percorso, errore));
}

// The entries of the Trash that may hold an item of this name.
std::vector<fs::path> candidati(const fs::path& cestino, const std::string& nome) {
    std::vector<fs::path> trovati;
    std::error_code errore;
    for (const auto& voce : fs::directory_iterator(cestino, errore)) {
        const std::string n = voce.path().filename().string();
        // Seven is the blank plus six characters. For "Data" the name must have 11 bytes: "Data
        // a1b2c3" fits, while "Data 2 a1b2c3" has 13 and is left to an item called "Data 2".
        if (n.size() == nome.size() + 7 && n.starts_with(nome + " "))
            trovati.push_back(voce.path());
    }
    return trovati;
}

}  // namespace

Impronta improntaAlbero(const fs::path& voce) {
    Impronta mappa;
    std::error_code errore;
    const auto stato = fs::symlink_status(voce, errore);
    if (errore || !fs::exists(stato)) return mappa;
    // A file or a link has this entry alone. An empty folder still gives one entry, "D", which
    // tells it apart from an item that is not there.
    mappa[""] = voceDi(voce, stato);
    if (!fs::is_directory(stato)) return mappa;
    // The iterator does not enter links to folders, so a link cannot lead the walk out of the
    // item. Keys lose the item's own path, which lets a tree in the Trash equal the one recorded
    // in the home.
    for (auto i = fs::recursive_directory_iterator(voce, errore);
         !errore && i != fs::recursive_directory_iterator(); i.increment(errore))
        mappa[i->path().lexically_relative(voce).string()] = voceDi(i->path(), i->symlink_status());
    return mappa;
}

std::vector<Scelto> sceltiDaRapporto(const fs::path& casa) {
    const auto risultato =
        esegui(ESEGUIBILE, {"--controlla"}, {{"TAVELO_DISINSTALLA_CASA", casa.string()}});
    // With exceptions turned off, output that is not JSON gives a discarded value, and the caller
    // gets an empty list.
    const auto rapporto = nlohmann::json::parse(risultato.uscita, nullptr, false);
    std::vector<Scelto> scelti;
    if (rapporto.is_discarded()) return scelti;
    for (const auto& e : rapporto["elementi"]) {
        if (!e.value("selezionato", false) || !e.contains("percorso")) continue;
        const fs::path percorso = e["percorso"].get<std::string>();
        // The contents are read at this moment, so the call has to come before the uninstall and
        // before any rights are taken away.
        scelti.push_back({percorso.lexically_relative(casa), improntaAlbero(percorso)});
    }
    return scelti;
}

void casaDemo(const fs::path& casa) {
    const auto risultato =
        esegui("/bin/bash", {std::string(SORGENTI) + "/demo/crea-casa-prova.sh", casa.string()});
    // A failed ASSERT leaves only this function; the calling test goes on unless it checks for the
    // failure itself.
    ASSERT_EQ(risultato.codice, 0) << risultato.errori;
}

void riempiCartella(const fs::path& cartella, int file) {
    std::string byte;
    for (int i = 0; i < file; ++i) {
        // For i = 250 the length is 1024 + 9250 % 3072 = 1058 and the letter is 'q'; with the
        // digits "250" added, 1061 bytes go to 2/f250. The digits at the end keep any two files
        // from being equal.
        byte.assign(1024 + static_cast<std::size_t>(i * 37 % 3072),
                    static_cast<char>('a' + i % 26));
        byte += std::to_string(i);
        scriviFile(cartella / std::to_string(i / 100) / ("f" + std::to_string(i)), byte);
    }
}

std::vector<std::string> verificaOriginali(const fs::path& casa,
                                           const std::vector<Scelto>& scelti) {
    std::vector<std::string> guasti;
    const fs::path cestino = casa / ".Trash";
    std::set<fs::path> usati;
    for (const auto& s : scelti) {
        const fs::path posto = casa / s.relativo;
        // Something at the old place settles the item: it must be whole there, and the Trash is
        // not searched for it.
        if (presente(posto)) {
            if (improntaAlbero(posto) != s.contenuto)
                guasti.push_back("incompleto al suo posto: " + s.relativo.string());
            continue;
        }
        bool trovato = false;
        for (const auto& c : candidati(cestino, s.relativo.filename().string())) {
            // Each Trash entry can answer for one item only. Two lost items with the same name and
            // contents therefore need two entries.
            if (usati.contains(c) || improntaAlbero(c) != s.contenuto) continue;
            usati.insert(c);
            trovato = true;
            break;
        }
        if (!trovato)
            guasti.push_back("né al suo posto né intero nel Cestino: " + s.relativo.string());
    }
    std::error_code errore;
    // Entries matched above are known by path, which works because candidati lists the same
    // folder. A partial item left in the Trash matches nothing and is reported here.
    for (const auto& voce : fs::directory_iterator(cestino, errore))
        if (!usati.contains(voce.path()))
            guasti.push_back("nel Cestino, ma di nessun elemento: " +
                             voce.path().filename().string());
    return guasti;
}

std::vector<std::string> copieDiverse(const fs::path& casa, const fs::path& copia,
                                      const std::vector<Scelto>& scelti) {
    // Every file of every item as it is now, by its path relative to the item's parent, the
    // way the copy lays it out; a name met twice keeps every form it has.
    std::map<std::string, std::set<std::string>> originali;
    std::error_code errore;
    for (const auto& s : scelti) {
        std::vector<fs::path> luoghi = {casa / s.relativo};
        // Every candidate is taken in, matched or not, since an item may have moved since the copy
        // was made.
        for (const auto& c : candidati(casa / ".Trash", s.relativo.filename().string()))
            luoghi.push_back(c);
        for (const auto& luogo : luoghi)
            for (const auto& [relativo, voce] : improntaAlbero(luogo)) {
                if (!voce.starts_with("F:")) continue;
                // The key uses the item's own name even for a Trash entry, so "Data a1b2c3/x" is
                // filed as "Data/x", as in the copy.
                const fs::path chiave =
                    relativo.empty() ? s.relativo.filename() : s.relativo.filename() / relativo;
                originali[chiave.string()].insert(voce);
            }
    }
    std::vector<std::string> diverse;
    // The walk goes over the copy, so a file that is missing from it is not reported.
    for (auto i = fs::recursive_directory_iterator(copia, errore);
         !errore && i != fs::recursive_directory_iterator(); i.increment(errore)) {
        if (!i->is_regular_file()) continue;
        std::string relativo = i->path().lexically_relative(copia).string();
        // A second item of the same name lands under "NAME 2": read it as NAME.
        const auto primo = relativo.find('/');
        std::string testa = relativo.substr(0, primo);
        for (int n = 2; n < 10; ++n) {
            const std::string suffisso = " " + std::to_string(n);
            // "Data 2/x" becomes "Data/x" only if no original has the path "Data 2/x"; an item
            // really called "Data 2" keeps its name.
            if (testa.ends_with(suffisso) && !originali.contains(relativo)) {
                testa.resize(testa.size() - suffisso.size());
                relativo = testa + (primo == std::string::npos ? "" : relativo.substr(primo));
                break;
            }
        }
        const auto trovato = originali.find(relativo);
        if (trovato == originali.end() ||
            !trovato->second.contains(voceDi(i->path(), i->symlink_status())))
            diverse.push_back(relativo);
    }
    return diverse;
}

}  // namespace prova
