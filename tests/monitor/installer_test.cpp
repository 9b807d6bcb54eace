// The service installer's work in a temporary unit folder with a fake systemctl: the web search
// server's unit written for the user who asked, the refusals, Firebird's packaged unit left as it
// is, and the check that keeps pkexec away from an installer others could change.
#include <QProcess>
#include <QRegularExpression>
#include <grp.h>
#include <pwd.h>

#include "monitor/service/serviceinstaller.h"
#include "monitor/service/services.h"
#include "monitor_fixture.h"

using monitortest::WriteFakeSystemctl;

namespace {

// An unprivileged account every Debian system has.
constexpr qint64 kNobody = 65534;

class InstallerTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        QDir().mkpath(Path() + "units");
        QDir().mkpath(Path() + "opt");
        WriteFile("opt/quorbis", "#!/bin/sh\n");
        request.ProgramFolder = Path() + "opt/";
        request.UnitFolder = Path() + "units/";
        request.Systemctl = WriteFakeSystemctl(Path() + "systemctl", Path() + "calls.log", "exit 0");
        request.AskingUid = kNobody;
        request.TimeoutMs = 10000;
    }
    QString Run(const QString &action, const QString &name)
    {
        request.Action = action;
        request.ServiceName = name;
        return RunServiceInstaller(request);
    }
    QStringList Calls() const { return QString::fromUtf8(ReadFile("calls.log")).split('\n', Qt::SkipEmptyParts); }
    QStringList Units() const { return QDir(Path() + "units").entryList(QDir::Files | QDir::System); }

    ServiceInstallRequest request;
};

QString AccountName(qint64 uid, QString *group)
{
    const passwd *pw = getpwuid(uid_t(uid));
    if (!pw)
        return {};
    const struct group *gr = getgrgid(pw->pw_gid);
    *group = gr ? QString::fromLocal8Bit(gr->gr_name) : QString();
    return QString::fromLocal8Bit(pw->pw_name);
}

TEST_F(InstallerTest, WritesTheWebSearchUnitForTheUserWhoAskedAndStartsIt)
{
    QString group;
    const QString user = AccountName(kNobody, &group);
    if (user.isEmpty())
        GTEST_SKIP() << "no account " << kNobody;
    // A unit of the service's own name, as an administrator or a package put it in place, stays
    // as it is: the installer's unit has a name of its own.
    WriteFile("units/zEZ_Eraver.service", "[Service]\nUser=vestarel\nExecStart=/usr/bin/quorbis --listen 127.0.0.1\n");
    const QByteArray theirs = ReadFile("units/zEZ_Eraver.service");
    ASSERT_EQ(Run("install", "zEZ_Eraver"), "");
    EXPECT_EQ(ReadFile("units/zEZ_Eraver.service"), theirs);
    const QString unit = QString::fromUtf8(ReadFile("units/ovintrop-zEZ_Eraver.service"));
    const QStringList lines = unit.split('\n');
    EXPECT_TRUE(lines.contains("User=" + user)) << unit.toStdString();
    EXPECT_TRUE(lines.contains("Group=" + group)) << unit.toStdString();
    EXPECT_TRUE(lines.contains("ExecStart=\"" + Path() + "opt/quorbis\"")) << unit.toStdString();
    EXPECT_TRUE(lines.contains("WorkingDirectory=" + Path() + "opt")) << unit.toStdString();
    EXPECT_TRUE(lines.contains("Description=Brevant SmartPhone Search Module (quorbis)")) << unit.toStdString();
    // The user's folders may lie anywhere, in the home too: the system's folders stay read-only,
    // and the template's folder settings, which name the package's folder, are left out.
    EXPECT_TRUE(lines.contains("ProtectSystem=full")) << unit.toStdString();
    for (const char *key : {"ProtectHome=", "ReadWritePaths=", "StateDirectory="})
        EXPECT_TRUE(lines.filter(QRegularExpression(QString("^") + key)).isEmpty()) << key << unit.toStdString();
    // Every other setting of the template comes along, each once.
    const QStringList own = {"User",        "Group",         "ExecStart",   "WorkingDirectory",
                             "Description", "ProtectSystem", "ProtectHome", "ReadWritePaths"};
    for (const QString &templateLine : ModuleUnitTemplate().split('\n')) {
        const QString key = templateLine.section('=', 0, 0);
        if (templateLine.startsWith('#') || templateLine.isEmpty() || own.contains(key))
            continue;
        EXPECT_EQ(lines.count(templateLine.trimmed()), 1) << templateLine.toStdString();
    }
    EXPECT_EQ(QFileInfo(Path() + "units/ovintrop-zEZ_Eraver.service").permissions() &
                  (QFile::WriteGroup | QFile::WriteOther),
              0);
    EXPECT_EQ(Calls(), QStringList({"daemon-reload", "enable --now ovintrop-zEZ_Eraver.service"}));

    QFile::remove(Path() + "calls.log");
    ASSERT_EQ(Run("uninstall", "zEZ_Eraver"), "");
    EXPECT_EQ(Units(), QStringList({"zEZ_Eraver.service"}));
    EXPECT_EQ(ReadFile("units/zEZ_Eraver.service"), theirs);
    EXPECT_EQ(Calls(), QStringList({"disable --now ovintrop-zEZ_Eraver.service", "daemon-reload"}));
}

