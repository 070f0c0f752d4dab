#pragma once
// Fingerprints of trees, for a test to compare before and after. Two meanings: what a tree
// holds (its entries, link targets and bytes), and whether it was touched at all (the same
// with every entry's times).

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace prova {

/// How a file's bytes stand in a fingerprint: whole, or as their size and a hash (for large
/// trees, so that a failure prints short lines).
enum class Byte { interi, hash };

/// What the tree holds: every entry below `cartella` by relative path, "D" for a folder,
/// "F:" + bytes for a file, "L:" + target for a link (never followed). Empty when
/// `cartella` is not a folder.
std::map<std::string, std::string> albero(const std::filesystem::path& cartella,
                                          Byte byte = Byte::interi);

/// What the tree holds with the permission bits, as a restore must bring it back: every
/// entry below `cartella` by relative path ("D:" + mode, "F:" + mode + ":" + bytes, "P:" +
/// mode for a fifo, "L:" + target, never followed), leaving out the entries named in `fuori`
/// at the top.
std::map<std::string, std::string> fotografia(const std::filesystem::path& cartella,
                                              const std::set<std::string>& fuori = {});

/// What one entry holds: "F:" + bytes, "L:" + target, or its folder's `albero` flattened;
/// "-" when nothing is there.
std::string impronta(const std::filesystem::path& voce);

/// Whether the tree was touched: every entry below `cartella` and the folder itself, links
/// not followed, with kind, mode, size, modification and change times in nanoseconds, and a
/// hash of a file's content or a link's target (access times left out). Equal maps mean that
/// nothing below it was written, touched, added, removed or renamed.
std::map<std::string, std::string> intatto(const std::filesystem::path& cartella);

}  // namespace prova
