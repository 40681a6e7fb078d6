/*
 * Finds where ports come from: it builds library folders from a colon-separated CLSERIALPATH list
 * plus the executable's folder, lists the Camera Link serial libraries in them, lists the kernel's
 * serial devices, and parses extra ports from a profile string. All lookups are filesystem queries
 * through Qt, and results are returned as std::string paths. NaturalLess supplies the device
 * order.
 */
#include "ports/PortSources.h"

#include "base/InstallDirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

namespace tessel::ports {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // Each char is passed as unsigned char because std::tolower has undefined behaviour for
    // negative values other than EOF.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

} // namespace

std::string ExecutableFolder() {
    // Without an application object, the executable's folder comes from resolving the
    // /proc/self/exe link.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath().toStdString();
    // Core tests and tools without an application object.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
        .absolutePath()
        .toStdString();
}

std::vector<std::string> LibraryFolders(std::string_view clserialPath, const std::string& executableFolder) {
    std::vector<std::string> folders;
    size_t start = 0;
    // The <= visits the empty entry after a trailing colon, and start = end + 1 then passes the
    // end. For example, "/a::b:/c" yields "/a" and "/c", skipping the empty entry and the relative
    // "b". An empty list yields no folders.
    while (start <= clserialPath.size()) {
        size_t end = clserialPath.find(':', start);
        if (end == std::string_view::npos) end = clserialPath.size();
        std::string_view entry = clserialPath.substr(start, end - start);
        if (!entry.empty() && entry.front() == '/') folders.emplace_back(entry);
        start = end + 1;
    }
    // With an empty executable folder, both of the executable-based folders are left out.
    if (!executableFolder.empty()) {
        folders.push_back(executableFolder);
        folders.push_back(QDir::cleanPath(QString::fromStdString(executableFolder) + '/' + kPrivateLibFromBin)
                              .toStdString());
    }
    return folders;
}

std::vector<std::string> LibraryFolders() {
    const char* env = std::getenv("CLSERIALPATH");
    // An unset variable is treated as an empty list.
    return LibraryFolders(env ? std::string_view(env) : std::string_view(), ExecutableFolder());
}

bool IsSerialLibraryName(std::string_view fileName) {
    std::string name = lower(fileName);
    // The name is lowered first, so ".SO" and "CLSer" match too. For example, "libCLSerX.so"
    // leaves the stem "clserx", which is accepted, while "libclserial.so" leaves "clserial", which
    // is rejected.
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".so") != 0) return false;
    std::string stem = name.substr(0, name.size() - 3);
    if (stem.rfind("lib", 0) == 0) stem.erase(0, 3);
    if (stem.rfind("clser", 0) != 0) return false;
    return stem != "clserial" && stem != "clallserial";
}

std::vector<std::string> FindSerialLibraries(const std::vector<std::string>& folders) {
    std::vector<std::string> libraries;
    std::set<QString> seen; // canonical paths already listed
    for (const std::string& folder : folders) {
        QDir dir(QString::fromStdString(folder));
        if (!dir.exists()) continue;
        // Only readable regular files are listed; subfolders are never searched.
        QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
        std::vector<std::string> found;
        for (const QString& name : names) {
            if (!IsSerialLibraryName(name.toStdString())) continue;
            QFileInfo info(dir.filePath(name));
            QString canonical = info.canonicalFilePath();
            // An empty canonical path (such as a broken link) is skipped. seen spans all folders,
            // so the first folder that reaches a file is the one that lists it.
            if (canonical.isEmpty() || !seen.insert(canonical).second) continue;
            // The absolute path is listed, not the canonical one, so a link appears under its own
            // name.
            found.push_back(info.absoluteFilePath().toStdString());
        }
        // Within one folder, the order is std::sort on the full paths, which compares bytes.
        std::sort(found.begin(), found.end());
        libraries.insert(libraries.end(), found.begin(), found.end());
    }
    return libraries;
}

std::vector<std::string> FindSerialDevices(const std::string& sysClassTty, const std::string& devFolder) {
    std::vector<std::string> names;
    QDir sys(QString::fromStdString(sysClassTty));
    const QStringList entries = sys.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : entries) {
        // Entries without a "device" entry, and names with no node under devFolder, are left out.
        if (!QFileInfo::exists(sys.filePath(name) + QStringLiteral("/device"))) continue;
        if (!QFileInfo::exists(QString::fromStdString(devFolder) + '/' + name)) continue;
        names.push_back(name.toStdString());
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    std::vector<std::string> devices;
    devices.reserve(names.size());
    for (const std::string& name : names) devices.push_back(devFolder + '/' + name);
    return devices;
}

std::vector<std::string> ParseExtraPorts(std::string_view list) {
    std::vector<std::string> ports;
    size_t start = 0;
    // Separators are split the same way as in LibraryFolders, so empty entries between adjacent
    // separators are skipped. For example, "ttyUSB0, /dev/ttyUSB0;ttyS1" gives "/dev/ttyUSB0" and
    // "/dev/ttyS1", because the repeated path is kept only once, at its first place.
    while (start <= list.size()) {
        size_t end = list.find_first_of(kExtraPortSeparators, start);
        if (end == std::string_view::npos) end = list.size();
        std::string_view entry = trimmed(list.substr(start, end - start));
        if (!entry.empty()) {
            std::string path = entry.front() == '/' ? std::string(entry) : "/dev/" + std::string(entry);
            if (std::find(ports.begin(), ports.end(), path) == ports.end()) ports.push_back(std::move(path));
        }
        start = end + 1;
    }
    return ports;
}

bool NaturalLess(std::string_view a, std::string_view b) {
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Digit runs are compared as numbers: leading zeros are dropped (keeping one digit), then
        // the shorter run is smaller, and runs of equal length compare as text. For example, "2"
        // against "10" is decided by length, 1 < 2.
        if (digit(a[i]) && digit(b[j])) {
            size_t ie = i, je = j;
            while (ie < a.size() && digit(a[ie])) ++ie;
            while (je < b.size() && digit(b[je])) ++je;
            std::string_view na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            // Equal numbers such as "007" and "7" do not decide; comparison goes on after both
            // runs. This means "a007" and "a7" are neither less than the other.
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When all compared parts are equal, the string with less left over is smaller, so "tty" comes
    // before "ttyS".
    return (a.size() - i) < (b.size() - j);
}

} // namespace tessel::ports
