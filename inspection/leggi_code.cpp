// The changes the client has queued in its local databases and not yet sent.

#include <nlohmann/json.hpp>
#include <set>

#include "base/costanti.h"
#include "inspection/controllo.h"
#include "platform/descrittore.h"
#include "platform/lettura.h"
#include "platform/percorsi.h"
#include "platform/posto.h"
#include "platform/sistema.h"
#include "stores/forma_database.h"
#include "support/file.h"

namespace inspection {
namespace fs = std::filesystem;
using stores::LibreriaSQLite;
using Libreria = std::shared_ptr<const LibreriaSQLite>;
using Guasto = stores::StratoSolaLettura::Guasto;

namespace {

constexpr const char* contaTabelle = "SELECT count(*) FROM sqlite_master";
// A test key file is a few lines; anything far larger is not one.
constexpr std::size_t limiteFileChiavi = 1 << 20;

std::vector<fs::path> cartelleDatabase(const base::Ambiente& ambiente) {
    std::vector<fs::path> cartelle;
    for (const auto id : base::bundleClient)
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

// A connection that read the database's table count, or why it could not.
struct Tentativo {
    std::optional<LibreriaSQLite::Connessione> connessione;
    Guasto guasto = Guasto::nessuno;
};

Tentativo tenta(std::optional<LibreriaSQLite::Connessione> connessione,
                const std::optional<std::string>& chiave) {
    Tentativo tentativo;
    if (!connessione) return tentativo;
    // One read transaction for every count: a writer cannot slip in between two of them.
    if ((!chiave || connessione->esegui(istruzioneChiave(*chiave))) &&
        connessione->esegui("BEGIN") && connessione->numero(contaTabelle)) {
        tentativo.connessione = std::move(connessione);
        return tentativo;
    }
    tentativo.guasto = connessione->guasto();
    return tentativo;
}

// The encrypted attempt, then the plain one. A lock held past the wait is the reason whatever
// the key: the plain attempt would only wait for it again.
Tentativo apriCoda(const fs::path& file, const std::optional<std::string>& chiave,
                   const Libreria& cifrata, const Libreria& semplice) {
    Tentativo tentativo;
    if (chiave && cifrata) tentativo = tenta(cifrata->apri(file), chiave);
    if (tentativo.connessione || tentativo.guasto == Guasto::bloccato || !(semplice || cifrata))
        return tentativo;
    const Guasto primo = tentativo.guasto;
    tentativo = tenta((semplice ? *semplice : *cifrata).apri(file), std::nullopt);
    if (primo != Guasto::nessuno) tentativo.guasto = primo;
    return tentativo;
}

// False when a count failed: a count that compiles always gives a number, so a missing one
// means the query did not run to its end (a damaged page, a file cut short meanwhile, a lock),
// and no number of changes is known. A table without the columns asked for counts as 0.
bool contaModifiche(const LibreriaSQLite::Connessione& db, records::StatoCoda& stato) {
    const auto righe = db.righe("SELECT name FROM sqlite_master WHERE type = 'table'");
    if (!righe) return false;
    std::set<std::string> tabelle;
    for (const auto& riga : *righe) tabelle.insert(riga.front());
    bool contate = true;
    const auto conta = [&](const char* query) {
        const auto numero = db.numero(query);
        if (!numero && db.compila(query)) contate = false;
        return numero.value_or(0);
    };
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
    stato.letto = contate;
    return contate;
}

std::string spiegazione(Guasto guasto, stores::FormaDatabase forma, LeggiPortachiavi portachiavi,
                        bool chiave, bool cifrata) {
    // First what the program saw go wrong, then what the file is; only a file that may be
    // encrypted is explained by its key.
    if (guasto == Guasto::bloccato)
        return "Un altro programma tiene bloccato questo database: chiudi Tavelo e ripeti il "
               "controllo.";
    if (guasto == Guasto::spazio)
        return "Il giornale di questo database e' troppo grande per leggerlo senza scrivere sul "
               "disco.";
    if (forma == stores::FormaDatabase::nonDatabase) return "Questo file non e' un database.";
    if (forma == stores::FormaDatabase::semplice || forma == stores::FormaDatabase::illeggibile)
        return "Non sono riuscito ad aprire questo database.";
    if (portachiavi == LeggiPortachiavi::no)
        return "Database cifrato: la chiave non e' stata letta (controllo senza Portachiavi).";
    if (!chiave) return "Non ho potuto leggere la chiave di questo database nel Portachiavi.";
    if (cifrata) return "Non sono riuscito ad aprire questo database.";
    return "Manca Tavelo.app: senza la sua libreria non posso aprire il database cifrato.";
}

// The folder of the database held once where it really lies, links resolved on the way: what
// SQLite opens afterwards is named through that folder, so a link put in its place meanwhile
// is never followed. None when a test home's database lies outside it, as for every item of a
// test home: a link the user made inside it counts, never one out of it. The user's own home
// follows its links.
std::optional<piattaforma::Posto> posto(const fs::path& file, const base::Ambiente& ambiente) {
    std::error_code errore;
    const fs::path reale = fs::canonical(file, errore);
    if (ambiente.prova != base::Casa::prova)
        return piattaforma::apriPosto(errore ? file : reale, ambiente.casa,
                                      piattaforma::Collegamenti::seguiti);
    if (errore) return piattaforma::Posto{.impedimento = piattaforma::Impedimento::fallito};
    const fs::path casa = fs::canonical(ambiente.casa, errore);
    if (errore) return std::nullopt;
    auto posto = piattaforma::apriPosto(reale, casa, piattaforma::Collegamenti::dentroCasa);
    if (posto.impedimento == piattaforma::Impedimento::fuoriCasa) return std::nullopt;
    return posto;
}

}  // namespace

std::vector<records::StatoCoda> Controllo::leggiCode(const records::Avanzamento& avanzamento,
                                                     const std::vector<fs::path>& client) const {
    std::vector<fs::path> database;
    for (const auto& cartella : cartelleDatabase(ambiente_))
        for (auto& voce : support::contenuto(cartella))
            if (eDatabase(voce)) database.push_back(std::move(voce));

    // The libraries are loaded for the first database: a home without one loads none.
    std::vector<records::StatoCoda> code;
    Libreria cifrata, semplice;
    const std::size_t n = database.size();
    for (std::size_t i = 0; i < n; ++i) {
        avanzamento(
            "Leggo il database locale " + std::to_string(i + 1) + " di " + std::to_string(n) + "…",
            0.7 + 0.25 * static_cast<double>(i) / static_cast<double>(n));
        if (i == 0) {
            cifrata = cercaLibreriaSQLite(LibreriaSQLite::Cifrata::si, client);
            semplice = LibreriaSQLite::carica(piattaforma::libreriaSQLiteDiSistema,
                                              LibreriaSQLite::Cifrata::no);
        }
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
    if (ambiente_.prova == base::Casa::prova)
        chiave = chiaveDiProva(nome);
    else if (leggiPortachiavi_ == LeggiPortachiavi::si)
        chiave = stores::Portachiavi::leggi("tavelo.mirror.sqlcipher.v1." + nome);

    records::StatoCoda stato{.file = file.string()};
    if (chiave) stato.codiceRecupero = codiceRecupero(*chiave);
    // Opened where it was found to lie, so that a link changed meanwhile is not followed.
    const auto tenuto = posto(file, ambiente_);
    if (!tenuto) {
        stato.spiegazione = ambiente_.perConto
                                ? "Questo database e' fuori dalla casa dell'utente: non l'ho letto."
                                : "Questo database e' fuori dalla casa di prova: non l'ho letto.";
        return stato;
    }
    // A folder that could not be held gives a name that opens nothing: the open says why.
    const fs::path reale = piattaforma::percorsoTramite(*tenuto);

    // Read where it lies: the file layer of each connection writes nothing anywhere. A client
    // that came while the log was read with nothing to hold it by may have mixed two states
    // into what was read: once more, now that its index is there to hold the log by.
    for (int volte = 2;; --volte) {
        Tentativo tentativo = apriCoda(reale, chiave, cifrata, semplice);
        if (tentativo.connessione) {
            records::StatoCoda letto = stato;
            const bool contate = contaModifiche(*tentativo.connessione, letto);
            const bool disturbata = tentativo.connessione->disturbata();
            if (disturbata && volte > 1) continue;
            if (contate && !disturbata) return letto;
            tentativo.guasto = disturbata ? Guasto::bloccato : tentativo.connessione->guasto();
            if (tentativo.guasto == Guasto::nessuno) {
                stato.spiegazione = "Non sono riuscito a leggere le modifiche in questo database.";
                return stato;
            }
        }
        stato.spiegazione = spiegazione(tentativo.guasto, stores::formaDatabase(reale),
                                        leggiPortachiavi_, chiave.has_value(), cifrata != nullptr);
        return stato;
    }
}

}  // namespace inspection
