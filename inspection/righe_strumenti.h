#pragma once
// Reading the output of the outside tools the searches run (Spotlight, Docker, the profile
// tool). Each takes the tool's whole output as the process runner gives it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace inspection {

/// The output's lines, split at line feeds only and kept exactly as written (a carriage return
/// or a trailing blank stays part of its line); empty lines are dropped.
std::vector<std::string> righe(std::string_view uscita);

/// The Spotlight query matching every bundle whose identifier begins with a product prefix.
std::string interrogazioneSpotlight();

/// The app bundles of Spotlight's output worth listing, in output order: lines ending in
/// ".app" that are not under "/Volumes/", not inside another bundle, not in or below one of
/// `applicazioni`, and neither `proprioBundle` nor inside it.
std::vector<std::filesystem::path> candidatiSpotlight(
    std::string_view uscita, const std::vector<std::filesystem::path>& applicazioni,
    const std::filesystem::path& proprioBundle);

/// The server's Compose project names among Docker's lines, each line matched whole, in the
/// fixed order "taveloserver", "tavelo-server"; each name at most once.
std::vector<std::string> progettiServer(std::string_view uscita);

/// The client's device profile identifiers, in output order, duplicates kept: the rest of each
/// line after its first "profileIdentifier:", without blanks and tabs at both ends, when its
/// lower-case form begins with "it.tavelo." or contains "kelvart.tavelo".
std::vector<std::string> profiliTavelo(std::string_view uscita);

}  // namespace inspection
