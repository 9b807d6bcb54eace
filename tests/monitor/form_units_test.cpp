// The monitor finds a web module's service by the program its unit runs, whatever the unit's
// name: the package's unit shows with its state and is started, never installed beside; a unit
// that an earlier monitor wrote under the old name is moved or removed after asking; and no
// module server of the monitor's is installed or started on a port another program listens on.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "monitor/service/services.h"
#include "monitor_fixture.h"
#include "support/screenshot.h"

using monitortest::MonitorFormTest;

namespace {

constexpr int kSmartPhone = 2;

class FormUnitsTest : public MonitorFormTest {
protected:
    TMonitorForm &Shown()
    {
        TMonitorForm &f = Form();
        services->RunningProgram = Path() + "bin/quorbis";
        f.show();
        messages.texts.clear();
        return f;
    }
    // Lets the question the poll leaves for after it come.
    void LetQuestionsCome()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(FormUnitsTest, ThePackagesUnitShowsWithItsStateAndIsStartedNeverInstalledBeside)
{
    TMonitorForm &f = Shown();
    if (f.InstallerPath.isEmpty())
        GTEST_SKIP() << "no program here that only root can change";
    services->Units = {{"zEZ_Eraver.service", "/usr/lib/systemd/system/zEZ_Eraver.service"}};
    services->States["zEZ_Eraver.service"] = ssRunning;
    f.RediscoverUnits();
    f.Timer2Timer();
    EXPECT_EQ(f.ShownUnit(kSmartPhone), "zEZ_Eraver.service");
    EXPECT_EQ(f.StatusBar3->currentMessage(), "SmartPhone Search Server Service Running. (zEZ_Eraver.service)");
    f.PageControl1->setCurrentWidget(f.WebModulesTab);
    f.resize(900, 520);
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), monitortest::ScreenshotDir() + "ovintrop-package-unit.png"));
    EXPECT_FALSE(f.BitBtn10->isEnabled());
    EXPECT_TRUE(f.BitBtn11->isEnabled());
    f.BitBtn11Click();
    EXPECT_TRUE(services->Calls.contains("Stop zEZ_Eraver.service"));

    // Stopped (the poll between discoveries asks the found unit by its name): Install/Start starts
    // that unit.
    services->States["zEZ_Eraver.service"] = ssStopped;
    f.Timer2Timer();
    EXPECT_EQ(f.StatusBar3->currentMessage(), "SmartPhone Search Server Service Stopped. (zEZ_Eraver.service)");
    ASSERT_TRUE(f.BitBtn10->isEnabled());
    f.BitBtn10Click();
    EXPECT_TRUE(services->Calls.contains("Start zEZ_Eraver.service"));
    EXPECT_TRUE(starts.Starts.isEmpty());

    // A refused start is said; the monitor installs no server of its own beside the package's.
    services->AcceptStart = false;
    f.Timer2Timer();
    f.BitBtn10Click();
    EXPECT_TRUE(starts.Starts.isEmpty());
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains("sudo systemctl start zEZ_Eraver.service")) << messages.texts[0].toStdString();

    // Nor does it remove the package's unit.
    f.Timer2Timer();
    f.BitBtn12Click();
    EXPECT_TRUE(starts.Starts.isEmpty());
    ASSERT_EQ(messages.texts.size(), 2);
    EXPECT_TRUE(messages.texts[1].contains("was not installed by the server monitor")) << messages.texts[1].toStdString();

    // Beside the monitor's own unit, the running one is shown.
    services->Units << FoundUnit{"ovintrop-zEZ_Eraver.service", "/etc/systemd/system/ovintrop-zEZ_Eraver.service"};
    services->States["zEZ_Eraver.service"] = ssRunning;
    f.RediscoverUnits();
    f.Timer2Timer();
    EXPECT_EQ(f.ShownUnit(kSmartPhone), "zEZ_Eraver.service");
    services->States["zEZ_Eraver.service"] = ssStopped;
    services->States["ovintrop-zEZ_Eraver.service"] = ssStopped;
    f.Timer2Timer();
    EXPECT_EQ(f.ShownUnit(kSmartPhone), "ovintrop-zEZ_Eraver.service");
    EXPECT_EQ(f.StatusBar3->currentMessage(), "SmartPhone Search Server Service Stopped.");
}

