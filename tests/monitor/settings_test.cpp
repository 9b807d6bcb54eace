// The monitor's folders from "datadir.txt" and "servlog.ini", and the settings files of the
// server and the web modules, through the window's Options and Web Modules tabs.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QProcess>

#include "core/files/inifile.h"
#include "monitor_fixture.h"

using monitortest::MonitorFormTest;

namespace {

// Checks how datadir.txt becomes the monitor's folders and servlog.ini, and how the boxes of the
// window travel to the settings files and back. The folder tests call SetupMonitorFolders directly
// with a made-up computer name. The others write files into app, load them with LoadMonitorOptions
// or type into the boxes, save with BitBtn5Click (server) or BitBtn6Click (web modules), and
// compare the files. Where no service manager is needed, TMonitorForm is made directly instead of
// through Form(). Windows share nothing but the files in app, which is what makes loading in a
// second window a real test.
class MonitorSettingsTest : public MonitorFormTest {};

TEST_F(MonitorSettingsTest, ANetworkFormNamingThisComputerGivesServlogIniTheLocalPath)
{
    WriteFile("app/datadir.txt", "\\\\HOST7\\" + Path().toUtf8() + "srv\r\n");
    WriteFile("app/data/db/servlog.ini", "[old.fdb]\r\nDatabase=C:\\old\\servlog.fdb\r\nSQLDialect=3\r\n");
    const Folders f = SetupMonitorFolders(app, "HOST7");
    EXPECT_EQ(f.DbLocation, Path() + "srv/");
    EXPECT_EQ(f.DbDir, app + "data/db/");
    const TIniFile ini(app + "data/db/servlog.ini");
    // The old section has been renamed, not joined by a second one: its Database is replaced,
    // while SQLDialect=3 is carried over.
    EXPECT_EQ(ini.ReadSections(), QStringList({"servlog.fdb"}));
    EXPECT_EQ(ini.ReadString("servlog.fdb", "Database"), Path() + "srv/servlog.fdb");
    EXPECT_EQ(ini.ReadString("servlog.fdb", "SQLDialect"), "3");
    // The sample file is made only when datadir.txt names no database folder.
    EXPECT_FALSE(QFileInfo::exists(app + "datadir.tx$"));
}

TEST_F(MonitorSettingsTest, WithoutADatabaseFolderTheProgramFoldersDbServesAndNoServlogIniIsMade)
{
    // Line 2 names a data folder; the monitor's settings folder stays in the program folder.
    WriteFile("app/datadir.txt", "\n" + Path().toUtf8() + "elsewhere/\n");
    const Folders f = SetupMonitorFolders(app, "HOST7");
    EXPECT_EQ(f.DbLocation, app + "db/");
    EXPECT_EQ(f.DbDir, app + "data/db/");
    EXPECT_TRUE(f.IsEmbedded);
    // The sample keeps the two lines of datadir.txt, the first one empty, and adds the default
    // database folder in its network form, with the computer's name in front.
    EXPECT_EQ(ReadTextLines(app + "datadir.tx$"), QStringList({"", Path() + "elsewhere/", "\\\\HOST7\\" + app + "db/"}));
    EXPECT_FALSE(QFileInfo::exists(app + "data/db/servlog.ini"));

    // The first call's sample has to go, or the check below would find it. With an empty computer
    // name no network form can be built, and no sample is written.
    QFile::remove(app + "datadir.tx$");
    SetupMonitorFolders(app, "");
    EXPECT_FALSE(QFileInfo::exists(app + "datadir.tx$"));
}

TEST_F(MonitorSettingsTest, ServerOptionsSaveWhatIsTypedAndLoadBack)
{
    MakeServerProgram();
    TMonitorForm &f = Form();
    f.show();
    // An empty port: no "Port" line, but always "IPAddrMode".
    f.TimeoutEd->setText("30");
    f.AllowSelectedRadio->setChecked(true);
    // The line break at the end must not become an empty address: the file gets three lines, and
    // the box loads back without the break.
    f.Memo1->setPlainText("10.0.0.1\n10.0.0.7\n192.168.1.20\n");
    f.BitBtn5Click();
    EXPECT_EQ(ReadTextLines(app + "brunmoss.ini"), QStringList({"SessionTimeout=30", "IPAddrMode=1"}));
    EXPECT_EQ(ReadTextLines(app + "brunmossip.txt"), QStringList({"10.0.0.1", "10.0.0.7", "192.168.1.20"}));

    f.PortEd->setText("8090");
    f.BitBtn5Click();
    EXPECT_EQ(ReadTextLines(app + "brunmoss.ini"), QStringList({"Port=8090", "SessionTimeout=30", "IPAddrMode=1"}));

    // A second window on the same folder has only the files to load from, so its values prove what
    // was saved.
    TMonitorForm again(app);
    again.LoadMonitorOptions();
    EXPECT_EQ(again.PortEd->text(), "8090");
    EXPECT_EQ(again.TimeoutEd->text(), "30");
    EXPECT_EQ(again.IPAddrModeIndex(), 1);
    EXPECT_EQ(again.Memo1->toPlainText(), "10.0.0.1\n10.0.0.7\n192.168.1.20");
    EXPECT_TRUE(messages.texts.filter("Cannot").isEmpty());
}

TEST_F(MonitorSettingsTest, ATimeOutOfNoneOrNoNumberLoadsAsEmpty)
{
    // A zero, a word and an empty value all leave the time-out box empty. The port beside them
    // still loads, an IPAddrMode that is no number counts as 0, and the missing address file gives
    // an empty box.
    for (const char *value : {"0", "soon", ""}) {
        WriteFile("app/brunmoss.ini", QByteArray("Port=3051\r\nSessionTimeout=") + value + "\r\nIPAddrMode=x\r\n");
        TMonitorForm f(app);
        f.LoadMonitorOptions();
        EXPECT_EQ(f.TimeoutEd->text(), "") << value;
        EXPECT_EQ(f.PortEd->text(), "3051");
        EXPECT_EQ(f.IPAddrModeIndex(), 0);
        EXPECT_EQ(f.Memo1->toPlainText(), "");
    }
}

// Without "web_search.ini", or without a port in it, a module's box shows the port it serves on.
TEST_F(MonitorSettingsTest, PortBoxesShowTheModulesPortUntilTheFileNamesOne)
{
    // Each box falls back by itself: with only iPort=8081 in the file, the smart phone box shows
    // 8081 and the web search box stays at 1221.
    const struct {
        const char *file; // nullptr: no file
        const char *webSearch, *smartPhone;
    } cases[] = {{nullptr, "1221", "1221"}, {"RateLimit=60\n", "1221", "1221"}, {"iPort=8081\n", "1221", "8081"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        QFile::remove(app + "web_search.ini");
        if (c.file)
            WriteFile("app/web_search.ini", c.file);
        TMonitorForm f(app);
        f.LoadMonitorOptions();
        EXPECT_EQ(f.Edit2->text(), c.webSearch);
        EXPECT_EQ(f.Edit1->text(), c.smartPhone);
    }
}

TEST_F(MonitorSettingsTest, WebOptionsWithOnlyTheSmartPhonePortWriteOneLine)
{
    WriteFile("app/web_search.ini", "Port=1220\niPort=1221\nRateLimit=60\n");
    TMonitorForm f(app);
    f.LoadMonitorOptions();
    EXPECT_EQ(f.Edit2->text(), "1220");
    EXPECT_EQ(f.Edit1->text(), "1221");
    f.Edit2->clear();
    f.Edit1->setText("8081");
    f.BitBtn6Click();
    // The file is written anew from the two boxes, so both the cleared Port and the RateLimit line
    // that was there before are gone.
    EXPECT_EQ(ReadTextLines(app + "web_search.ini"), QStringList({"iPort=8081"}));
    f.Edit2->setText("abc");
    f.BitBtn6Click();
    // No value is checked for being a number.
    EXPECT_EQ(ReadTextLines(app + "web_search.ini"), QStringList({"Port=abc", "iPort=8081"}));
}

// A folder made read-only for the test's span. Root writes into read-only folders regardless, so
// for root the folder is also made immutable (chattr), which stops root too.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &folder) : folder_(folder)
    {
        QFile(folder).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        // Still writable means that permissions do not bind this account. The flag is remembered
        // only if chattr succeeded, so the destructor takes back just what was done.
        if (Writable())
            immutable_ = QProcess::execute("chattr", {"+i", folder}) == 0;
    }
    ~ReadOnlyFolder()
    {
        // The immutable flag comes off first, since an immutable folder refuses a change of its
        // permissions as well.
        if (immutable_)
            QProcess::execute("chattr", {"-i", folder_});
        QFile(folder_).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Tries to create a real file, because the permission bits do not tell what root may do. The
    // folder's name must end with a slash.
    bool Writable() const
    {
        QFile probe(folder_ + "probe.tmp");
        if (!probe.open(QIODevice::WriteOnly))
            return false;
        probe.remove();
        return true;
    }

private:
    QString folder_;
    bool immutable_ = false;
};

TEST_F(MonitorSettingsTest, AFolderThatCannotBeWrittenKeepsTheOldFileAndSaysSo)
{
    WriteFile("app/brunmoss.ini", "Port=3050\nIPAddrMode=0\n");
    WriteFile("app/brunmossip.txt", "10.0.0.1\n");
    WriteFile("app/web_search.ini", "iPort=1221\n");
    TMonitorForm f(app);
    f.LoadMonitorOptions();
    f.PortEd->setText("9999");
    f.Edit1->setText("9998");
    {
        // The block ends the read-only span before the files are compared. On a skip the
        // destructor still runs, so the test's folder can be removed.
        ReadOnlyFolder readOnly(app);
        if (readOnly.Writable())
            GTEST_SKIP() << "this account writes into read-only folders";
        f.BitBtn5Click();
        f.BitBtn6Click();
    }
    EXPECT_EQ(ReadFile("app/brunmoss.ini"), "Port=3050\nIPAddrMode=0\n");
    EXPECT_EQ(ReadFile("app/brunmossip.txt"), "10.0.0.1\n");
    EXPECT_EQ(ReadFile("app/web_search.ini"), "iPort=1221\n");
    // One message for each button. The address file gets none of its own, although it belongs to
    // the first button's save.
    EXPECT_EQ(messages.texts, QStringList({"Cannot create file \"" + app + "brunmoss.ini\".",
                                           "Cannot create file \"" + app + "web_search.ini\"."}));
    // No half-written file is left beside them.
    EXPECT_TRUE(QDir(app).entryList({"*.ini.*", "*.txt.*"}, QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
