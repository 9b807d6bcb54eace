/*
 * Fills one record from the installation's settings file; the overload without a parameter only
 * works out the path and hands it to the other, so both apply the same owner test.
 */
#include "items/model/lookupsettings.h"

#include "core/files/credentials.h"
#include "core/files/folders.h"
#include "core/files/inifile.h"

LookupSettings ReadLookupSettings(const QString &settingsFile)
{
    LookupSettings s;
    // Tested before the file is parsed, so a refused file yields none of its values, not even the
    // hosts.
    if (!IsOwnerOnlySettingsFile(settingsFile))
        return s;
    const TIniFile ini(settingsFile);
    const QString section = QStringLiteral("Lookup");
    s.ServiceHost = ini.ReadString(section, QStringLiteral("ServiceHost")).trimmed();
    s.AccessKeyId = ini.ReadString(section, QStringLiteral("AccessKeyId")).trimmed();
    s.SecretKey = ini.ReadString(section, QStringLiteral("SecretKey")).trimmed();
    // Alone among the values, the marker keeps what ReadString returns, without trimming.
    s.MarkerValue = ini.ReadString(section, QStringLiteral("Marker"));
    s.Z3950GatewayHost = ini.ReadString(section, QStringLiteral("Z3950Gateway")).trimmed();
    s.StartPage = ini.ReadString(section, QStringLiteral("StartPage")).trimmed();
    return s;
}

LookupSettings ReadLookupSettings()
{
    QString folder = gFolders.AppDir;
    AddTrailingSlash(folder);
    // With no program folder the path stays empty, since the bare name would mean a file in the
    // current working folder.
    return ReadLookupSettings(folder.isEmpty() ? QString() : folder + QLatin1String(kLookupSettingsFileName));
}