TEST_F(FormUnitsTest, AnEarlierMonitorsUnitOfTheOldNameIsMovedOrRemovedAfterAsking)
{
    TMonitorForm &f = Shown();
    if (f.InstallerPath.isEmpty())
        GTEST_SKIP() << "no program here that only root can change";
    const QString old = WriteFile("etc/zEZ_Eraver.service",
                                  (services::InstallerUnitMark + "; its uninstall removes it.\n[Service]\nExecStart=\"" +
                                   Path() + "bin/quorbis\"\n")
                                      .toUtf8());
    services->Units = {{"zEZ_Eraver.service", old}};
    services->States["zEZ_Eraver.service"] = ssRunning;
    messages.QueueAnswer(MbYes);
    f.RediscoverUnits();
    f.Timer2Timer();
    LetQuestionsCome();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(old)) << messages.texts[0].toStdString();
    EXPECT_TRUE(messages.texts[0].contains("ovintrop-zEZ_Eraver.service")) << messages.texts[0].toStdString();
    EXPECT_EQ(starts.Starts, QList<QStringList>({{"pkexec", f.InstallerPath, "move-old", "zEZ_Eraver"}}));

    // Asked once a run; left as it is (Cancel), its Uninstall removes it as the old unit it is.
    starts.Starts.clear();
    f.Timer2Timer();
    LetQuestionsCome();
    EXPECT_EQ(messages.texts.size(), 1);
    f.BitBtn12Click();
    EXPECT_EQ(starts.Starts, QList<QStringList>({{"pkexec", f.InstallerPath, "remove-old", "zEZ_Eraver"}}));
}

TEST_F(FormUnitsTest, AUnitOfTheOldNameThatTheMonitorDidNotWriteIsNotAskedAbout)
{
    TMonitorForm &f = Shown();
    const QString theirs = WriteFile("etc/zEZ_Eraver.service", ("[Service]\nExecStart=" + Path() + "bin/quorbis\n").toUtf8());
    services->Units = {{"zEZ_Eraver.service", theirs}};
    services->States["zEZ_Eraver.service"] = ssRunning;
    f.RediscoverUnits();
    f.Timer2Timer();
    LetQuestionsCome();
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_TRUE(starts.Starts.isEmpty());
    EXPECT_EQ(f.ShownUnit(kSmartPhone), "zEZ_Eraver.service");
}

TEST_F(FormUnitsTest, NoModuleServerIsInstalledOrStartedOnAPortInUse)
{
    TMonitorForm &f = Shown();
    if (f.InstallerPath.isEmpty())
        GTEST_SKIP() << "no program here that only root can change";
    f.PortInUseCheck = nullptr; // this machine's ports, for real
    // Another program listens on the module's port on the loopback address only.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    f.Edit1->setText(QString::number(port));

    f.Timer2Timer(); // not installed
    f.BitBtn10Click();
    EXPECT_TRUE(starts.Starts.isEmpty());
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith(QString("Port %1 is in use").arg(port))) << messages.texts[0].toStdString();

    // The monitor's own unit, stopped: not started either.
    services->States["zEZ_Eraver"] = ssStopped;
    f.Timer2Timer();
    f.BitBtn10Click();
    EXPECT_FALSE(services->Calls.contains("Start zEZ_Eraver"));
    EXPECT_EQ(messages.texts.size(), 2);

    // The port free again (told by the seam: once closed, the port number may be any other
    // process's on this busy machine): started.
    ::close(listener);
    f.PortInUseCheck = [](int) { return false; };
    f.BitBtn10Click();
    EXPECT_TRUE(services->Calls.contains("Start zEZ_Eraver"));
}

} // namespace
