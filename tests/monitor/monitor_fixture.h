#pragma once
// What the server monitor's tests share: a stand-in service manager, a fake `systemctl` written
// by the test, a recorder of detached starts (pkexec), and a program folder with the window made
// over it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>
#include <memory>

#include "core/files/textfile.h"
#include "monitor/elevation.h"
#include "monitor/monitorform.h"
#include "monitor/service/servicemanager.h"
#include "support/library_fixture.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace monitortest {

// Answers as a service manager would, from a table of states; keeps every call.
class StandInServiceManager : public TServiceManager {
public:
    bool Answers = true;
    bool AcceptStart = true;
    bool AcceptStop = true;
    QMap<QString, int> States; // a service missing here is unknown
    QStringList Calls;

    bool Connect() override
    {
        Calls << "Connect";
        return Answers;
    }
    bool OpenServiceConnection(const QString &name) override
    {
        Calls << "Open " + name;
        open_ = name;
        return States.contains(name);
    }
    int GetStatus() override { return States.value(open_, ssNotInstalled); }
    bool StartService() override
    {
        Calls << "Start " + open_;
        return AcceptStart;
    }
    bool StopService() override
    {
        Calls << "Stop " + open_;
        return AcceptStop;
    }
    // The units that run RunningProgram, their states from States by the unit's name.
    QString RunningProgram;
    QList<FoundUnit> Units;
    QList<FoundUnit> UnitsRunning(const QString &program) override
    {
        QList<FoundUnit> found;
        if (program != RunningProgram)
            return found;
        for (FoundUnit u : Units) {
            u.State = States.value(u.Unit, ssNotInstalled);
            found << u;
        }
        return found;
    }

private:
    QString open_;
};

// Writes an executable shell script standing in for systemctl: each call appends its arguments to
// log, then runs body (sh; "$1" is the first argument).
inline QString WriteFakeSystemctl(const QString &path, const QString &log, const QString &body)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log + "'\n" + body + "\n").toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Records what would have been started detached (pkexec and its arguments).
class DetachedStartRecorder {
public:
    DetachedStartRecorder()
    {
        previous_ = SetDetachedStartFunction([this](const QString &program, const QStringList &args) {
            Starts << QStringList{program} + args;
            return true;
        });
    }
    ~DetachedStartRecorder() { SetDetachedStartFunction(previous_); }
    QList<QStringList> Starts;

private:
    DetachedStartFunction previous_;
};

// A program folder and the window over it, with a stand-in service manager. The installer path
// is a file only root can change (a system program), so that a refused start reaches pkexec.
class MonitorFormTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        app = Path() + "app/";
        QDir().mkpath(app + "data/db");
    }

    // Makes the window; call MakeServerProgram() or the like before.
    TMonitorForm &Form()
    {
        if (!form) {
            form = std::make_unique<TMonitorForm>(app);
            auto owned = std::make_unique<StandInServiceManager>();
            services = owned.get();
            form->Services = std::move(owned);
            form->FirebirdServerPath = Path() + "no-firebird-here";
            form->InstallerPath = SystemInstaller();
            form->ProgramsFolder = Path() + "bin/";
            // No port of this machine counts unless a test asks.
            form->PortInUseCheck = [](int) { return false; };
        }
        return *form;
    }

    static QString SystemInstaller()
    {
        for (const char *p : {"/usr/bin/true", "/bin/true"})
            if (QFileInfo(p).isFile() && OnlyRootCanChange(p))
                return QFileInfo(p).canonicalFilePath();
        return {};
    }

    void MakeServerProgram() { WriteFile("app/drummark", "#!/bin/sh\n"); }

    QString app;
    std::unique_ptr<TMonitorForm> form;
    StandInServiceManager *services = nullptr;
    testsupport::MessageRecorder messages;
    DetachedStartRecorder starts;
};

inline QString ScreenshotDir()
{
    const QString dir = testsupport::BinDir() + "/../screenshots/";
    QDir().mkpath(dir);
    return dir;
}

} // namespace monitortest
