// The monitor window's service controls over a stand-in service manager, offscreen: the state
// table, the install/start, stop and uninstall buttons, the poll's timing after an uninstall, an
// unreachable service manager, and what shows without a database server.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "core/widgets/shell.h"
#include "monitor/service/services.h"
#include "monitor_fixture.h"
#include "support/screenshot.h"
#include "support/text_fit.h"

using monitortest::MonitorFormTest;

namespace {

struct Controls {
    const char *name;
    QString service;
    // display is null for the database server, so the loops test it before use.
    QPushButton *install, *stop, *uninstall, *display;
    QLabel *notRunning, *running;
    QStatusBar *status;
    const char *text; // the status bar texts start with it
};

class FormServicesTest : public MonitorFormTest {
protected:
    // The entries point into the window and are good only as long as it lives.
    QList<Controls> AllControls()
    {
        TMonitorForm &f = Form();
        return {
            {"server", "Vodirirodad_Idadad", f.BitBtn2, f.BitBtn3, f.BitBtn4, nullptr, f.Image1, f.Image2, f.StatusBar1,
             "Brevant Server Service "},
            {"websearch", "VE_Zarazo", f.BitBtn7, f.BitBtn8, f.BitBtn9, f.BitBtn13, f.Image3, f.Image4, f.StatusBar2,
             "WebSearch Server Service "},
            {"smartphone", "zEZ_Eraver", f.BitBtn10, f.BitBtn11, f.BitBtn12, f.BitBtn14, f.Image5, f.Image6, f.StatusBar3,
             "SmartPhone Search Server Service "},
        };
    }
    // A shown window with the server program present, its first refresh's complaint cleared.
    TMonitorForm &ShownWithServer()
    {
        // The program has to be there before the window is shown, or the server kind would not be
        // ServerProgram.
        MakeServerProgram();
        Form().show();
        messages.texts.clear();
        return Form();
    }
};

TEST_F(FormServicesTest, StatesSetButtonsPicturesAndTexts)
{
    TMonitorForm &f = ShownWithServer();
    ASSERT_EQ(f.ServerKind(), DatabaseServerKind::ServerProgram);
    ASSERT_EQ(f.PageControl1->currentWidget(), f.SessionsTab);
    // The two pictures have a column each because they are no opposites: a pending start shows
    // neither.
    const struct {
        int state;
        bool install, uninstall, stop, display, notRunning, running;
        const char *text;
    } table[] = {
        {ssNotInstalled, true, false, false, false, true, false, "not Installed."},
        {ssStopped, true, true, false, false, true, false, "Stopped."},
        {ssRunning, false, true, true, true, false, true, "Running."},
        {ssStartPending, false, true, false, false, false, false, "not Installed."},
    };
    for (const auto &row : table) {
        // "Not installed" is told by a service missing from the map, not by a stored value, so
        // each row starts from an empty map and the first one leaves it empty.
        services->States.clear();
        for (const Controls &c : AllControls())
            if (row.state != ssNotInstalled)
                services->States[c.service] = row.state;
        f.Timer2Timer();
        for (const Controls &c : AllControls()) {
            SCOPED_TRACE(std::string(c.name) + " state " + std::to_string(row.state));
            EXPECT_EQ(c.install->isEnabled(), row.install);
            EXPECT_EQ(c.uninstall->isEnabled(), row.uninstall);
            EXPECT_EQ(c.stop->isEnabled(), row.stop);
            if (c.display) {
                EXPECT_EQ(c.display->isEnabled(), row.display);
            }
            // isHidden() asks only for the label's own flag, so the check also holds for a label
            // on a tab that is not in front, where isVisible() would be false.
            EXPECT_EQ(!c.notRunning->isHidden(), row.notRunning);
            EXPECT_EQ(!c.running->isHidden(), row.running);
            EXPECT_EQ(c.status->currentMessage(), QString(c.text) + row.text);
        }
    }
    // The fields keep the state of the table's last row.
    EXPECT_EQ(f.ServiceStat, ssStartPending);
    EXPECT_EQ(f.ServiceStatWS, ssStartPending);
    EXPECT_EQ(f.ServiceStatIS, ssStartPending);
    // Polling alone neither complains nor launches anything, whatever the state.
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_TRUE(starts.Starts.isEmpty());
}

TEST_F(FormServicesTest, InstallStartStartsAStoppedServiceAndInstallsOtherwise)
{
    TMonitorForm &f = ShownWithServer();
    // Without an installer path there is no pkexec command to compare with.
    if (f.InstallerPath.isEmpty())
        GTEST_SKIP() << "no program here that only root can change";

    // Running: nothing at all.
    services->States["zEZ_Eraver"] = ssRunning;
    f.Timer2Timer();
    // Cleared after the poll, because the poll itself asks the manager and would leave calls in
    // the list.
    services->Calls.clear();
    // The poll has disabled the button for a running service. Enabling it again shows that the
    // handler goes by the state and does not rely on the button being grey.
    f.BitBtn10->setEnabled(true);
    f.BitBtn10Click();
    EXPECT_TRUE(services->Calls.isEmpty());
    EXPECT_TRUE(starts.Starts.isEmpty());

    // Stopped and the start is accepted: no installer.
    services->States["zEZ_Eraver"] = ssStopped;
    f.Timer2Timer();
    f.BitBtn10Click();
    EXPECT_TRUE(services->Calls.contains("Start zEZ_Eraver"));
    EXPECT_TRUE(starts.Starts.isEmpty());
    // After an accepted start the button stays off and the timer runs on, so that a later poll can
    // set the button to the new state.
    EXPECT_FALSE(f.BitBtn10->isEnabled());
    EXPECT_TRUE(f.Timer2->isActive());

    // Refused: the installer through pkexec.
    services->AcceptStart = false;
    // The button is still disabled from the click before; calling the handler directly goes round
    // that.
    f.BitBtn10Click();
    EXPECT_EQ(starts.Starts, QList<QStringList>({{"pkexec", f.InstallerPath, "install", "zEZ_Eraver"}}));
    EXPECT_FALSE(f.BitBtn10->isEnabled());
    EXPECT_TRUE(f.Timer2->isActive());

    // Not installed: straight to the installer; the database server's button names its service.
    starts.Starts.clear();
    services->Calls.clear();
    // Empties the map, so all three services now count as not installed.
    services->States.clear();
    f.Timer2Timer();
    f.BitBtn2Click();
    f.BitBtn7Click();
    // AcceptStart is still false, so a start tried first would end at the installer as well. Only
    // the absence of the call shows that none was tried.
    EXPECT_FALSE(services->Calls.contains("Start Vodirirodad_Idadad"));
    EXPECT_EQ(starts.Starts, QList<QStringList>({{"pkexec", f.InstallerPath, "install", "Vodirirodad_Idadad"},
                                                 {"pkexec", f.InstallerPath, "install", "VE_Zarazo"}}));
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(FormServicesTest, StopAsksTheServiceManager)
{
    TMonitorForm &f = ShownWithServer();
    services->States = {{"Vodirirodad_Idadad", ssRunning}, {"VE_Zarazo", ssRunning}, {"zEZ_Eraver", ssRunning}};
    f.Timer2Timer();
    services->Calls.clear();
    f.BitBtn3Click();
    f.BitBtn8Click();
    f.BitBtn11Click();
    // The filter drops whatever else was asked of the manager, leaving the three stops in the
    // order of the clicks.
    EXPECT_EQ(services->Calls.filter("Stop "), QStringList({"Stop Vodirirodad_Idadad", "Stop VE_Zarazo", "Stop zEZ_Eraver"}));
    EXPECT_TRUE(f.Timer2->isActive());
    // Stopping goes through the manager alone, with no pkexec.
    EXPECT_TRUE(starts.Starts.isEmpty());
}

TEST_F(FormServicesTest, UninstallShowsItsTextUntilThePollFiveSecondsLater)
{
    TMonitorForm &f = ShownWithServer();
    if (f.InstallerPath.isEmpty())
        GTEST_SKIP() << "no program here that only root can change";
    services->States["zEZ_Eraver"] = ssRunning;
    f.Timer2Timer();
    f.BitBtn12Click();
    EXPECT_EQ(starts.Starts, QList<QStringList>({{"pkexec", f.InstallerPath, "uninstall", "zEZ_Eraver"}}));
    EXPECT_EQ(f.StatusBar3->currentMessage(), "Uninstalling Service.");
    EXPECT_FALSE(f.BitBtn12->isEnabled());
    EXPECT_FALSE(f.BitBtn11->isEnabled());
    EXPECT_TRUE(f.Timer2->isActive());
    // Longer than the usual 3000 ms, so that the next poll does not replace the text at once.
    EXPECT_EQ(f.Timer2->interval(), 5000);

    // The pkexec start was only recorded, so the test takes the service away itself, as a finished
    // uninstall would.
    services->States.remove("zEZ_Eraver");
    f.Timer2Timer();
    // The poll puts the usual interval back; the five seconds hold for one wait only.
    EXPECT_EQ(f.Timer2->interval(), 3000);
    EXPECT_TRUE(f.Timer2->isActive());
    EXPECT_EQ(f.StatusBar3->currentMessage(), "SmartPhone Search Server Service not Installed.");
}

TEST_F(FormServicesTest, AnUnreachableManagerLeavesTheStatesUnknownWithOneMessagePerOutage)
{
    TMonitorForm &f = ShownWithServer();
    for (const Controls &c : AllControls())
        services->States[c.service] = ssRunning;
    // Starts from running services with their buttons enabled; otherwise finding Stop and
    // Uninstall disabled later would prove nothing.
    f.Timer2Timer();
    ASSERT_TRUE(f.BitBtn3->isEnabled());
    services->Answers = false;
    // Three failing polls in a row are one outage and give one message.
    for (int poll = 0; poll < 3; ++poll)
        f.Timer2Timer();
    EXPECT_EQ(messages.texts, QStringList({"Could not connect to Services Console."}));
    EXPECT_EQ(f.ServiceStat, ssUnknown);
    for (const Controls &c : AllControls()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.status->currentMessage(), "Service state unknown (systemd not running).");
        EXPECT_FALSE(c.install->isEnabled());
        EXPECT_FALSE(c.stop->isEnabled());
        EXPECT_FALSE(c.uninstall->isEnabled());
        if (c.display) {
            EXPECT_FALSE(c.display->isEnabled());
        }
        EXPECT_FALSE(c.notRunning->isVisibleTo(&f));
        EXPECT_FALSE(c.running->isVisibleTo(&f));
    }
    f.PageControl1->setCurrentWidget(f.WebModulesTab);
    EXPECT_TRUE(
        testsupport::SaveScreenshot(f.grab(), monitortest::ScreenshotDir() + "ovintrop-systemd-not-running.png"));
    // The second outage below must be reported, which happens only with this tab in front.
    f.PageControl1->setCurrentWidget(f.SessionsTab);

    // The manager answers again, then a second outage: one more message.
    services->Answers = true;
    f.Timer2Timer();
    EXPECT_EQ(f.StatusBar1->currentMessage(), "Brevant Server Service Running.");
    services->Answers = false;
    f.Timer2Timer();
    f.Timer2Timer();
    // One message for the three failed polls above and one for these two.
    EXPECT_EQ(messages.texts.size(), 2);

    // Only the database server's poll reports, and only while "Active Sessions" shows.
    messages.texts.clear();
    services->Answers = true;
    // An answered poll ends the outage before the tab changes. Without it the silence below could
    // come from the rule of one message per outage instead of from the tab.
    f.Timer2Timer();
    f.PageControl1->setCurrentWidget(f.WebModulesTab);
    services->Answers = false;
    f.Timer2Timer();
    EXPECT_TRUE(messages.texts.isEmpty());
    // Only the message is held back; the status bars still tell of the outage.
    EXPECT_EQ(f.StatusBar3->currentMessage(), "Service state unknown (systemd not running).");
    EXPECT_TRUE(f.Timer2->isActive());
}

TEST_F(FormServicesTest, WithoutADatabaseServerOnlyTheWebModulesShow)
{
    // Firebird is installed, but the database folder is local: the programs open the files themselves.
    WriteFile("fbguard", "");
    // The same program file gives the Firebird kind when the database folder lies on a server;
    // with a local folder it must not count.
    Form().FirebirdServerPath = Path() + "fbguard";
    TMonitorForm &f = Form();
    f.show();
    EXPECT_EQ(f.ServerKind(), DatabaseServerKind::None);
    EXPECT_EQ(f.SessionSource(), nullptr);
    for (QWidget *tab : {f.SessionsTab, f.LogTab, f.OptionsTab})
        EXPECT_FALSE(f.PageControl1->isTabVisible(f.PageControl1->indexOf(tab)));
    EXPECT_TRUE(f.PageControl1->isTabVisible(f.PageControl1->indexOf(f.WebModulesTab)));
    EXPECT_EQ(f.PageControl1->currentWidget(), f.WebModulesTab);
    for (QWidget *w : std::initializer_list<QWidget *>{f.BitBtn2, f.BitBtn3, f.BitBtn4, f.Image1, f.Image2})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    // With no session source there is no list to refresh, while the web modules still need their
    // poll.
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_TRUE(f.Timer2->isActive());

    // An outage goes unreported here, since the message belongs to the database server's poll and
    // there is no such server.
    services->Answers = false;
    f.Timer2Timer();
    services->Answers = true;
    EXPECT_TRUE(messages.texts.isEmpty());
    // Neither of the two possible database services may be asked about.
    EXPECT_FALSE(services->Calls.contains("Open Vodirirodad_Idadad"));
    EXPECT_FALSE(services->Calls.contains("Open firebird3.0"));

    // Without "web_search.ini" both boxes show the port the modules serve on.
    EXPECT_EQ(f.Edit2->text(), "1221");
    EXPECT_EQ(f.Edit1->text(), "1221");
    // Different states and ports for the two modules, so the picture shows both kinds of row.
    services->States = {{"VE_Zarazo", ssStopped}, {"zEZ_Eraver", ssRunning}};
    f.Edit2->setText("1220");
    f.Timer2Timer();
    f.resize(900, 520);
    // An empty report means that no widget's text is cut off at this window size.
    EXPECT_EQ(testsupport::CutTextReport(&f), "");
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), monitortest::ScreenshotDir() + "ovintrop-webmodules.png"));
}

