/*
 * Keeps the key table with its defaults, works out the per-user folder, and reads and writes the
 * process's INI profile through QSettings. Every Profile getter and writer passes through read or
 * write below, which take one mutex, open the file at the shared path afresh and address a key as
 * "Section/Key". Until SetPath stores a path, reads come back invalid so callers get defaults, and
 * writes return false.
 */
#include "base/Profile.h"

#include <QDir>
#include <QSettings>
#include <QString>

#include <cstdlib>
#include <mutex>

namespace tessel {

// Defaults are kept as text even for integers; the rows flagged as text all default to an empty
// string.
const ProfileKey kProfileKeys[] = {
    {ini::LastConfig, "Debug", "0", false},
    {ini::LastConfig, "Animation", "0", false},
    {ini::LastConfig, "RunApp", "", true},
    {ini::LastConfig, "SettingsPos", "", true},
    {ini::LastConfig, "DSP_Pos", "", true},
    {ini::LastConfig, "Color_Pos", "", true},
    {ini::LastConfig, "VidAmpPos", "", true},
    {ini::LastConfig, "IOPos", "", true},
    {ini::LastConfig, "TriggerPos", "", true},
    {ini::LastConfig, "PulsePos", "", true},
    {ini::LastConfig, "ExposurePos", "", true},
    {ini::LastConfig, "AOIPos", "", true},
    {ini::LastConfig, "TestPos", "", true},
    {ini::LastConfig, "StrobePos", "", true},
    {ini::LastConfig, "VidAmp", "1", false},
    {ini::LastConfig, "IO", "1", false},
    {ini::LastConfig, "Trigger", "1", false},
    {ini::LastConfig, "Pulse", "1", false},
    {ini::LastConfig, "Exposure", "1", false},
    {ini::LastConfig, "AOI", "1", false},
    {ini::LastConfig, "Test", "1", false},
    {ini::LastConfig, "Strobe", "1", false},
    {ini::LastConfig, "Settings", "1", false},
    {ini::LastConfig, "DSP", "1", false},
    {ini::LastConfig, "Color", "1", false},
    {ini::LastConfig, "DisablePolling", "1", false},
    {ini::LastConfig, "PollingTime", "2000", false},
    {ini::Communications, "Timeout", "50", false},
    {ini::Communications, "CheckErrorDisabled", "1", false}, // the terminal reads it with 0
    {ini::Communications, "RIT", "20", false},
    {ini::Communications, "RTTC", "30", false},
    {ini::Communications, "RTTM", "20", false},
    {ini::Communications, "WTTC", "100", false},
    {ini::Communications, "WTTM", "100", false},
    {ini::Communications, "BaudRate", "115200", false},
    {ini::Communications, "Factory", "0", false},
    {ini::Communications, "Last Port", "5", false},
    {ini::Communications, "COMPorts", "1", false},
};
// The count follows from the array size, so it stays right when rows are added.
const size_t kProfileKeyCount = sizeof(kProfileKeys) / sizeof(kProfileKeys[0]);

// A linear scan; string_view compares characters, not pointers, so any spelling of the names
// matches, and an unknown pair gives nullptr.
const ProfileKey* FindProfileKey(std::string_view section, std::string_view key) {
    for (const auto& k : kProfileKeys)
        if (section == k.section && key == k.key) return &k;
    return nullptr;
}

std::string UserFolderPath() {
    QString base = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    // An empty or relative XDG_DATA_HOME is ignored, so a value such as "data" falls back to the
    // home folder's .local/share.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/share";
    return QDir::cleanPath(base + "/Norvex/Tessel").toStdString() + "/";
}

std::string CreateUserFolder() {
    std::string path = UserFolderPath();
    // mkpath also succeeds when the folder already exists, so repeated calls return the same path.
    if (!QDir().mkpath(QString::fromStdString(path))) return {};
    return path;
}

namespace {
std::mutex g_profileMutex;
std::string g_profilePath; // the application's profile, empty until a link makes one

QString keyPath(const char* section, const char* key) {
    return QString("%1/%2").arg(section, key);
}

// The mutex covers the whole open, set and sync, so two writers never touch the file at once; sync
// runs before the status check so a failed save shows in the result.
bool write(const char* section, const char* key, const QVariant& value) {
    std::lock_guard lock(g_profileMutex);
    if (g_profilePath.empty()) return false;
    QSettings s(QString::fromStdString(g_profilePath), QSettings::IniFormat);
    s.setValue(keyPath(section, key), value);
    s.sync();
    return s.status() == QSettings::NoError;
}

// An invalid result means either that no path is set or that the key is absent, and the getters
// treat both alike.
QVariant read(const char* section, const char* key) {
    std::lock_guard lock(g_profileMutex);
    if (g_profilePath.empty()) return {};
    QSettings s(QString::fromStdString(g_profilePath), QSettings::IniFormat);
    return s.value(keyPath(section, key));
}
} // namespace

void Profile::SetPath(const std::string& path) {
    std::lock_guard lock(g_profileMutex);
    g_profilePath = path;
}

std::string Profile::Path() {
    std::lock_guard lock(g_profileMutex);
    return g_profilePath;
}

int Profile::GetInt(const char* section, const char* key) {
    const ProfileKey* k = FindProfileKey(section, key);
    // An unknown key reads as 0; Communications/Timeout with nothing stored gives the table's 50.
    return GetInt(section, key, k ? std::atoi(k->defaultValue) : 0);
}

std::string Profile::GetString(const char* section, const char* key) {
    const ProfileKey* k = FindProfileKey(section, key);
    return GetString(section, key, k ? k->defaultValue : "");
}

int Profile::GetInt(const char* section, const char* key, int defaultValue) {
    QVariant v = read(section, key);
    if (!v.isValid()) return defaultValue;
    bool ok = false;
    // With base 0 after trimming, " 0x20 " reads as 32 and "010" as 8; text that is no integer,
    // such as "abc", gives the default.
    int n = v.toString().trimmed().toInt(&ok, 0);
    return ok ? n : defaultValue;
}

std::string Profile::GetString(const char* section, const char* key, const std::string& defaultValue) {
    QVariant v = read(section, key);
    if (!v.isValid()) return defaultValue;
    // A hand-written value with unquoted commas reads as a list: give it back
    // as it was written.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(", ").toStdString();
    return v.toString().toStdString();
}

bool Profile::WriteInt(const char* section, const char* key, int value) {
    return write(section, key, value);
}

bool Profile::WriteString(const char* section, const char* key, const std::string& value) {
    return write(section, key, QString::fromStdString(value));
}

} // namespace tessel
