// Where the ports come from: the Camera Link serial libraries in the library
// folders, and the serial devices the kernel lists plus those the profile adds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel::ports {

// The folders searched for serial libraries, in order: each absolute folder of
// CLSERIALPATH (colon-separated), the executable's own folder, then the
// package's private library folder next to it (../lib/tessel/sim when installed),
// which holds the simulated camera's library. Empty and relative entries are
// skipped, so a library is never taken from the current directory.
std::vector<std::string> LibraryFolders();
std::vector<std::string> LibraryFolders(std::string_view clserialPath, const std::string& executableFolder);

// The folder of the running executable (also without a QCoreApplication).
std::string ExecutableFolder();

// "clser*.so" or "libclser*.so" (any case), except the dispatchers "clserial"
// and "clallserial" that only forward to the makers' libraries.
bool IsSerialLibraryName(std::string_view fileName);

// The serial libraries in `folders`: full paths, folder by folder in the order
// given, sorted by name within a folder. A file reached twice (the same folder
// named twice, a link to a library already listed) is listed once.
std::vector<std::string> FindSerialLibraries(const std::vector<std::string>& folders);

// The serial devices the kernel knows hardware for: every <sysClassTty>/<name>
// that has a "device" entry and whose <devFolder>/<name> exists, as device paths
// in natural order (ttyS2 before ttyS10).
std::vector<std::string> FindSerialDevices(const std::string& sysClassTty = "/sys/class/tty",
                                           const std::string& devFolder = "/dev");

// The profile's extra port list: paths separated by commas or blanks (a ';'
// starts a comment in a hand-edited profile line, so it only separates in the
// quoted form the program writes); a bare name ("ttyUSB3") means the device
// under /dev.
inline constexpr std::string_view kExtraPortSeparators = ", \t;";
std::vector<std::string> ParseExtraPorts(std::string_view list);

// Less-than that compares runs of digits by their value.
bool NaturalLess(std::string_view a, std::string_view b);

} // namespace tessel::ports
