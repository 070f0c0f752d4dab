#pragma once
// Running applications: the user's processes whose executable lies inside
// `X.app/Contents/MacOS/`.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace piattaforma {

/// One running application. Copies share the same process handle, which stays valid even
/// when the process id is reused after the application has gone.
class AppInEsecuzione {
  public:
    AppInEsecuzione(int pid, int pidfd, std::optional<std::string> bundleId,
                    std::optional<std::string> nome);

    int pid() const { return pid_; }
    /// CFBundleIdentifier of the app's bundle, when its Info.plist has one.
    const std::optional<std::string>& bundleId() const { return bundleId_; }
    /// CFBundleDisplayName, else CFBundleName, else the bundle's name without ".app".
    const std::optional<std::string>& nome() const { return nome_; }

    /// Asks the app to quit (a termination request it may honour); the result is not known.
    void chiediUscita() const;
    /// Whether the app has gone.
    bool terminata() const;

  private:
    struct Maniglia;
    int pid_;
    std::shared_ptr<Maniglia> maniglia_;
    std::optional<std::string> bundleId_;
    std::optional<std::string> nome_;
};

/// The running applications of the user `utente` (default: this process's real uid), in
/// process-id order: a run for a home matches that home's owner, also when it runs as root.
/// Other users' processes, and those the program may not inspect, are left out.
std::vector<AppInEsecuzione> appInEsecuzione(std::optional<unsigned> utente = std::nullopt);

}  // namespace piattaforma
