#include "monitor/service/systemdservicemanager.h"

#include <QMap>

#include "monitor/service/commandrunner.h"
#include "monitor/service/services.h"

namespace {

QMap<QByteArray, QByteArray> Properties(const QByteArray &output)
{
    QMap<QByteArray, QByteArray> values;
    for (const QByteArray &line : output.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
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
    return r.Succeeded() ? r.Output : QByteArray();
}

bool TSystemdServiceManager::OpenServiceConnection(const QString &serviceName)
{
    unit_ = services::UnitOfService(serviceName);
    const QByteArray load = Properties(Show()).value("LoadState");
    return !load.isEmpty() && load != "not-found" && load != "error";
}

int TSystemdServiceManager::StateOfShowOutput(const QByteArray &output)
{
    const auto values = Properties(output);
    if (values.value("LoadState") != "loaded")
        return ssNotInstalled;
    const QByteArray active = values.value("ActiveState");
    if (active == "active" || active == "reloading")
        return ssRunning;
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
    return !unit_.isEmpty() &&
           RunCommand(systemctl_, {QStringLiteral("start"), QStringLiteral("--no-block"), QStringLiteral("--no-ask-password"), unit_}, TimeoutMs)
               .Succeeded();
}

bool TSystemdServiceManager::StopService()
{
    return !unit_.isEmpty() &&
           RunCommand(systemctl_, {QStringLiteral("stop"), QStringLiteral("--no-block"), unit_}, StopTimeoutMs).Succeeded();
}
