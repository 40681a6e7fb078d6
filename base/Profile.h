// The per-user folder and the "Tessel.ini" profile.
#pragma once

#include <string>
#include <string_view>

namespace tessel {

// "$XDG_DATA_HOME/Norvex/Tessel/" (default "~/.local/share/Norvex/Tessel/"), with a
// trailing separator. Does not create anything.
std::string UserFolderPath();
// Creates the per-user folder with all missing levels; returns its path, or an
// empty text when it cannot be created.
std::string CreateUserFolder();

// Section and key names, so that every reader and writer spells them alike.
namespace ini {
inline constexpr const char* LastConfig = "LastConfig";
inline constexpr const char* Communications = "Communications";
} // namespace ini

struct ProfileKey {
    const char* section;
    const char* key;
    const char* defaultValue; // integers written as text
    bool isText;
};

// Every key of the profile with its default.
extern const ProfileKey kProfileKeys[];
extern const size_t kProfileKeyCount;
const ProfileKey* FindProfileKey(std::string_view section, std::string_view key);

// The application's profile. SetProfilePath makes a file the profile of the
// process (the camera link does this when it is constructed); before that,
// reads return the defaults and writes are dropped.
class Profile {
public:
    static void SetPath(const std::string& path);
    static std::string Path();

    // Reads with the default of the key table (0 / empty for unknown keys).
    static int GetInt(const char* section, const char* key);
    static std::string GetString(const char* section, const char* key);
    // Reads with a caller's default (keys whose default depends on the reader).
    static int GetInt(const char* section, const char* key, int defaultValue);
    static std::string GetString(const char* section, const char* key, const std::string& defaultValue);

    // Writes go to the file at once; false when the file cannot be written.
    static bool WriteInt(const char* section, const char* key, int value);
    static bool WriteString(const char* section, const char* key, const std::string& value);
};

} // namespace tessel
