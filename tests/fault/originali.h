#pragma once
// Fixtures of the fault runs: large test homes, the items an uninstall will choose, and the
// check that every chosen file is still whole, either at its place or in the home's .Trash.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace prova {

/// Every entry of an item by path relative to it ("" for the item itself): "D" for a
/// folder, "F:" + a hash and the size of the bytes for a file, "L:" + target for a link.
using Impronta = std::map<std::string, std::string>;

/// The item's entries as above; empty when nothing is at the path.
Impronta improntaAlbero(const std::filesystem::path& voce);

/// One item the uninstall of a test home will move: its path relative to the home and what
/// it holds.
struct Scelto {
    std::filesystem::path relativo;
    Impronta contenuto;
};

/// The items with a path that `--controlla` marks as selected for the test home `casa`.
std::vector<Scelto> sceltiDaRapporto(const std::filesystem::path& casa);

/// Writes the demo test home into `casa` (demo/crea-casa-prova.sh).
void casaDemo(const std::filesystem::path& casa);

/// `file` files of 1 to 4 KB of varied content under `cartella`, 100 to a folder.
void riempiCartella(const std::filesystem::path& cartella, int file);

/// The faults found: each chosen item must be whole at its place under `casa`, or whole in
/// `casa`/.Trash under its name followed by a blank and six characters; every entry of the
/// Trash must be one of them. Empty when all is well.
std::vector<std::string> verificaOriginali(const std::filesystem::path& casa,
                                           const std::vector<Scelto>& scelti);

/// The names of the files below `copia` whose bytes differ from the file of the same path in
/// one of the items as they are now (at their place or in the Trash): a copy must never hold
/// a truncated or different file.
std::vector<std::string> copieDiverse(const std::filesystem::path& casa,
                                      const std::filesystem::path& copia,
                                      const std::vector<Scelto>& scelti);

}  // namespace prova
