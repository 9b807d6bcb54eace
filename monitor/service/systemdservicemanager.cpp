/*
 * Answers the monitor's questions by running systemctl and reading its key=value output.
 * OpenServiceConnection sets the unit that GetStatus, StartService and StopService act on; while
 * none is set they give ssNotInstalled or false. GetStatus asks systemctl anew at each call.
 * UnitsRunning goes the other way, from a program's path to the units that start it, and reads
 * their states with the same StateOfShowOutput.
 */
#include "monitor/service/systemdservicemanager.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include "monitor/service/commandrunner.h"
#include "monitor/service/services.h"

namespace {

QMap<QByteArray, QByteArray> Properties(const QByteArray &output)
{
    QMap<QByteArray, QByteArray> values;
    for (const QByteArray &line : output.split('\n')) {
        // Only the first "=" parts key and value, so "ExecStart={ path=/usr/bin/x ; }" keeps the
        // second one in its value. Lines without a key are skipped, and of a repeated key the last
        // value stays.
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
}

// The same file, whichever of its names a unit gives (/bin and /usr/bin are one folder on Debian).
bool SameProgram(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist; without the first test two
    // missing programs would count as the same.
    return !ca.isEmpty() && ca == cb;
}

} // namespace

TSystemdServiceManager::TSystemdServiceManager(QString systemctl) : systemctl_(std::move(systemctl)) {}

bool TSystemdServiceManager::Connect()
{
    // Without systemd as init, systemctl says so and fails; a hanging bus is cut off.
    const CommandResult r = RunCommand(systemctl_, {QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("Version")}, TimeoutMs);
    return r.Succeeded() && r.Output.startsWith("Version=");
}

QByteArray TSystemdServiceManager::Show() const
{
    const CommandResult r = RunCommand(
        systemctl_, {QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("LoadState"), QStringLiteral("-p"), QStringLiteral("ActiveState"), unit_},
        TimeoutMs);
    // A failure gives empty output, hence no properties: OpenServiceConnection then returns false
    // and GetStatus ssNotInstalled.
    return r.Succeeded() ? r.Output : QByteArray();
}

bool TSystemdServiceManager::OpenServiceConnection(const QString &serviceName)
{
    // The unit stays selected even when the result is false. A masked unit counts as known here,
    // though StateOfShowOutput gives ssNotInstalled for it.
    unit_ = services::UnitOfService(serviceName);
    const QByteArray load = Properties(Show()).value("LoadState");
    return !load.isEmpty() && load != "not-found" && load != "error";
}

int TSystemdServiceManager::StateOfShowOutput(const QByteArray &output)
{
    const auto values = Properties(output);
    // Must come before ActiveState: for a unit it does not know, systemctl show still succeeds and
    // says "inactive", which would read as stopped.
    if (values.value("LoadState") != "loaded")
        return ssNotInstalled;
    const QByteArray active = values.value("ActiveState");
    if (active == "active" || active == "reloading")
        return ssRunning;
    // A failed unit is not running and can be started again, so it counts as stopped.
    if (active == "inactive" || active == "failed")
        return ssStopped;
    if (active == "activating")
        return ssStartPending;
    if (active == "deactivating")
        return ssStopPending;
    return ssNotInstalled;
}

int TSystemdServiceManager::GetStatus()
{
    return unit_.isEmpty() ? ssNotInstalled : StateOfShowOutput(Show());
}

bool TSystemdServiceManager::StartService()
{
    // With --no-block success means that the job is queued, not that the service is up.
    // --no-ask-password keeps systemctl from stopping at a password prompt.
    return !unit_.isEmpty() &&
           RunCommand(systemctl_, {QStringLiteral("start"), QStringLiteral("--no-block"), QStringLiteral("--no-ask-password"), unit_}, TimeoutMs)
               .Succeeded();
}

bool TSystemdServiceManager::StopService()
{
    return !unit_.isEmpty() &&
           RunCommand(systemctl_, {QStringLiteral("stop"), QStringLiteral("--no-block"), unit_}, StopTimeoutMs).Succeeded();
}

QList<FoundUnit> TSystemdServiceManager::UnitsOfShowOutput(const QByteArray &output, const QString &program)
{
    // One block of properties a unit, the blocks parted by an empty line; an ExecStart reads
    // "{ path=/usr/bin/quorbis ; argv[]=/usr/bin/quorbis --listen ... ; ... }".
    static const QRegularExpression path(QStringLiteral("(?:^|[{;])\\s*path=([^;]*[^;\\s])\\s*;"));
    QList<FoundUnit> found;
    for (const QString &text : QString::fromLocal8Bit(output).split(QStringLiteral("\n\n"))) {
        const QByteArray block = text.toLocal8Bit();
        const auto values = Properties(block);
        // Text without an Id, such as what follows the last separator, is not a unit.
        const QByteArray id = values.value("Id");
        if (id.isEmpty())
            continue;
        // "path=" counts only at the start or after "{" or ";", so an argument such as --path=/x
        // is not taken for the program. The example above yields "/usr/bin/quorbis", without the
        // space before the semicolon.
        const QRegularExpressionMatch m = path.match(QString::fromLocal8Bit(values.value("ExecStart")));
        if (!m.hasMatch() || !SameProgram(m.captured(1), program))
            continue;
        found.append({QString::fromLocal8Bit(id), QString::fromLocal8Bit(values.value("FragmentPath")), StateOfShowOutput(block)});
    }
    return found;
}

QList<FoundUnit> TSystemdServiceManager::UnitsRunning(const QString &program)
{
    const CommandResult list = RunCommand(systemctl_,
                                          {QStringLiteral("list-unit-files"), QStringLiteral("--type=service"),
                                           QStringLiteral("--no-legend"), QStringLiteral("--no-pager")},
                                          TimeoutMs);
    if (!list.Succeeded())
        return {};
    QStringList units;
    for (const QByteArray &line : list.Output.split('\n')) {
        // The columns are padded with spaces; simplified() makes them single, so "cron.service
        // enabled" gives "cron.service".
        const QString unit = QString::fromLocal8Bit(line.simplified().split(' ').value(0));
        // A name with "@" is a template or an instance of one, such as "getty@.service"; a
        // template cannot be shown without an instance name.
        if (unit.endsWith(QLatin1String(".service")) && !unit.contains(QLatin1Char('@')))
            units << unit;
    }
    // Without unit names, systemctl show would print the properties of the manager itself.
    if (units.isEmpty())
        return {};
    // One call asks for all units at once, so the time limit covers the whole list. After "--" no
    // name can be read as an option.
    const CommandResult show = RunCommand(systemctl_,
                                          QStringList{QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("Id"),
                                                      QStringLiteral("-p"), QStringLiteral("LoadState"), QStringLiteral("-p"),
                                                      QStringLiteral("ActiveState"), QStringLiteral("-p"),
                                                      QStringLiteral("FragmentPath"), QStringLiteral("-p"),
                                                      QStringLiteral("ExecStart"), QStringLiteral("--")} +
                                              units,
                                          TimeoutMs);
    return show.Succeeded() ? UnitsOfShowOutput(show.Output, program) : QList<FoundUnit>();
}
