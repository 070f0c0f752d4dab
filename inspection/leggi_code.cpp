// The changes the client has queued in its local databases and not yet sent.

#include <nlohmann/json.hpp>
#include <set>

#include "app/costanti.h"
#include "inspection/controllo.h"
#include "platform/istantanea.h"
#include "platform/lettura.h"
#include "platform/percorsi.h"
#include "platform/sistema.h"
#include "support/file.h"

namespace inspection {
namespace fs = std::filesystem;
using stores::LibreriaSQLite;
using Libreria = std::shared_ptr<const LibreriaSQLite>;

namespace {

constexpr const char* contaTabelle = "SELECT count(*) FROM sqlite_master";
// A test key file is a few lines; anything far larger is not one.
constexpr std::size_t limiteFileChiavi = 1 << 20;

std::vector<fs::path> cartelleDatabase(const app::Ambiente& ambiente) {
    std::vector<fs::path> cartelle;
    for (const auto id : app::bundleClient)
        cartelle.push_back(ambiente.libreria() / "Containers" / std::string(id) / "Data" /
                           "Documents");
    return cartelle;
}

// A link counts by the file it names: its own size says nothing (a short link takes no block
// at all, a long one takes one whatever it names).
bool eDatabase(const fs::path& voce) {
    const std::string nome = voce.filename().string();
    if (!nome.starts_with("valmoreto_local") || !nome.ends_with(".sqlite")) return false;
    std::error_code errore;
    if (fs::is_symlink(voce, errore)) {
        const auto byte = fs::file_size(voce, errore);  // none for a fifo, a device, a folder
        return !errore && byte > 0;
    }
    return support::peso(voce) > 0;
}

// The key of the test key file for `nome`: the file is an object whose values are all texts.
std::optional<std::string> chiaveDiProva(const std::string& nome) {
    const auto file = piattaforma::variabile("TAVELO_DISINSTALLA_CHIAVI_PROVA");
    if (!file) return std::nullopt;
    // A regular file of test size only: a fifo or a device would never end.
    const auto testo = piattaforma::leggiFileRegolare(*file, limiteFileChiavi);
    if (!testo) return std::nullopt;
    const auto chiavi = nlohmann::json::parse(*testo, nullptr, false);
    if (!chiavi.is_object()) return std::nullopt;
    for (const auto& valore : chiavi)
        if (!valore.is_string()) return std::nullopt;
    const auto trovata = chiavi.find(nome);
    if (trovata == chiavi.end()) return std::nullopt;
    return trovata->get<std::string>();
}

// Upper case, in groups of four characters joined by "-". Only ASCII letters change case;
// groups never split a UTF-8 character.
std::string codiceRecupero(const std::string& chiave) {
    std::string codice;
    std::size_t caratteri = 0;
    for (const char c : chiave) {
        const bool inizioCarattere = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (inizioCarattere && caratteri > 0 && caratteri % 4 == 0) codice += '-';
        if (inizioCarattere) ++caratteri;
        codice += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return codice;
}

std::string istruzioneChiave(const std::string& chiave) {
    std::string senzaApici;
    for (const char c : chiave)
        if (c != '\'') senzaApici += c;
    return "PRAGMA key = '" + senzaApici + "'";
}

std::optional<LibreriaSQLite::Connessione> apriCifrata(const LibreriaSQLite& libreria,
                                                       const fs::path& file,
                                                       const std::string& chiave) {
    auto connessione = libreria.apri(file);
    if (!connessione || !connessione->esegui(istruzioneChiave(chiave)) ||
        !connessione->numero(contaTabelle))
        return std::nullopt;
    return connessione;
}

std::optional<LibreriaSQLite::Connessione> apriSemplice(const LibreriaSQLite& libreria,
                                                        const fs::path& file) {
    auto connessione = libreria.apri(file);
    if (!connessione || !connessione->numero(contaTabelle)) return std::nullopt;
    return connessione;
}

void contaModifiche(const LibreriaSQLite::Connessione& db, records::StatoCoda& stato) {
    std::set<std::string> tabelle;
    if (const auto righe = db.righe("SELECT name FROM sqlite_master WHERE type = 'table'"))
        for (const auto& riga : *righe) tabelle.insert(riga.front());
    const auto conta = [&](const char* query) { return db.numero(query).value_or(0); };
    if (tabelle.contains("local_operazioni"))
        stato.modificheCrm = conta("SELECT count(*) FROM local_operazioni");
    else if (tabelle.contains("local_contacts"))
        stato.modificheCrm =
            conta("SELECT count(*) FROM local_contacts WHERE sync_status <> 'synced'");
    if (tabelle.contains("local_posta_bozze"))
        stato.postaDaInviare =
            conta("SELECT count(*) FROM local_posta_bozze WHERE stato IN ('in_uscita', 'errore')");
    if (tabelle.contains("local_posta_operazioni"))
        stato.operazioniPosta = conta("SELECT count(*) FROM local_posta_operazioni");
    stato.letto = true;
}

}  // namespace

std::vector<records::StatoCoda> Controllo::leggiCode(const records::Avanzamento& avanzamento,
                                                     const std::vector<fs::path>& client) const {
    std::vector<fs::path> database;
    for (const auto& cartella : cartelleDatabase(ambiente_))
        for (auto& voce : support::contenuto(cartella))
            if (eDatabase(voce)) database.push_back(std::move(voce));

    const Libreria cifrata = cercaLibreriaSQLite(LibreriaSQLite::Cifrata::si, client);
    const Libreria semplice =
        LibreriaSQLite::carica(piattaforma::libreriaSQLiteDiSistema, LibreriaSQLite::Cifrata::no);

    std::vector<records::StatoCoda> code;
    const std::size_t n = database.size();
    for (std::size_t i = 0; i < n; ++i) {
        avanzamento(
            "Leggo il database locale " + std::to_string(i + 1) + " di " + std::to_string(n) + "…",
            0.7 + 0.25 * static_cast<double>(i) / static_cast<double>(n));
        code.push_back(leggiCoda(database[i], cifrata, semplice));
    }
    return code;
}

Libreria Controllo::cercaLibreriaSQLite(LibreriaSQLite::Cifrata cifrata,
                                        const std::vector<fs::path>& client) {
    for (const auto& bundle : client) {
        const fs::path percorso = bundle / stores::libreriaCifrataNellApp;
        if (auto libreria = LibreriaSQLite::carica(percorso.string(), cifrata);
            libreria && libreria->cifrata())
            return libreria;
    }
    return nullptr;
}

records::StatoCoda Controllo::leggiCoda(const fs::path& file, const Libreria& cifrata,
                                        const Libreria& semplice) const {
    const std::string nome = file.stem().string();
    std::optional<std::string> chiave;
    if (ambiente_.prova == app::Casa::prova)
        chiave = chiaveDiProva(nome);
    else if (leggiPortachiavi_ == LeggiPortachiavi::si)
        chiave = stores::Portachiavi::leggi("tavelo.mirror.sqlcipher.v1." + nome);

    records::StatoCoda stato{.file = file.string()};
    if (chiave) stato.codiceRecupero = codiceRecupero(*chiave);

    // SQLite reads only a private copy: whatever it writes while reading stays there. The
    // connections go before the copy does.
    const auto copia = piattaforma::Istantanea::di(file, ambiente_.casa);
    std::optional<LibreriaSQLite::Connessione> connessione;
    if (copia && chiave && cifrata) connessione = apriCifrata(*cifrata, copia->database(), *chiave);
    if (copia && !connessione && (semplice || cifrata))
        connessione = apriSemplice(semplice ? *semplice : *cifrata, copia->database());
    if (connessione) {
        contaModifiche(*connessione, stato);
        return stato;
    }
    if (leggiPortachiavi_ == LeggiPortachiavi::no)
        stato.spiegazione =
            "Database cifrato: la chiave non e' stata letta (controllo senza Portachiavi).";
    else if (!chiave)
        stato.spiegazione = "Non ho potuto leggere la chiave di questo database nel Portachiavi.";
    else if (cifrata)
        stato.spiegazione = "Non sono riuscito ad aprire questo database.";
    else
        stato.spiegazione =
            "Manca Tavelo.app: senza la sua libreria non posso aprire il database cifrato.";
    return stato;
}

}  // namespace inspection
