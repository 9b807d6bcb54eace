#pragma once
// The service manager on a system run by systemd: every question is one `systemctl` call with an
// argument list and a time limit. Starting asks for no password (a refusal lets the monitor fall
// back to the installer, which asks once); stopping lets polkit ask.
#include <QByteArray>
#include <QString>

#include "monitor/service/servicemanager.h"

class TSystemdServiceManager : public TServiceManager {
public:
    explicit TSystemdServiceManager(QString systemctl = QStringLiteral("systemctl"));

    // Time limits of a call; a stop may wait for someone typing a password.
    int TimeoutMs = 10000;
    int StopTimeoutMs = 120000;

    bool Connect() override;
    bool OpenServiceConnection(const QString &serviceName) override;
    int GetStatus() override;
    bool StartService() override;
    bool StopService() override;
    // Every service unit file the manager knows (`list-unit-files`), asked in one `show` for the
    // program of its ExecStart; template units are left out.
    QList<FoundUnit> UnitsRunning(const QString &program) override;

    // The units of the output of `systemctl show -p Id -p LoadState -p ActiveState -p
    // FragmentPath -p ExecStart UNIT...` whose ExecStart runs program.
    static QList<FoundUnit> UnitsOfShowOutput(const QByteArray &output, const QString &program);

    // The state that the output of `systemctl show -p LoadState -p ActiveState` gives.
    static int StateOfShowOutput(const QByteArray &output);

private:
    QByteArray Show() const;

    QString systemctl_;
    QString unit_;
};
