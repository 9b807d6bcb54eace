// The data module's start-up on a temporary installation with real embedded databases.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "core/values/clock.h"
#include "core/files/credentials.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/db/querythread.h"
#include "support/embedded_db.h"
#include "support/message_recorder.h"

namespace {

QString SourceFile(const QString &relative)
{
    return qEnvironmentVariable("VESTAREL_SOURCE_DIR") + "/" + relative;
}

// A file that cannot be opened gives an empty string and no error, so a wrong source folder shows
// up only later, as a database without its tables.
QString ReadSource(const QString &relative)
{
    QFile f(SourceFile(relative));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// The environment variable wins; without it the folder "bin" beside the test program's own folder
// is used.
QString TemplateIni()
{
    const QString bin = qEnvironmentVariable("VESTAREL_BIN_DIR");
    return (bin.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : bin) + "/db.ini";
}

// MARKER holds a row that tells databases apart, and LOG gives the start-up queries something to
// read. This LOG has no DATE_ADDED column, so the test that checks the date builds the full schema
// instead.
const char *const kSmallDdl =
    "CREATE TABLE MARKER (NAME VARCHAR(20));"
    "CREATE TABLE LOG (ID INTEGER NOT NULL PRIMARY KEY, TIME_ADDED VARCHAR(8), PCNAME VARCHAR(60),"
    " IPADDRESS VARCHAR(60), OPERATION VARCHAR(100), TABLE_NAME VARCHAR(60), NOTES VARCHAR(1000));";

} // namespace

// A program folder with the shipped template "db.ini", the default folders and a main database
// "db/db.fdb"; the process's folders point at it for the length of a test.
class InstallationTest : public testsupport::EmbeddedDbTest {
protected:
    void SetUp() override
    {
        // The folders are process-wide, so the whole structure is copied before InitFolders
        // overwrites it.
        saved_ = gFolders;
        app = Path() + "app/";
        QDir().mkpath(app + "db");
        // Two different folders: "app/db" holds the database file, while "app/data/db" is DbDir,
        // where the connection file and the backup lock live.
        QDir().mkpath(app + "data/db");
        ASSERT_TRUE(QFile::copy(TemplateIni(), app + "db.ini"));
        FolderStartOptions options;
        // Keeps the user data inside the test's temporary folder and away from the real user's
        // profile.
        options.UserDataRoot = Path() + "user";
        InitFolders(gFolders, app, options);
    }
    void TearDown() override
    {
        gFolders = saved_;
        // An empty source ends the fixed time a test may have set, which would otherwise reach the
        // tests that follow.
        Clock::SetNowSource({});
    }
    // The path has to match the default location that the prepared connection file names, or the
    // module will not find the database.
    QString MakeMain(const QString &ddl) { return MakeDb("app/db/db.fdb", ddl); }

