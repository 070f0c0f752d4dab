#pragma once
// The restore record an uninstallation leaves beside its log, and the outcome of a restore.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/rapporto.h"

namespace records {

/// What an entry was when it was moved, read from the entry itself (never through a link):
/// a later look tells whether the entry is still that one.
struct Identita {
    std::uint64_t dispositivo = 0;
    std::uint64_t inode = 0;
    std::string tipo;             ///< "cartella", "file", "link" or "altro"
    std::int64_t dimensione = 0;  ///< st_size
    std::int64_t modificato = 0;  ///< modification time in nanoseconds since the epoch
    /// Birth time (ns since the epoch) and inode generation, where the file system gives them:
    /// what a new file made on a freed inode number cannot copy.
    std::optional<std::int64_t> nascita;
    std::optional<std::uint32_t> generazione;

    bool operator==(const Identita&) const = default;
};

/// One item moved to the Trash.
struct VoceCestino {
    std::string id;
    std::string titolo;
    Gruppo gruppo = Gruppo::resti;
    std::string percorso;             ///< where it was, absolute
    std::string nelCestino;           ///< where it went, absolute
    std::optional<std::string> info;  ///< the real Trash's `info/NAME.trashinfo`
    std::int64_t byte = 0;
    Identita identita;  ///< of the entry at `nelCestino`, just after the move
};

/// A move to the Trash about to be made: written before the move, so that a run killed
/// between the move and its `VoceCestino` still names the item a restore must look for.
struct Intento {
    std::string id;
    std::string titolo;
    Gruppo gruppo = Gruppo::resti;
    std::string percorso;  ///< where it is, absolute
    Identita identita;     ///< of the entry at `percorso`, just before the move
};

/// One entry of the safety copy: its place in the copy and where the original was.
struct VoceCopia {
    std::string percorso;  ///< the original, absolute
    std::string nome;      ///< relative to the copy's folder
};

struct CopiaSicurezza {
    std::string cartella;  ///< the copy's folder, absolute, directly in Documents
    std::vector<VoceCopia> voci;
};

enum class Esportazione { esportate, strumentoAssente, nonEsportate };

/// One preference domain removed, with its content as the tool exported it just before.
struct PreferenzaTolta {
    std::string dominio;
    Esportazione esportazione = Esportazione::nonEsportate;
    std::optional<std::string> contenuto;  ///< present exactly when `esportate`
};

/// Something removed that no restore can bring back.
struct NonRipristinabile {
    std::string tipo;  ///< "portachiavi", "profilo" or "server"
    std::string titolo;
    std::optional<std::string> copiaDatabase;  ///< the server's database copy folder
};

/// Written as one JSON line per event, appended and flushed as each happens (version 2); the
/// whole-object form of version 1 is still read.
struct RecordRipristino {
    int versione = 2;
    std::string casa;                     ///< the home the uninstallation worked on
    bool prova = false;                   ///< a test home
    std::string data;                     ///< `dataPerNomi()` at the start of the run
    std::optional<std::string> registro;  ///< the paired log
    std::vector<VoceCestino> cestino;
    std::optional<CopiaSicurezza> copia;
    std::vector<PreferenzaTolta> preferenze;
    std::vector<NonRipristinabile> nonRipristinabili;
    std::vector<Intento> intenti;  ///< moves announced, done or not (each done one is in `cestino`)
};

/// The outcome of a restore, in the form of the uninstall's `Esito`.
struct EsitoRipristino {
    std::vector<std::string> ripristinati;     ///< one line per thing back in place
    std::vector<std::string> nonRipristinati;  ///< one line per thing not back, with the reason
    std::vector<std::string> daFareAMano;
    std::optional<std::string> record;    ///< the record restored from
    std::optional<std::string> registro;  ///< the restore's own log, when written
};

void to_json(nlohmann::json& j, const Identita& v);
void to_json(nlohmann::json& j, const VoceCestino& v);
void to_json(nlohmann::json& j, const Intento& v);
void to_json(nlohmann::json& j, const VoceCopia& v);
void to_json(nlohmann::json& j, const CopiaSicurezza& v);
void to_json(nlohmann::json& j, const PreferenzaTolta& v);
void to_json(nlohmann::json& j, const NonRipristinabile& v);
void to_json(nlohmann::json& j, const RecordRipristino& v);
void to_json(nlohmann::json& j, const EsitoRipristino& v);

/// Bytes as base64 text (RFC 4648, padded), the form of an exported preference's content.
std::string inBase64(std::string_view byte);
/// The bytes of a base64 text; none for any character outside the alphabet or a bad length.
std::optional<std::string> daBase64(std::string_view testo);

/// Deepest nesting allowed in a record: measured before parsing, as a text of brackets would
/// otherwise cost memory in proportion to its depth.
inline constexpr int profonditaRecord = 16;

/// The longest text member a record holds: a path (with its exact bytes in base64), a title,
/// a domain. Only `contenuto`, an exported preference file in base64, may be longer, up to
/// `massimoContenuto` (the export keeps no larger file). A record with anything longer is
/// unreadable: no record this program writes has it, and reading it would cost in proportion.
inline constexpr std::size_t massimoMembro = 64u << 10;
inline constexpr std::size_t massimoContenuto = 4u << 20;

/// The record a text holds: the lines of version 2 (a first line `{"evento": "inizio",
/// "versione": 2, …}`, then one event a line; a last line cut short, without its line feed,
/// is a write a kill interrupted and is left out), or one JSON object of version 1. None for
/// anything malformed: not JSON, nested deeper than `profonditaRecord`, another `versione`, a
/// member missing or of another kind or longer than `massimoMembro` (`massimoContenuto`), a
/// line longer than `massimoContenuto` and twice `massimoMembro`, an unknown group, event or export
/// state. Never throws.
std::optional<RecordRipristino> recordDaTesto(const std::string& testo);

/// The first line of a version 2 record (its header, with the line feed).
std::string rigaIniziale(const RecordRipristino& record);

/// The lines of the events `record` holds beyond `scritti` (what an earlier writing already
/// holds), each with its line feed; `scritti` then counts them too. The record's lists only
/// grow, and `copia` and `registro` are each written once.
struct Scritti {
    std::size_t cestino = 0, intenti = 0, preferenze = 0, nonRipristinabili = 0;
    bool copia = false, registro = false;
};
std::string righeNuove(const RecordRipristino& record, Scritti& scritti);

}  // namespace records
