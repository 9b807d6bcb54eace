/*
 * Reads and writes the monitor's settings as "key=value" text lines, plus a separate list of
 * allowed addresses. The load functions return false when their ini file does not exist and leave
 * the options untouched; otherwise they overwrite the caller's values, so defaults must be set
 * before the call. The save functions build the lines afresh from the options alone. The folder is
 * joined to the file names as it stands, so it must end with a separator.
 */
#include "monitor/monitoroptions.h"

#include <QFileInfo>

#include "core/values/sqlutil.h"
#include "core/files/textfile.h"

namespace {

const char *const kServerIni = "brunmoss.ini";
const char *const kAddressFile = "brunmossip.txt";
const char *const kWebIni = "web_search.ini";

// The value of the first line "key=..." (key without regard to case); found says whether there was one.
QString ValueOf(const QStringList &lines, const QString &key, bool *found = nullptr)
{
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        // The key is not trimmed, so "Port =80" does not match "Port". Only the first "=" splits:
        // "Port=a=b" gives "a=b".
        if (eq > 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return line.mid(eq + 1);
        }
    }
    if (found)
        *found = false;
    return {};
}

bool Write(const QString &path, const QStringList &lines, QString *failedFile)
{
    if (WriteTextLines(path, lines))
        return true;
    if (failedFile)
        *failedFile = path;
    return false;
}

} // namespace

bool LoadServerOptions(const QString &appDir, ServerOptions &o)
{
    const QString ini = appDir + QLatin1String(kServerIni);
    if (!QFileInfo::exists(ini))
        return false;
    const QStringList lines = ReadTextLines(ini);
    const QString port = ValueOf(lines, QStringLiteral("Port"));
    if (!port.isEmpty())
        o.Port = port;
    const int timeout = SafeStrToInt(ValueOf(lines, QStringLiteral("SessionTimeout")));
    // Zero keeps the caller's timeout.
    if (timeout != 0)
        o.SessionTimeout = QString::number(timeout);
    o.IPAddrMode = SafeStrToInt(ValueOf(lines, QStringLiteral("IPAddrMode"))) == 1 ? 1 : 0;
    o.AllowedAddresses = ReadTextLines(appDir + QLatin1String(kAddressFile));
    return true;
}

bool LoadWebOptions(const QString &appDir, WebOptions &o)
{
    const QString ini = appDir + QLatin1String(kWebIni);
    if (!QFileInfo::exists(ini))
        return false;
    const QStringList lines = ReadTextLines(ini);
    bool found = false;
    const QString port = ValueOf(lines, QStringLiteral("Port"), &found);
    // Unlike the server's port, a line "Port=" with nothing after it counts and empties the
    // caller's value; only a missing line keeps it.
    if (found)
        o.WebSearchPort = port;
    const QString iport = ValueOf(lines, QStringLiteral("iPort"), &found);
    if (found)
        o.SmartPhonePort = iport;
    return true;
}

bool SaveServerOptions(const QString &appDir, const ServerOptions &o, QString *failedFile)
{
    QStringList lines;
    if (!o.Port.isEmpty())
        lines << QStringLiteral("Port=") + o.Port;
    if (!o.SessionTimeout.isEmpty())
        lines << QStringLiteral("SessionTimeout=") + o.SessionTimeout;
    lines << QStringLiteral("IPAddrMode=") + QString::number(o.IPAddrMode);
    // The address file is written only after the ini file succeeded, so failedFile names the first
    // failure. If the second write fails, the new ini file stays.
    return Write(appDir + QLatin1String(kServerIni), lines, failedFile) &&
           Write(appDir + QLatin1String(kAddressFile), o.AllowedAddresses, failedFile);
}

bool SaveWebOptions(const QString &appDir, const WebOptions &o, QString *failedFile)
{
    QStringList lines;
    if (!o.WebSearchPort.isEmpty())
        lines << QStringLiteral("Port=") + o.WebSearchPort;
    if (!o.SmartPhonePort.isEmpty())
        lines << QStringLiteral("iPort=") + o.SmartPhonePort;
    return Write(appDir + QLatin1String(kWebIni), lines, failedFile);
}