    QString app;

private:
    Folders saved_;
};

TEST_F(InstallationTest, CreationGivesTheStatusTextsAndRunsTheStepsInOrder)
{
    MakeMain(kSmallDdl);
    WriteFile("app/data/styles/Carbon.qss", "");
    WriteFile("app/data/styles/Ab.qss", "");
    testsupport::MessageRecorder messages;
    TDM dm;
    // The status texts and the steps go into one list, so the comparison below checks their order
    // relative to each other and not just that each one happened.
    QStringList seen;
    dm.OnStatus = [&](const QString &s) { seen << s; };
    dm.OnLoadOptions = [&] { seen << "options"; };
    dm.OnLoadBlankDbFields = [&] { seen << "blank fields"; };
    dm.OnLoadFields = [&] {
        // A later step's query reaches the main database through the connection file.
        dm.ExecQuery("SELECT COUNT(*) FROM LOG");
        seen << "fields";
    };
    dm.OnMainCaliSystem = [&] { seen << "caption"; };
    dm.OnLoadDbList = [&] {
        dm.LibNameList << "Main";
        dm.LibDbList << "db.fdb";
        seen << "database list";
    };
    dm.OnLoadDbOptions = [&] { seen << "database options"; };
    dm.OnCreateDropDownLists = [&] { seen << "drop-down lists"; };
    // Recorded so that an unwanted call would show: neither a switch nor the caption step belongs
    // in the expected list of a plain start on the main database.
    dm.OnSetLibraryDB = [&](int i) { seen << QString("switch %1").arg(i); };

    ASSERT_TRUE(dm.DataModuleCreate());
    EXPECT_EQ(seen, QStringList({"Loading Options...", "options", "Initializing Databases...", "blank fields", "fields",
                                 "database list", "Finalizing Initialization...", "database options",
                                 "drop-down lists"}));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    EXPECT_EQ(dm.SelectedLibNdx, 0);
    // "Ab.qss" lies in the same folder but is not offered as a skin.
    EXPECT_EQ(dm.SkinLst, QStringList({"Carbon"}));
    EXPECT_EQ(dm.GraphicDir, app + "data/db/db_img/");
    for (const QString &folder : {app + "data/db/db_img", app + "data/db/view", app + "data/db/expimp", app + "backup",
                                  app + "restore"})
        EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
    EXPECT_FALSE(IPAddress.isEmpty());
    EXPECT_TRUE(dm.UseBaskets);
    EXPECT_EQ(dm.IOLookupPageSize, 1000);

    // The connection's parameters: the section of "db.ini", then the credential setting.
    const DbCredentials credentials = GetDbCredentials();
    EXPECT_EQ(dm.SQLConnection1.Param("Database"), app + "db/db.fdb");
    EXPECT_EQ(dm.SQLConnection1.Param("SQLDialect"), "3");
    // Compared with the current credential setting instead of fixed text, so the test holds
    // whatever that setting is.
    EXPECT_EQ(dm.SQLConnection1.Param("User_Name"), credentials.User);
    EXPECT_EQ(dm.SQLConnection1.Param("Password"), credentials.Password);
}

TEST_F(InstallationTest, DefaultDatabaseAndProductCaptionSteps)
{
    MakeMain(kSmallDdl);
    // "second" finds "Second" regardless of case and switches to index 1. "Main" is index 0, which
    // is already selected, so only the caption step runs. An unknown name is ignored without a
    // switch.
    struct Case {
        const char *defaultLib;
        bool mainCali;
        QStringList calls;
    } cases[] = {
        {"second", false, {"switch 1"}},
        {"Main", true, {"caption"}},
        {"Not listed", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.defaultLib);
        TDM dm;
        QStringList calls;
        dm.DefaultLib = c.defaultLib;
        // The flag is set inside the field step, as it is in the program, because creation looks
        // at it only after that step has run.
        dm.OnLoadFields = [&] { dm.IsMainCaliSystem = c.mainCali; };
        dm.OnMainCaliSystem = [&] { calls << "caption"; };
        dm.OnLoadDbList = [&] { dm.LibNameList = {"Main", "Second"}; };
        dm.OnSetLibraryDB = [&](int i) { calls << QString("switch %1").arg(i); };
        ASSERT_TRUE(dm.DataModuleCreate());
        EXPECT_EQ(calls, c.calls);
    }
}

// No database is made here, so the query in the field step is the first thing to fail.
// DataModuleCreate catches the error, shows it once and returns false. The database list step is
// not reached, and SelectedLibNdx stays at -1.
TEST_F(InstallationTest, MissingDatabaseGivesOneErrorBoxAndTheProgramGoesOn)
{
    testsupport::MessageRecorder messages;
    TDM dm;
    QStringList seen;
    dm.OnStatus = [&](const QString &s) { seen << s; };
    dm.OnLoadFields = [&] { dm.ExecQuery("SELECT COUNT(*) FROM LOG"); };
    dm.OnLoadDbList = [&] { seen << "database list"; };
    EXPECT_FALSE(dm.DataModuleCreate());
    EXPECT_EQ(seen, QStringList({"Loading Options...", "Initializing Databases..."}));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.kinds.first(), MsgKind::Error);
    EXPECT_TRUE(messages.texts.first().contains("db.fdb")) << messages.texts.first().toStdString();
    EXPECT_EQ(dm.SelectedLibNdx, -1);
}

TEST_F(InstallationTest, MissingConnectionFileIsReported)
{
    MakeMain(kSmallDdl);
    // Only the prepared file in DbDir goes; the template in the program folder stays. A query on
    // the calling thread then does both: it shows the message and raises DbError.
    QFile::remove(DbDir + "db.ini");
    testsupport::MessageRecorder messages;
    TDM dm;
    EXPECT_THROW(dm.ExecQuery("SELECT * FROM MARKER"), DbError);
    ASSERT_FALSE(messages.texts.isEmpty());
    EXPECT_EQ(messages.texts.first(), "Could not load file : db.ini");
}

