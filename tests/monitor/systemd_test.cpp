// The systemd form of the service manager against a fake systemctl that the test writes: the
// argument lists it passes, the state table, a system without systemd, and a call that hangs.
#include "monitor/service/commandrunner.h"
#include "monitor/service/systemdservicemanager.h"
#include "monitor_fixture.h"

using monitortest::WriteFakeSystemctl;

namespace {

// Runs TSystemdServiceManager, and in two tests RunCommand alone, against a shell script in the
// place of systemctl, so that no real systemd is needed. Manager() puts the script into the test's
// temporary folder with the body that the test gives. What the script prints and its exit status
// decide the states and results expected, while Calls() reads back the logged argument lists in
// the order of the calls.
class SystemdTest : public testsupport::TempDirTest {
protected:
    TSystemdServiceManager Manager(const QString &body)
    {
        return TSystemdServiceManager(WriteFakeSystemctl(Path() + "systemctl", Path() + "calls.log", body));
    }
    QStringList Calls() const { return QString::fromUtf8(ReadFile("calls.log")).split('\n', Qt::SkipEmptyParts); }
};

// For "show -p Version" the third argument is Version, so only the version is printed; with "show
// -p LoadState ..." it is LoadState, and the script goes on to report a loaded, active unit. A
// verb that the case does not list ends in exit 1, so an unexpected call fails.
const char *const kAnswering = R"(case "$1" in
  show)
    if [ "$3" = Version ]; then echo Version=252.22-1; exit 0; fi
    echo LoadState=loaded; echo ActiveState=active; exit 0 ;;
  start|stop) exit 0 ;;
esac
exit 1)";

TEST_F(SystemdTest, PassesTheArgumentListsOfEachCall)
{
    TSystemdServiceManager m = Manager(kAnswering);
    EXPECT_TRUE(StartServiceByName(m, "zEZ_Eraver"));
    EXPECT_TRUE(StopServiceByName(m, "firebird3.0"));
    // The script still says active after the stop, so ssRunning shows that the state is asked anew
    // and not concluded from the stop. The unit asked about is the last one opened.
    EXPECT_EQ(m.GetStatus(), ssRunning);
    // Seven calls: version, state and verb for the start, the same three for the stop, and one
    // more show from GetStatus, which asks for no version.
    EXPECT_EQ(Calls(), QStringList({
                           "show -p Version",
                           // The monitor's own unit, never the package's of the service's name.
                           "show -p LoadState -p ActiveState ovintrop-zEZ_Eraver.service",
                           "start --no-block --no-ask-password ovintrop-zEZ_Eraver.service",
                           "show -p Version",
                           // The suffix keeps "3.0" from being read as a unit type.
                           "show -p LoadState -p ActiveState firebird3.0.service",
                           "stop --no-block firebird3.0.service",
                           "show -p LoadState -p ActiveState firebird3.0.service",
                       }));
}

TEST_F(SystemdTest, StatesFollowTheUnitsLoadAndActiveStates)
{
    // An inactive unit is stopped when loaded but not installed when masked, so the load state
    // counts first. An active state that has no state of its own here, such as maintenance, also
    // gives ssNotInstalled.
    const struct {
        const char *load;
        const char *active;
        int state;
    } cases[] = {
        {"loaded", "active", ssRunning},         {"loaded", "reloading", ssRunning},
        {"loaded", "inactive", ssStopped},       {"loaded", "failed", ssStopped},
        {"loaded", "activating", ssStartPending}, {"loaded", "deactivating", ssStopPending},
        {"masked", "inactive", ssNotInstalled},  {"not-found", "inactive", ssNotInstalled},
        {"loaded", "maintenance", ssNotInstalled},
    };
    for (const auto &c : cases) {
        const QString out = QString("LoadState=%1\nActiveState=%2\n").arg(c.load, c.active);
        EXPECT_EQ(TSystemdServiceManager::StateOfShowOutput(out.toUtf8()), c.state) << c.load << " " << c.active;
        TSystemdServiceManager m = Manager(QString("echo LoadState=%1; echo ActiveState=%2").arg(c.load, c.active));
        // In this table only not-found makes the open fail. A masked unit opens although its state
        // is ssNotInstalled, so the return value and GetStatus are checked apart.
        const bool known = m.OpenServiceConnection("VE_Zarazo");
        EXPECT_EQ(known, QString(c.load) != "not-found") << c.load;
        EXPECT_EQ(m.GetStatus(), c.state) << c.load << " " << c.active;
    }
}

TEST_F(SystemdTest, ASystemWithoutSystemdDoesNotAnswer)
{
    // The script fails for any arguments. The calls after Connect() must cope without a
    // connection: the open and the start return false, and the state falls back to ssNotInstalled.
    TSystemdServiceManager m = Manager(R"(echo "System has not been booted with systemd as init system (PID 1). Can't operate." >&2
echo "Failed to connect to bus: Host is down" >&2
exit 1)");
    EXPECT_FALSE(m.Connect());
    EXPECT_FALSE(m.OpenServiceConnection("zEZ_Eraver"));
    EXPECT_EQ(m.GetStatus(), ssNotInstalled);
    EXPECT_FALSE(StartServiceByName(m, "zEZ_Eraver"));
}

