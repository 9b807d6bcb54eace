#pragma once
// The database user and password of the installation, one setting for all four programs. The
// environment (ISC_USER / ISC_PASSWORD) wins, then a settings file of the installation that only
// its owner may read, then the built-in default. The password is never logged or shown.
#include <QString>

struct DbCredentials {
    QString User;
    QString Password;
};

// The name of the settings file in the program folder.
inline constexpr const char *kCredentialsFileName = "dbauth.ini";

// Whether a settings file that holds a secret may be read: it exists and no one but its owner may
// read it, or it is root's and its group may read it (a service's secret, root:<service group>
// 0640). A file that others may read is reported (its name, never its content) and refused.
bool IsOwnerOnlySettingsFile(const QString &settingsFile);

// Reads the setting now: environment (when not empty), then settingsFile (section "Database", keys "User" and
// "Password"), then the default. A file that others than its owner can read is ignored.
DbCredentials ReadDbCredentials(const QString &settingsFile);

// The setting of this process, read once from the program folder's settings file (the folder
// given to SetCredentialsFolder, else the folder of the executable).
DbCredentials GetDbCredentials();
void SetCredentialsFolder(const QString &appDir);
// The program folder's settings file that GetDbCredentials reads, whether it exists or not.
QString DbCredentialsFile();
// Forgets what was read so that the next GetDbCredentials reads again: a Retry after a refused
// login or an unreachable server, where the user may have mended the file or the environment.
void ResetDbCredentials();
// settingsFile when it exists and ReadDbCredentials ignores it because others than its owner may
// read it; "" otherwise.
QString IgnoredCredentialsFile(const QString &settingsFile);