TEST_F(InstallationTest, BackupLockKeepsTheConnectionOnItsPreviousDatabase)
{
    MakeMain(QString(kSmallDdl) + "INSERT INTO MARKER VALUES ('first');");
    QDir().mkpath(app + "db2");
    MakeDb("app/db2/db.fdb", QString(kSmallDdl) + "INSERT INTO MARKER VALUES ('second');");
    TDM dm;
    // Reads the single MARKER row, whose text names the database that answered.
    const auto marker = [&] {
        dm.ExecQuery("SELECT NAME FROM MARKER");
        return dm.ClientDataSet1.Fields(0).AsString();
    };
    EXPECT_EQ(marker(), "first");

    // The connection file now names the other database, but a backup holds the lock.
    WriteFile("app/data/db/backup.$$$", "");
    gFolders.DbLocation = app + "db2/";
    gFolders.PrepareDbIni(DbDir + "db.ini");
    // Forces a new connect. Without it, "first" could simply come from a connection that was still
    // open; now it shows that the connection kept its earlier parameters because of the lock.
    dm.CloseAllConnections();
    EXPECT_EQ(marker(), "first");

    QFile::remove(DbDir + "backup.$$$");
    // Nothing is closed this time: with the lock gone, the next query picks up the changed
    // connection file by itself.
    EXPECT_EQ(marker(), "second");
}

TEST_F(InstallationTest, TableListModeAndBack)
{
    MakeMain(kSmallDdl);
    TDM dm;
    struct Pair {
        ClientDataSet *ds;
        std::function<void()> set, reset, open;
    } pairs[] = {
        {&dm.TmpClientDataSet, [&] { dm.SetSchemaToTables(); }, [&] { dm.ResetSchemaToNormal(); },
         [&] { dm.ExecQueryTmp("SELECT NAME FROM MARKER"); }},
        {&dm.TmpClientDataSet2, [&] { dm.SetSchemaToTables2(); }, [&] { dm.ResetSchemaToNormal2(); },
         [&] { dm.ExecQueryTmp2("SELECT NAME FROM MARKER"); }},
    };
    for (Pair &p : pairs) {
        SCOPED_TRACE(p.ds->Name().toStdString());
        p.set();
        // In table-list mode the query text is not what decides the result: the same SELECT
        // returns one TableName column with LOG and MARKER, in name order and without the system
        // tables. After the reset closes the dataset, it returns the NAME column again.
        p.open();
        EXPECT_EQ(p.ds->FieldNames(), QStringList({"TableName"}));
        QStringList tables;
        for (p.ds->First(); !p.ds->Eof(); p.ds->Next())
            tables << p.ds->Fields(0).AsString();
        EXPECT_EQ(tables, QStringList({"LOG", "MARKER"}));
        p.reset();
        EXPECT_FALSE(p.ds->Active());
        p.open();
        EXPECT_EQ(p.ds->FieldNames(), QStringList({"NAME"}));
    }
}

TEST_F(InstallationTest, LogRowsKeepQuotesAndCarryTimeComputerAndAddress)
{
    MakeMain(ReadSource("core/schema/schema.sql"));
    TDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    // 07:05:59 must be stored as "07:05": the seconds are cut off, not rounded up to 07:06, and
    // the hour keeps its leading zero.
    Clock::SetFixedNow(QDateTime(QDate(2026, 3, 4), QTime(7, 5, 59)));
    dm.AddToLog("Edit", "O'Brien's \"table\"", "it's done; 'quoted' -- not SQL");
    dm.AddToLog("Backup", "", "plain");

    dm.ExecQuery("SELECT TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, NOTES, DATE_ADDED FROM LOG ORDER BY ID");
    ClientDataSet &ds = dm.ClientDataSet1;
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName("TIME_ADDED").AsString(), "07:05");
    EXPECT_EQ(ds.FieldByName("PCNAME").AsString(), ComputerName);
    // Two empty strings would also pass the comparison above, so the value is checked for content
    // as well. The address below gets the same treatment.
    EXPECT_FALSE(ds.FieldByName("PCNAME").AsString().isEmpty());
    EXPECT_EQ(ds.FieldByName("IPADDRESS").AsString(), IPAddress);
    EXPECT_FALSE(ds.FieldByName("IPADDRESS").AsString().isEmpty());
    EXPECT_EQ(ds.FieldByName("OPERATION").AsString(), "Edit");
    EXPECT_EQ(ds.FieldByName("TABLE_NAME").AsString(), "O'Brien's \"table\"");
    EXPECT_EQ(ds.FieldByName("NOTES").AsString(), "it's done; 'quoted' -- not SQL");
    EXPECT_FALSE(ds.FieldByName("DATE_ADDED").IsNull());
    ds.Next();
    EXPECT_EQ(ds.FieldByName("TABLE_NAME").AsString(), "");
    // An empty table name is stored as an empty string and not as NULL, which the text comparison
    // alone might not tell apart.
    EXPECT_FALSE(ds.FieldByName("TABLE_NAME").IsNull());
}