TEST_F(InstallerTest, RefusesWhatItMustNotInstall)
{
    WriteFile("elsewhere/lunquist", "#!/bin/sh\n");
    QFile::link(Path() + "elsewhere/lunquist", Path() + "opt/lunquist");
    const struct {
        const char *name;
        qint64 uid;
        const char *why;
    } cases[] = {
        {"sshd", kNobody, "Unknown service"},
        {"../../zEZ_Eraver", kNobody, "Unknown service"},
        {"zEZ_Eraver", 0, "never runs as root"},
        {"zEZ_Eraver", -1, "No asking user"},
        {"VE_Zarazo", kNobody, "is a link"},
        {"Vodirirodad_Idadad", kNobody, "not in the program folder"},
    };
    for (const auto &c : cases) {
        request.AskingUid = c.uid;
        EXPECT_TRUE(Run("install", c.name).contains(c.why)) << c.name;
    }
    EXPECT_TRUE(Units().isEmpty());
    EXPECT_TRUE(Calls().isEmpty());

    // The command line names an action and a service and nothing else: no folder of the caller's.
    ServiceInstallRequest parsed;
    EXPECT_EQ(ParseInstallerArguments({"install", "zEZ_Eraver"}, parsed), "");
    EXPECT_EQ(parsed.ServiceName, "zEZ_Eraver");
    EXPECT_NE(ParseInstallerArguments({"install", "zEZ_Eraver", "/tmp/evil/"}, parsed), "");
    EXPECT_NE(ParseInstallerArguments({"remove", "zEZ_Eraver"}, parsed), "");
    EXPECT_NE(ParseInstallerArguments({"install", "sshd"}, parsed), "");
}

TEST_F(InstallerTest, FirebirdsPackagedUnitIsOnlyEnabledOrDisabled)
{
    WriteFile("units/firebird3.0.service", "[Service]\nExecStart=/usr/sbin/fbguard\n");
    const QByteArray before = ReadFile("units/firebird3.0.service");
    request.AskingUid = 0; // no unit of ours runs, so who asked does not matter
    ASSERT_EQ(Run("install", "firebird3.0"), "");
    ASSERT_EQ(Run("uninstall", "firebird3.0"), "");
    EXPECT_EQ(Calls(), QStringList({"enable --now firebird3.0.service", "disable --now firebird3.0.service"}));
    EXPECT_EQ(Units(), QStringList({"firebird3.0.service"}));
    EXPECT_EQ(ReadFile("units/firebird3.0.service"), before);
}

