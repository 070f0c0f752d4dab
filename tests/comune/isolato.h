#pragma once
// Runs a piece of a test in a process of its own with private mount and process-id
// namespaces: it sees only its own processes in /proc and may mount file systems that
// nobody else sees. For steps that act on every running client app, or that need a second
// file system.

#include <functional>
#include <optional>
#include <string>

namespace prova {

/// Runs `lavoro` as the first process of new namespaces and gives back the text it returned;
/// none when the system does not allow the namespaces (the caller skips). A crash of the work
/// gives a text saying so, never none.
std::optional<std::string> inIsolamento(const std::function<std::string()>& lavoro);

/// Runs `lavoro` in a process of its own as the user `uid` (group the same, no other groups)
/// when the test runs as root, as the test's own user otherwise; the text it returned.
std::string comeUtente(unsigned uid, const std::function<std::string()>& lavoro);

/// Mounts a new tmpfs of `dimensione` (e.g. "16m") on `cartella`; only inside `inIsolamento`.
bool montaTmpfs(const std::string& cartella, const std::string& dimensione = "64m");

}  // namespace prova