TEST_F(InstallationTest, LogErrorsReachTheCaller)
{
    // There is no LOG table, so the insert fails. AddToLog passes the error on instead of hiding
    // it.
    MakeMain("CREATE TABLE MARKER (NAME VARCHAR(20));");
    TDM dm;
    EXPECT_THROW(dm.AddToLog("Edit", "T", "n"), DbError);
}

TEST_F(InstallationTest, MemoColumnsArriveAsDecodedText)
{
    MakeMain("CREATE TABLE NOTES (ID INTEGER, U BLOB SUB_TYPE TEXT CHARACTER SET UTF8,"
             " N BLOB SUB_TYPE TEXT CHARACTER SET NONE);");
    TDM dm;
    // The literal is split before the "e" because that letter is a hex digit and would otherwise
    // become part of the escape in front of it. The text mixes characters of different byte
    // lengths with a line break, and must come back unchanged even from the column that declares
    // no character set.
    const QString text = QString::fromUtf8("Gr\xC3\xB6\xC3\x9F" "e \xE2\x9C\x93 line\nnext");
    dm.DeleteOrUpdateQuery("INSERT INTO NOTES VALUES (1, ?, ?)", {text, text});
    dm.ExecQuery("SELECT U, N FROM NOTES");
    EXPECT_EQ(dm.ClientDataSet1.Fields(0).AsString(), text);
    EXPECT_EQ(dm.ClientDataSet1.Fields(1).AsString(), text);
}

TEST_F(InstallationTest, WorkerThreadOpensADatasetAndAFailureLeavesItClosed)
{
    MakeMain(QString(kSmallDdl) + "INSERT INTO MARKER VALUES ('a'); INSERT INTO MARKER VALUES ('b');");
    TDM dm;
    {
        TMyThread1 thread("SELECT NAME FROM MARKER ORDER BY NAME", &dm.TmpClientDataSet);
        EXPECT_TRUE(thread.StartAndWait());
    }
    ASSERT_TRUE(dm.TmpClientDataSet.Active());
    EXPECT_EQ(dm.TmpClientDataSet.RecordCount(), 2);

    // The dataset is still open with the two rows of the first run. The failure must close it, so
    // that old rows are not taken for the new result, and the reason is kept in ErrorText because
    // an exception cannot pass from one thread to another by itself.
    TMyThread1 failing("SELECT * FROM NO_SUCH_TABLE", &dm.TmpClientDataSet);
    EXPECT_NO_THROW(EXPECT_FALSE(failing.StartAndWait()));
    EXPECT_FALSE(dm.TmpClientDataSet.Active());
    EXPECT_TRUE(failing.ErrorText().contains("NO_SUCH_TABLE")) << failing.ErrorText().toStdString();
}

TEST_F(InstallationTest, WorkerThreadWithoutConnectionFileOpensNoBox)
{
    MakeMain(kSmallDdl);
    QFile::remove(DbDir + "db.ini");
    testsupport::MessageRecorder messages;
    TDM dm;
    TMyThread1 thread("SELECT * FROM MARKER", &dm.TmpClientDataSet);
    EXPECT_FALSE(thread.StartAndWait());
    // The same missing file brings up a message when the query runs on the main thread. Qt allows
    // windows only there, so a worker reports the failure through its return value alone.
    EXPECT_TRUE(messages.texts.isEmpty());
}
