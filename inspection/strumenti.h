#pragma once
// The outside tools the searches run. The program uses the fixed system paths; tests point
// them at scripts of their own.

#include <string>
#include <vector>

namespace inspection {

struct Strumenti {
    std::string mdfind = "/usr/bin/mdfind";
    std::string profiles = "/usr/bin/profiles";
    std::vector<std::string> docker = {"/Applications/Docker.app/Contents/Resources/bin/docker",
                                       "/usr/local/bin/docker", "/opt/homebrew/bin/docker"};
    std::string dockerDesktop = "/Applications/Docker.app";
};

}  // namespace inspection