TEST_F(InstallerTest, AFailingSystemctlIsReported)
{
    request.Systemctl = WriteFakeSystemctl(Path() + "systemctl", Path() + "calls.log",
                                           "echo 'Access denied' >&2; exit 4");
    const QString error = Run("install", "zEZ_Eraver");
    EXPECT_TRUE(error.contains("daemon-reload")) << error.toStdString();
    EXPECT_TRUE(error.contains("Access denied")) << error.toStdString();
}

TEST_F(InstallerTest, TheUnitCarriesPathsAsUnitSyntaxNeedsThem)
{
    const QString unit = ModuleUnitText("[Unit]\nDescription=x\n[Service]\nType=simple\n", "D 100%", "/opt/a b$c%d/quorbis",
                                        "ann", "staff");
    const QStringList lines = unit.split('\n');
    EXPECT_TRUE(lines.contains("ExecStart=\"/opt/a b$$c%%d/quorbis\"")) << unit.toStdString();
    EXPECT_TRUE(lines.contains("WorkingDirectory=/opt/a b$c%%d")) << unit.toStdString();
    EXPECT_TRUE(lines.contains("Description=D 100%%")) << unit.toStdString();
    // A template without them still gets the user and the program: never root by default.
    EXPECT_TRUE(lines.contains("User=ann")) << unit.toStdString();
    EXPECT_TRUE(lines.contains("Group=staff")) << unit.toStdString();
    EXPECT_EQ(lines.indexOf("ExecStart=\"/opt/a b$$c%%d/quorbis\""), lines.indexOf("[Service]") + 4);
}

TEST_F(InstallerTest, TheInstallerProgramRefusesBeforeItTouchesAnything)
{
    const QString installer = testsupport::BinDir() + "/" + services::InstallerProgram;
    ASSERT_TRUE(QFileInfo(installer).isFile());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("PKEXEC_UID");
    p.setProcessEnvironment(env);
    for (const QStringList &args : {QStringList{"install", "sshd"}, QStringList{"install", "zEZ_Eraver"},
                                    QStringList{"install", "zEZ_Eraver", Path()}}) {
        p.start(installer, args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 1) << args.join(' ').toStdString();
        EXPECT_FALSE(p.readAllStandardError().isEmpty());
    }
}

TEST_F(InstallerTest, PkexecRunsOnlyAnInstallerNoOneButRootCanChange)
{
    testsupport::MessageRecorder messages;
    monitortest::DetachedStartRecorder starts;
    const QString open = WriteFile("open/ovintrop-install", "#!/bin/sh\n");
    QFile(open).setPermissions(QFile::Permissions(0x7777));
    QString why;
    EXPECT_FALSE(OnlyRootCanChange(open, &why));
    EXPECT_TRUE(why.contains(open)) << why.toStdString();
    EXPECT_FALSE(RunElevated(open, {"install", "zEZ_Eraver"}));
    EXPECT_TRUE(starts.Starts.isEmpty());
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains("can be changed by others than root")) << messages.texts[0].toStdString();
    EXPECT_FALSE(OnlyRootCanChange(Path() + "missing"));

    // A folder above it that others may write is as bad as the file itself.
    const QString inOpenFolder = WriteFile("openfolder/ovintrop-install", "#!/bin/sh\n");
    QFile(inOpenFolder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile(Path() + "openfolder").setPermissions(QFile::Permissions(0x7777));
    EXPECT_FALSE(OnlyRootCanChange(inOpenFolder));

    const QString system = QFileInfo("/usr/bin/true").canonicalFilePath();
    if (system.isEmpty() || !OnlyRootCanChange(system))
        GTEST_SKIP() << "no program here that only root can change";
    EXPECT_TRUE(RunElevated(system, {"install", "zEZ_Eraver"}));
    EXPECT_EQ(starts.Starts, QList<QStringList>({{"pkexec", system, "install", "zEZ_Eraver"}}));
}

