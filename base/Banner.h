#pragma once

#include <string>

namespace tessel {

// "Version %d.%d.%d.%d" from the project version.
std::string VersionText();
// The project version alone: "1.0.0.1".
std::string VersionNumber();
// Opens the per-user folder and the log and writes the version banner. Returns
// the per-user folder (empty when it could not be created; the log then stays closed).
std::string StartLogging();

} // namespace tessel
