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

struct RecordRipristino {
    int versione = 1;
    std::string casa;                     ///< the home the uninstallation worked on
    bool prova = false;                   ///< a test home
    std::string data;                     ///< `dataPerNomi()` at the start of the run
    std::optional<std::string> registro;  ///< the paired log
    std::vector<VoceCestino> cestino;
    std::optional<CopiaSicurezza> copia;
    std::vector<PreferenzaTolta> preferenze;
    std::vector<NonRipristinabile> nonRipristinabili;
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

/// The record a JSON text holds; none for anything malformed: not JSON, another `versione`,
/// a member missing or of another kind, an unknown group or export state. Never throws.
std::optional<RecordRipristino> recordDaTesto(const std::string& testo);

}  // namespace records
