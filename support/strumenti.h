#pragma once
// The outside tools the program runs. The program uses the fixed system paths; tests point
// them at scripts of their own.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace support {

struct Strumenti {
    std::string mdfind = "/usr/bin/mdfind";
    std::string profiles = "/usr/bin/profiles";
    std::string defaults = "/usr/bin/defaults";
    std::vector<std::string> docker = {"/Applications/Docker.app/Contents/Resources/bin/docker",
                                       "/usr/local/bin/docker", "/opt/homebrew/bin/docker"};
    std::string dockerDesktop = "/Applications/Docker.app";
    /// The server's uninstall procedure; none: the bundle's resource "tavelo-server.sh".
    std::optional<std::filesystem::path> scriptServer;
};

}  // namespace support
