#pragma once
// Putting an uninstallation back: the record the uninstall driver fills as it goes and writes
// beside its log, and the restore that reads it.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "base/ambiente.h"
#include "platform/descrittore.h"
#include "platform/identita.h"
#include "platform/risultato.h"
#include "platform/scrittura.h"
#include "records/avanzamento.h"
#include "records/rapporto.h"
#include "records/ripristino.h"
#include "support/strumenti.h"
#include "uninstall/esclusiva.h"

namespace uninstall {

/// Which Trash an item went to: the home's test ".Trash", or a freedesktop.org Trash with
/// `files/` and `info/`.
enum class Cestino { prova, reale };

/// The record entry of an item just moved to `nelCestino`: its identity read there from the
/// entry itself (a link as the link), and for the real Trash its `info/NAME.trashinfo`. None
/// when nothing is at `nelCestino`.
std::optional<records::VoceCestino> voceNelCestino(const records::Elemento& elemento,
                                                   const std::filesystem::path& nelCestino,
                                                   Cestino cestino);

/// The record entry of a move about to be made: the identity the check saw when there is one
/// (the move takes only that entry), else the item's identity read at its place (the entry
/// itself, a link as the link). None when nothing is there.
std::optional<records::Intento> intentoPer(
    const records::Elemento& elemento,
    const std::optional<piattaforma::IdentitaVoce>& vista = std::nullopt);

/// The preference domain `dominio` as `defaults export DOMAIN FILE` gives it, just before it
/// is deleted: its content (kept as base64 text), or `strumentoAssente` when the tool did not
/// start, or `nonEsportate` for any other failure.
records::PreferenzaTolta esportaPreferenza(const support::Strumenti& strumenti,
                                           const std::string& dominio);

/// The record's file beside the log `registro`: the same name with ".json" for its extension
/// ("Disinstallazione Tavelo 2024-05-17 14.32 2.txt" → "… 14.32 2.json").
std::filesystem::path fileRecordPer(const std::filesystem::path& registro);

/// How a record is written: `nuovo` never replaces anything at `file`; `aggiorna` replaces the
/// run's own record, written by this run with `nuovo` before (so that the driver can bring it
/// up to date after every step, and a kill leaves the last whole version).
enum class Scrittura { nuovo, aggiorna };

/// Writes the record to `file` whole or not at all (a hidden temporary file in the same
/// folder, flushed to disk, renamed into place). The file written, or none (with `nuovo`, also
/// when `file` exists).
std::optional<std::filesystem::path> scriviRecord(const records::RecordRipristino& record,
                                                  const std::filesystem::path& file,
                                                  Scrittura scrittura = Scrittura::nuovo);

/// The same as `scriviRecord`, to the entry `nome` of the held folder `cartella`, with no
/// path looked up again. The system's error (EEXIST when `nuovo` finds `nome` taken), none
/// when written.
std::error_code scriviRecordIn(const records::RecordRipristino& record, int cartella,
                               const std::string& nome, Scrittura scrittura = Scrittura::nuovo);

/// The record of a run as it goes: made new once, whole, then only appended to, one line per
/// event, each on disk (fdatasync) before the call returns, so that the bytes written grow
/// with the events and a kill leaves every event written before it.
class FileRecord {
  public:
    /// Writes `record` as a new file `nome` of the held folder, never replacing (EEXIST
    /// when taken), and keeps it open for `aggiorna`; given `suo`, the file is that user's
    /// from the start. The system's error, none when written.
    std::error_code crea(const records::RecordRipristino& record, int cartella,
                         const std::string& nome,
                         const std::optional<piattaforma::Proprietario>& suo = std::nullopt);
    /// Appends the events `record` holds beyond those already written. An append that fails
    /// is taken back whole, and tried again with the next call.
    std::error_code aggiorna(const records::RecordRipristino& record);
    explicit operator bool() const { return static_cast<bool>(fd_); }

  private:
    piattaforma::Descrittore fd_;
    off_t lunghezza_ = 0;
    records::Scritti scritti_;
};

/// The newest record in the folder: among the regular files (no links) named
/// "Disinstallazione Tavelo " + date + [" " + N] + ".json", the latest date, then the highest
/// N. None when there is none.
std::optional<std::filesystem::path> recordPiuRecente(const std::filesystem::path& documenti);

/// The record in `file` (a regular file, no link, at most 64 MiB); none when it cannot be
/// read or is malformed.
std::optional<records::RecordRipristino> leggiRecord(const std::filesystem::path& file);

/// The same for the file `relativo` beneath the held home `casa`, reached with no link on the
/// way and without leaving the home's mount; else why not (ELOOP or EXDEV when that is why,
/// EINVAL for a malformed record).
piattaforma::Risultato<records::RecordRipristino> leggiRecordSotto(
    int casa, const std::filesystem::path& relativo);

/// The hidden name beside an item's place (its path `percorso`) under which a restore makes
/// the item's copy from the safety copy: the same for the same item in every run.
std::string nomeCopiaNascosta(const std::string& percorso);

/// Restores what the record in `file` lists, on the calling thread, one run per home at a
/// time: each item from the Trash to its original path when that is free and the Trash entry
/// is still what was moved, a data item whose entry is gone (or lies on another mount) from
/// the safety copy, the exported preferences through `defaults import`. Nothing is ever
/// replaced; a kill leaves each item whole in the Trash or in place. In a test home nothing
/// outside it is touched. Writes "Ripristino Tavelo " + date + ".txt" in Documents. Never
/// fails: every problem becomes a line of the outcome.
///
/// `fermati` is asked before each item: once true, nothing more is put back, and the outcome
/// and the log say so. `presa`, when given, is the home's right already taken by the caller
/// (a window that asked first): the restore runs under it and takes none of its own.
records::EsitoRipristino ripristina(const base::Ambiente& ambiente,
                                    const std::filesystem::path& file,
                                    const support::Strumenti& strumenti = {},
                                    const records::Avanzamento& avanzamento = {},
                                    const std::function<bool()>& fermati = {},
                                    std::shared_ptr<Esclusiva> presa = nullptr);

/// Whether everything restorable came back (the outcome lists nothing not restored).
inline bool tuttoRipristinato(const records::EsitoRipristino& esito) {
    return esito.nonRipristinati.empty();
}

}  // namespace uninstall
