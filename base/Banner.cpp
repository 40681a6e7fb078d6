/*
 * Builds the version strings from the four project version numbers, and opens the log in the
 * per-user folder with the version as its first record.
 */
#include "base/Banner.h"

#include "base/Log.h"
#include "base/Profile.h"
#include "base/Version.h"

namespace tessel {

std::string VersionText() {
    return "Version " + VersionNumber();
}

std::string VersionNumber() {
    return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
           std::to_string(kVersionBuild) + "." + std::to_string(kVersionRevision);
}

std::string StartLogging() {
    std::string folder = CreateUserFolder();
    // With no folder the log stays closed, so later KLOG calls format nothing.
    if (folder.empty()) return folder;
    kl::KLInitOwnLogW("Tessel", folder, 1, 0, 0, 1, 1);
    // Only slot 1 changes the threshold, so the log ends at 7 and the next two calls have no
    // effect.
    kl::KLSetOwnLogSeverityThreshold(7, 1);
    kl::KLSetOwnLogSeverityThreshold(1, 2);
    kl::KLSetOwnLogSeverityThreshold(1, 3);
    std::string version = VersionText();
    KLOG(1, 0, "============  %s  ===========", version.c_str());
    return folder;
}

} // namespace tessel