TEST_F(FormServicesTest, DisplayLocallyAndWebHelpOpenTheBrowser)
{
    QStringList opened;
    // Collects the addresses instead of opening a browser. The function refers to a local list, so
    // it must not stay in place after the test.
    const UrlOpenFunction previous = SetUrlOpenFunction([&opened](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    TMonitorForm &f = Form();
    f.show();
    f.Edit2->setText("1220");
    // The blanks around the number must not reach the address.
    f.Edit1->setText(" 1221 ");
    f.BitBtn13Click();
    f.BitBtn14Click();
    // Typed text that is no port cannot send the browser elsewhere.
    f.Edit1->setText("80@example.org/x");
    f.BitBtn14Click();
    f.BitBtn15Click();
    // Restored before the ASSERT, which returns from the test when it fails and would leave a
    // function behind that refers to a dead list.
    SetUrlOpenFunction(previous);
    ASSERT_EQ(opened.size(), 4);
    EXPECT_EQ(opened[0], "http://127.0.0.1:1220/$/start");
    EXPECT_EQ(opened[1], "http://127.0.0.1:1221/$/start");
    EXPECT_EQ(opened[2], "http://127.0.0.1/$/start");
    // Only the page's name is checked, not where the help lies.
    EXPECT_TRUE(opened[3].contains("servermonitor.htm")) << opened[3].toStdString();
}

TEST_F(FormServicesTest, TheDatabaseServerFollowsWhatThisComputerRuns)
{
    Folders folders = SetupMonitorFolders(app, "HOST7");
    const QString firebird = WriteFile("fbguard", "");
    EXPECT_EQ(DetectDatabaseServer(folders, firebird), DatabaseServerKind::None);
    // Nothing but the location changes from the call before, so the new answer comes from it: a
    // host before the path means a server.
    folders.DbLocation = "127.0.0.1:/srv/db/";
    EXPECT_EQ(DetectDatabaseServer(folders, firebird), DatabaseServerKind::Firebird);
    // The location alone is not enough; the Firebird program has to exist too.
    EXPECT_EQ(DetectDatabaseServer(folders, Path() + "missing"), DatabaseServerKind::None);
    MakeServerProgram();
    // Everything for Firebird is still in place, so this shows that the server program goes first
    // when both are found.
    EXPECT_EQ(DetectDatabaseServer(folders, firebird), DatabaseServerKind::ServerProgram);
    EXPECT_EQ(DatabaseServerService(DatabaseServerKind::ServerProgram), "Vodirirodad_Idadad");
    EXPECT_EQ(DatabaseServerService(DatabaseServerKind::Firebird), "firebird3.0");
    // With no server there is no service to name, and the answer is an empty string.
    EXPECT_EQ(DatabaseServerService(DatabaseServerKind::None), "");
}

} // namespace
