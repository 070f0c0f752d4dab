/*
 * Turns the steps of an uninstallation into record entries, keeps the record on disk and finds and
 * reads it again. Entries take their identity from a held folder, so what is recorded is what was
 * found there. Every new record goes first to a hidden temporary name and is then renamed, so a
 * reader never finds half of one under the final name. FileRecord must be created before it is
 * updated: it then holds the file open and remembers how far it has written, while scriviRecordIn
 * writes the entire record each time. Readers accept regular files up to one size limit.
 */
#include <algorithm>
#include <cerrno>
#include <regex>
#include <tuple>

#include "platform/cartella.h"
#include "platform/cartella_privata.h"
#include "platform/lettura.h"
#include "platform/risultato.h"
#include "platform/scrittura.h"
#include "platform/voce.h"
#include "records/json.h"
#include "support/lancia.h"
#include "uninstall/passi.h"
#include "uninstall/ripristino.h"

namespace uninstall {
namespace fs = std::filesystem;

namespace {

// 64 * 2^20 = 67,108,864 bytes, the limit shared by both readers, so that a huge file is not
// loaded into memory.
constexpr std::size_t massimoRecord = 64u << 20;

// The values are matched by position, so their order must follow that of the fields in
// records::Identita.
records::Identita identitaRecord(const piattaforma::IdentitaVoce& chi) {
    return {chi.dispositivo, chi.inode,      piattaforma::nomeTipo(chi.tipo),
            chi.dimensione,  chi.modificato, chi.nascita,
            chi.generazione};
}

}  // namespace

std::optional<records::VoceCestino> voceNelCestino(const records::Elemento& elemento,
                                                   const fs::path& nelCestino, Cestino cestino) {
    if (!elemento.percorso) return std::nullopt;
    // The folder is held open and the entry opened beneath it, so a folder swapped in at the same
    // path meanwhile cannot supply the identity.
    const auto cartella = piattaforma::tieniCartellaNonLink(nelCestino.parent_path());
    if (!cartella) return std::nullopt;
    const auto voce = piattaforma::apriVoce(cartella->fd(), nelCestino.filename().string());
    const auto chi = voce ? piattaforma::identitaVoce(voce->fd()) : std::nullopt;
    if (!chi) return std::nullopt;
    // The paths are normalised as text only, without resolving links, so a link is recorded under
    // its own path. The size is the one already in the item and is not measured again.
    records::VoceCestino v{elemento.id,
                           elemento.titolo,
                           elemento.gruppo,
                           fs::path(*elemento.percorso).lexically_normal().string(),
                           nelCestino.lexically_normal().string(),
                           std::nullopt,
                           elemento.byte,
                           identitaRecord(*chi)};
    // The info file is found from the layout alone: "Trash/files/a.desktop" gives
    // "Trash/info/a.desktop.trashinfo", the suffix being added after the whole name. Its existence
    // is not checked here.
    if (cestino == Cestino::reale)
        v.info = (nelCestino.parent_path().parent_path() / "info" /
                  (nelCestino.filename().string() + ".trashinfo"))
                     .lexically_normal()
                     .string();
    return v;
}

std::optional<records::Intento> intentoPer(const records::Elemento& elemento,
                                           const std::optional<piattaforma::IdentitaVoce>& vista) {
    if (!elemento.percorso) return std::nullopt;
    const fs::path percorso = fs::path(*elemento.percorso).lexically_normal();
    auto chi = vista;
    // An identity already seen is used without touching the disk: reading again could pick up an
    // entry that has since taken the item's place.
    if (!chi)
        if (const auto cartella = piattaforma::tieniCartellaNonLink(percorso.parent_path()))
            chi = piattaforma::identitaVoce(cartella->fd(), percorso.filename());
    if (!chi) return std::nullopt;
    return records::Intento{elemento.id, elemento.titolo, elemento.gruppo, percorso.string(),
                            identitaRecord(*chi)};
}

records::PreferenzaTolta esportaPreferenza(const support::Strumenti& strumenti,
                                           const std::string& dominio) {
    // The result starts as not exported, so each early or failed way out below already carries the
    // right answer.
    records::PreferenzaTolta preferenza{dominio, records::Esportazione::nonEsportate, std::nullopt};
    // The tool writes the file by name: in a folder only this user can enter, never in a
    // temporary folder shared with others, and never by a call that could throw.
    const piattaforma::CartellaPrivata cartella("disinstalla-preferenze");
    if (!cartella) return preferenza;
    const std::string nome = "esportate.plist";
    const auto uscita = support::lancia(strumenti.defaults,
                                        {"export", dominio, cartella.percorso(nome).string()}, 15);
    // Only -1 counts as a missing tool. Exit code 0 is not enough for success either: if the file
    // cannot be read within the limit, the result stays not exported and has no content.
    if (uscita.codice == -1) {
        preferenza.esportazione = records::Esportazione::strumentoAssente;
    } else if (uscita.codice == 0) {
        // No larger than a record holds once in base64 (4 bytes for every 3).
        if (const auto contenuto = cartella.leggi(nome, records::massimoContenuto / 4 * 3)) {
            preferenza.esportazione = records::Esportazione::esportate;
            preferenza.contenuto = records::inBase64(*contenuto);
        }
    }
    return preferenza;
}

// Everything from the last dot of the name is replaced, so the log's name must have its extension:
// "… 14.32.txt" becomes "… 14.32.json", but a bare "… 14.32" would become "… 14.json".
fs::path fileRecordPer(const fs::path& registro) {
    fs::path file = registro;
    return file.replace_extension(".json");
}

namespace {

// The whole record as its lines, the events counted in `scritti`; none when it cannot be
// written.
std::optional<std::string> testoRecord(const records::RecordRipristino& record,
                                       records::Scritti& scritti) {
    try {
        return records::rigaIniziale(record) + records::righeNuove(record, scritti);
    } catch (...) {  // a record that cannot be written is not written
        return std::nullopt;
    }
}

}  // namespace

// The descriptor opened on the temporary file stays valid through the rename, so later appends
// reach the record under its final name. The members are set only after the rename succeeds; a
// failed call leaves them as they were.
std::error_code FileRecord::crea(const records::RecordRipristino& record, int cartella,
                                 const std::string& nome,
                                 const std::optional<piattaforma::Proprietario>& suo) {
    records::Scritti scritti;
    const auto testo = testoRecord(record, scritti);
    if (!testo) return std::make_error_code(std::errc::invalid_argument);
    const std::string temporaneo = piattaforma::nomeNascosto(prefissoTemporaneoRecord);
    auto scritto = piattaforma::scriviFileNuovo(cartella, temporaneo, *testo, 0600,
                                                piattaforma::Comparsa::subito,
                                                piattaforma::Dopo::tieniAperto, suo);
    if (!scritto) return scritto.errore().codice();
    // The check for a taken name and the rename are one step, so a record that appears in between
    // is not overwritten.
    if (const auto errore = piattaforma::rinominaSenzaSostituire(cartella, temporaneo, nome)) {
        std::ignore = piattaforma::togliFileNellaCartella(cartella, temporaneo);  // not in place
        return errore;
    }
    std::ignore = piattaforma::sincronizzaCartella(cartella);  // the new name on disk too,
                                                               // where the folder allows
    fd_ = std::move(*scritto);
    // The text just written is the whole file, so its size is where the first append begins.
    lunghezza_ = static_cast<off_t>(testo->size());
    scritti_ = scritti;
    return {};
}

std::error_code FileRecord::aggiorna(const records::RecordRipristino& record) {
    if (!fd_) return std::make_error_code(std::errc::bad_file_descriptor);
    // The count advances in a copy and is kept only once the append succeeds. If 5 events are
    // written and the sixth fails, the count stays at 5 and the next call produces the sixth
    // again.
    auto scritti = scritti_;
    std::string righe;
    try {
        righe = records::righeNuove(record, scritti);
    } catch (...) {  // an event that cannot be written is not written
        return std::make_error_code(std::errc::invalid_argument);
    }
    const auto aggiunte = piattaforma::aggiungiInFondo(fd_.fd(), lunghezza_, righe);
    if (!aggiunte) return aggiunte.errore().codice();
    scritti_ = scritti;
    return {};
}

std::error_code scriviRecordIn(const records::RecordRipristino& record, int cartella,
                               const std::string& nome, Scrittura scrittura) {
    // This count is needed only to produce the text and is then dropped, since each call writes
    // all events from the start.
    records::Scritti scritti;
    const auto testo = testoRecord(record, scritti);
    if (!testo) return std::make_error_code(std::errc::invalid_argument);
    const std::string temporaneo = piattaforma::nomeNascosto(prefissoTemporaneoRecord);
    if (const auto scritto = piattaforma::scriviFileNuovo(cartella, temporaneo, *testo, 0600);
        !scritto)
        return scritto.errore().codice();
    std::error_code errore;
    if (scrittura == Scrittura::aggiorna) {
        if (const auto rinominato = piattaforma::rinominaSostituendo(cartella, temporaneo, nome);
            !rinominato)
            errore = rinominato.errore().codice();
    } else {
        errore = piattaforma::rinominaSenzaSostituire(cartella, temporaneo, nome);
    }
    if (errore) {
        std::ignore = piattaforma::togliFileNellaCartella(cartella, temporaneo);  // not in place
        return errore;
    }
    std::ignore = piattaforma::sincronizzaCartella(cartella);  // the new name on disk too,
                                                               // where the folder allows
    return {};
}

std::optional<fs::path> scriviRecord(const records::RecordRipristino& record, const fs::path& file,
                                     Scrittura scrittura) {
    // A bare file name has an empty parent path, which could not be opened, so it means the
    // current directory.
    const auto cartella = piattaforma::apriCartellaSeguendoLink(
        file.parent_path().empty() ? "." : file.parent_path());
    // An error code converts to true when it holds an error, so the second condition means that
    // the write failed.
    if (!cartella || scriviRecordIn(record, cartella->fd(), file.filename().string(), scrittura))
        return std::nullopt;
    return file;
}

// An unreadable folder gives none, and an error partway ends the search with the best record found
// so far.
std::optional<fs::path> recordPiuRecente(const fs::path& documenti) {
    static const std::regex forma(
        R"(Disinstallazione Tavelo (\d{4}-\d\d-\d\d \d\d\.\d\d)(?: (\d{1,4}))?\.json)");
    std::optional<std::pair<std::string, int>> migliore;
    std::optional<fs::path> file;
    std::error_code errore;
    for (fs::directory_iterator voce(documenti, errore), fine; !errore && voce != fine;
         voce.increment(errore)) {
        const std::string nome = voce->path().filename().string();
        std::smatch parti;
        if (!std::regex_match(nome, parti, forma)) continue;
        std::error_code ignorato;
        // The status is that of the entry itself, so a link is skipped even when it leads to a
        // regular file.
        if (!fs::is_regular_file(voce->symlink_status(ignorato))) continue;
        // The date is compared as text, which follows time order because its fields are
        // zero-padded from year to minute. The number is compared as an integer, so 10 beats 9,
        // and a name without one counts as 1, so "14.32 2" beats "14.32". At most four digits
        // match, so stoi cannot overflow.
        const std::pair<std::string, int> chiave{parti[1].str(),
                                                 parti[2].matched ? std::stoi(parti[2].str()) : 1};
        if (!migliore || chiave > *migliore) {
            migliore = chiave;
            file = voce->path();
        }
    }
    return file;
}

std::optional<records::RecordRipristino> leggiRecord(const fs::path& file) {
    const auto testo =
        piattaforma::leggiFileRegolare(file, massimoRecord, piattaforma::Collegamento::rifiuta);
    if (!testo) return std::nullopt;
    return records::recordDaTesto(*testo);
}

piattaforma::Risultato<records::RecordRipristino> leggiRecordSotto(int casa,
                                                                   const fs::path& relativo) {
    // A failed read passes its own error on, so the caller can tell a link or another mount from a
    // malformed record, which gets EINVAL below.
    const auto testo = piattaforma::leggiFileRegolareSotto(casa, relativo, massimoRecord);
    if (!testo) return testo.errore();
    auto record = records::recordDaTesto(*testo);
    if (!record) return piattaforma::Errore{"recordDaTesto", EINVAL};
    return std::move(*record);
}

}  // namespace uninstall