TEST_F(SystemdTest, RefusedStartAndStopAreReported)
{
    // show succeeds, so the unit is found and false can come only from the failing start or stop.
    // It prints all three properties whatever is asked, and the extra Version line must not
    // disturb the state.
    TSystemdServiceManager m = Manager(R"(case "$1" in
  show) echo Version=252; echo LoadState=loaded; echo ActiveState=inactive; exit 0 ;;
esac
echo "Failed to start zEZ_Eraver.service: Access denied" >&2
exit 4)");
    EXPECT_FALSE(StartServiceByName(m, "zEZ_Eraver"));
    EXPECT_FALSE(StopServiceByName(m, "zEZ_Eraver"));
    EXPECT_EQ(m.GetStatus(), ssStopped);
}

TEST_F(SystemdTest, AHangingCallIsCutOff)
{
    // exec replaces the shell with sleep, so the process that is cut off is the sleeping one, with
    // no child left behind that holds the output open.
    TSystemdServiceManager m = Manager("exec sleep 60");
    m.TimeoutMs = 200;
    EXPECT_FALSE(m.Connect());
    EXPECT_EQ(m.GetStatus(), ssNotInstalled);

    // A hang counts as started and timed out, whereas a missing program is not started at all.
    const CommandResult r = RunCommand(Path() + "systemctl", {"show"}, 200);
    EXPECT_TRUE(r.Started);
    EXPECT_TRUE(r.TimedOut);
    EXPECT_FALSE(r.Succeeded());
}

TEST_F(SystemdTest, AMissingSystemctlDoesNotAnswer)
{
    TSystemdServiceManager m(Path() + "no-such-systemctl");
    EXPECT_FALSE(m.Connect());
    const CommandResult r = RunCommand(Path() + "no-such-systemctl", {}, 1000);
    EXPECT_FALSE(r.Started);
}

// The web search's units found by what they run: the package's unit (an earlier monitor's of the
// old name has the same name and is found the same way), the monitor's own, whichever name of the
// program they give; units of other programs or of another build's quorbis are left out, and
// template units are not asked.
TEST_F(SystemdTest, FindsTheUnitsThatRunTheProgramWhateverTheirName)
{
    WriteFile("bin/quorbis", "#!/bin/sh\n");
    WriteFile("other/quorbis", "#!/bin/sh\n");
    // The package's unit names the program through this link, so its path differs from bin/quorbis
    // as text and matches only once the link is resolved. other/quorbis has the same file name but
    // is another file.
    QFile::link(Path() + "bin", Path() + "linked");
    const QString body = QString(R"(case "$1" in
  list-unit-files)
    echo "ssh.service                 enabled enabled"
    echo "zEZ_Eraver.service          disabled enabled"
    echo "ovintrop-zEZ_Eraver.service enabled enabled"
    echo "getty@.service              enabled enabled"
    echo "copy.service                disabled enabled"
    exit 0 ;;
  show)
    cat <<END
Id=ssh.service
LoadState=loaded
ActiveState=active
FragmentPath=/lib/systemd/system/ssh.service
ExecStart={ path=/usr/sbin/sshd ; argv[]=/usr/sbin/sshd -D ; ignore_errors=no ; start_time=[n/a] ; stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }

Id=zEZ_Eraver.service
LoadState=loaded
ActiveState=inactive
FragmentPath=/usr/lib/systemd/system/zEZ_Eraver.service
ExecStart={ path=%1linked/quorbis ; argv[]=%1linked/quorbis --program-folder /var/lib/vestarel --listen 127.0.0.1 ; ignore_errors=no ; start_time=[n/a] ; stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }

Id=ovintrop-zEZ_Eraver.service
LoadState=loaded
ActiveState=active
FragmentPath=/etc/systemd/system/ovintrop-zEZ_Eraver.service
ExecStart={ path=%1bin/quorbis ; argv[]=%1bin/quorbis ; ignore_errors=no ; start_time=[n/a] ; stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }

Id=copy.service
LoadState=loaded
ActiveState=inactive
FragmentPath=/etc/systemd/system/copy.service
ExecStart={ path=%1other/quorbis ; argv[]=%1other/quorbis ; ignore_errors=no ; start_time=[n/a] ; stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }
END
    exit 0 ;;
esac
exit 1)").arg(Path());
    TSystemdServiceManager m = Manager(body);
    const QList<FoundUnit> found = m.UnitsRunning(Path() + "bin/quorbis");
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].Unit, "zEZ_Eraver.service");
    EXPECT_EQ(found[0].FragmentPath, "/usr/lib/systemd/system/zEZ_Eraver.service");
    EXPECT_EQ(found[0].State, ssStopped);
    EXPECT_EQ(found[1].Unit, "ovintrop-zEZ_Eraver.service");
    EXPECT_EQ(found[1].State, ssRunning);
    const QStringList calls = Calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], "list-unit-files --type=service --no-legend --no-pager");
    // One show asks about the four remaining units together, and blank lines part their answers.
    // The -- ends the options, so a unit name that starts with a dash is not taken for one.
    EXPECT_EQ(calls[1], "show -p Id -p LoadState -p ActiveState -p FragmentPath -p ExecStart -- ssh.service "
                        "zEZ_Eraver.service ovintrop-zEZ_Eraver.service copy.service");

    // A manager that does not answer finds nothing.
    EXPECT_TRUE(Manager("exit 1").UnitsRunning(Path() + "bin/quorbis").isEmpty());
}

} // namespace
