#pragma once

#include <QString>

namespace zelta {

// Installation settings (own-login credentials, server location, role
// password, where the embedded server lives). Read from the environment
// (ZELTA_<KEY>, upper case) first, then from the settings file named by
// ZELTA_CONFIG, else ~/.config/zelta/zelta.ini. Nothing here is ever logged.
class Settings {
public:
    static QString value(const QString& key, const QString& fallback = QString());
    static QString filePath();
};

namespace setting {
inline constexpr const char* DatabaseUser = "DB_USER";
inline constexpr const char* DatabasePassword = "DB_PASSWORD";
inline constexpr const char* DatabaseServer = "DB_SERVER";
inline constexpr const char* RolePassword = "ROLE_PASSWORD";
inline constexpr const char* ServerExtension = "SERVER_EXTENSION";
inline constexpr const char* PrintToFile = "PRINT_TO_FILE";
// Seconds a statement waits for what another session holds locked (10 when
// unset; fractions allowed, 0 for no wait).
inline constexpr const char* LockTimeout = "LOCK_TIMEOUT";
} // namespace setting

} // namespace zelta