// A failed install (no systemd, a refused enable) leaves no unit that a later look would take
// for an installed service.
TEST_F(InstallerTest, AFailedInstallLeavesNothingBehind)
{
    QString group;
    if (AccountName(kNobody, &group).isEmpty())
        GTEST_SKIP() << "no account " << kNobody;
    for (const char *body : {"echo 'System has not been booted with systemd' >&2; exit 1",
                             "case \"$1\" in enable) echo 'Failed to enable unit' >&2; exit 1 ;; esac; exit 0"}) {
        SCOPED_TRACE(body);
        QFile::remove(Path() + "calls.log");
        request.Systemctl = WriteFakeSystemctl(Path() + "systemctl", Path() + "calls.log", body);
        EXPECT_NE(Run("install", "zEZ_Eraver"), "");
        EXPECT_TRUE(Units().isEmpty()) << Units().join(' ').toStdString();
        EXPECT_EQ(Calls().value(Calls().size() - 1), "daemon-reload");
    }
}

// A unit an earlier monitor wrote under the service's own name (it hides the package's unit):
// moved to the monitor's own name, enabled again as it was, or removed; a unit of that name the
// monitor did not write is left as it is.
TEST_F(InstallerTest, AnEarlierMonitorsUnitOfTheOldNameIsMovedOrRemoved)
{
    const QByteArray earlier = "# Written by ovintrop-install of the server monitor; its uninstall removes it.\n"
                               "[Service]\nExecStart=\"/opt/vestarel/quorbis\"\n";
    WriteFile("units/zEZ_Eraver.service", earlier);
    ASSERT_EQ(Run("move-old", "zEZ_Eraver"), "");
    EXPECT_EQ(Units(), QStringList({"ovintrop-zEZ_Eraver.service"}));
    EXPECT_EQ(ReadFile("units/ovintrop-zEZ_Eraver.service"), earlier);
    EXPECT_EQ(Calls(), QStringList({"is-enabled --quiet zEZ_Eraver.service", "disable --now zEZ_Eraver.service",
                                    "daemon-reload", "enable --now ovintrop-zEZ_Eraver.service"}));

    // With the monitor's own unit in place the old one can only go.
    WriteFile("units/zEZ_Eraver.service", earlier);
    EXPECT_NE(Run("move-old", "zEZ_Eraver"), "");
    QFile::remove(Path() + "calls.log");
    request.Systemctl = WriteFakeSystemctl(Path() + "systemctl", Path() + "calls.log",
                                           "case \"$1\" in is-enabled) exit 1 ;; esac; exit 0");
    ASSERT_EQ(Run("remove-old", "zEZ_Eraver"), "");
    EXPECT_EQ(Units(), QStringList({"ovintrop-zEZ_Eraver.service"}));
    EXPECT_EQ(Calls(), QStringList({"is-enabled --quiet zEZ_Eraver.service", "disable --now zEZ_Eraver.service",
                                    "daemon-reload"}));

    // The package's or an administrator's unit of that name.
    QFile::remove(Path() + "calls.log");
    WriteFile("units/zEZ_Eraver.service", "[Service]\nExecStart=/usr/bin/quorbis\n");
    for (const char *action : {"move-old", "remove-old"})
        EXPECT_TRUE(Run(action, "zEZ_Eraver").contains("is not a unit of the server monitor")) << action;
    EXPECT_EQ(ReadFile("units/zEZ_Eraver.service"), "[Service]\nExecStart=/usr/bin/quorbis\n");
    EXPECT_TRUE(Calls().isEmpty());

    ServiceInstallRequest parsed;
    EXPECT_EQ(ParseInstallerArguments({"move-old", "zEZ_Eraver"}, parsed), "");
    EXPECT_EQ(ParseInstallerArguments({"remove-old", "VE_Zarazo"}, parsed), "");
    EXPECT_NE(ParseInstallerArguments({"remove-old", "firebird3.0"}, parsed), "");
}

} // namespace
