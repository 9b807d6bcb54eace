// The databases of an installation: list, switching, creation, renaming and deletion against
// real embedded database files.
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "core/datamodule/databasefiles.h"
#include "core/files/inifile.h"
#include "support/library_fixture.h"

using testsupport::LibraryTest;

namespace {

// A name is free only if neither the list nor the folder has it. In the first row db.fdb and
// db1.fdb are taken, so the gap at db2.fdb is used although db3.fdb is listed.
TEST_F(LibraryTest, UniqueNameSkipsListedNamesAndUnlistedFiles)
{
    struct Case {
        const char *name;
        QStringList listed;
        QStringList filesInFolder;
        QString expected;
    } cases[] = {
        {"gap in the list", {"db.fdb", "db1.fdb", "db3.fdb"}, {}, "db2.fdb"},
        {"case ignored", {"db.fdb", "DB1.FDB"}, {}, "db2.fdb"},
        {"unlisted file kept", {"db.fdb", "db1.fdb"}, {"db2.fdb"}, "db3.fdb"},
    };
    for (const Case &c : cases) {
        dm->LibDbList = c.listed;
        for (const QString &f : c.filesInFolder)
            WriteFile("dbs/" + f, "not mine");
        EXPECT_EQ(dm->GetUniqueDbName(), c.expected) << c.name;
        // The file is removed again so that it does not occupy a name for a later row of the
        // table.
        for (const QString &f : c.filesInFolder)
            QFile::remove(dbs + f);
    }
}

// DBS is left with the added database only. Loading the list must put the main database first
// under the name Main and also write its missing row back to DBS, which the query at the end
// confirms.
TEST_F(LibraryTest, ListGetsTheMainRowWhenDbsHasNone)
{
    Sql("db.fdb", "DELETE FROM DBS");
    Sql("db.fdb", "INSERT INTO DBS (DB_NAME, DB_FILE) VALUES ('Tools', 'db3.fdb')");
    dm->CloseAllConnections();
    dm->LoadDbList();
    EXPECT_EQ(dm->LibDbList, QStringList({"db.fdb", "db3.fdb"}));
    EXPECT_EQ(dm->LibNameList, QStringList({"Main", "Tools"}));
    const auto rows = Rows("db.fdb", "SELECT DB_NAME, DB_FILE FROM DBS WHERE DB_FILE = 'db.fdb'");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(0).toString(), "Main");
}

TEST_F(LibraryTest, ListTakesTheMainNameFromDbs)
{
    Sql("db.fdb", "UPDATE DBS SET DB_NAME = 'Workshop' WHERE DB_FILE = 'db.fdb'");
    dm->CloseAllConnections();
    dm->LoadDbList();
    EXPECT_EQ(dm->LibNameList, QStringList({"Workshop"}));
    // The existing row was used: a second main row would make this count 2.
    EXPECT_EQ(Rows("db.fdb", "SELECT COUNT(*) FROM DBS").value(0).value(0).toInt(), 1);
}

// The two databases store different page sizes, 77 in the main one and 5 in the added one, so
// PageSize tells whose options were loaded last.
TEST_F(LibraryTest, SwitchingReloadsTheOptionsOfTheNewSelection)
{
    AddListed("Tools", "db3.fdb");
    dm->InstallOptionsAndFieldSteps();
    dm->InstallDatabaseSteps();
    dm->OnLoadDbList();
    EXPECT_EQ(dm->LibDbList, QStringList({"db.fdb", "db3.fdb"}));
    dm->OnSetLibraryDB(1);
    EXPECT_EQ(dm->PageSize, 5);
    dm->OnSetLibraryDB(0);
    EXPECT_EQ(dm->PageSize, 77);
}

TEST_F(LibraryTest, SwitchingToTheSelectedOrAMissingIndexDoesNothing)
{
    AddListed("Tools", "db3.fdb");
    // With two databases listed, 0 is the current selection, 2 is just past the end, 7 is far past
    // it and -1 lies before the start.
    for (int ndx : {0, 2, 7, -1}) {
        dm->SetLibraryDB(ndx);
        EXPECT_EQ(dm->SelectedLibNdx, 0) << ndx;
        EXPECT_EQ(DbDir, data + "db/") << ndx;
        EXPECT_EQ(DbIniName, "db.ini") << ndx;
    }
    // An ignored switch must not reload fields or options either.
    EXPECT_TRUE(reloads.isEmpty());
}

TEST_F(LibraryTest, SwitchingMovesTheSettingsFolderAndReachesTheOtherDatabase)
{
    AddListed("Tools", "db3.fdb");
    dm->ExecQuery("SELECT PAGE_SIZE FROM OPTIONS");
    EXPECT_EQ(dm->ClientDataSet1.Fields(0).AsInteger(), 77);
    // A backup.$$$ left in the folder of the other database. The switch is expected to remove it,
    // as checked below.
    WriteFile("data/db3/backup.$$$", "stop");

    dm->SetLibraryDB(1);
    // Fields are reloaded before options, and both steps already see the new settings name.
    // DbIniName must therefore change before the reload steps run.
    EXPECT_EQ(reloads, QStringList({"fields db3.ini", "options db3.ini"}));
    EXPECT_EQ(dm->SelectedLibNdx, 1);
    EXPECT_EQ(DbDir, data + "db3/");
    EXPECT_EQ(DbIniName, "db3.ini");
    EXPECT_EQ(gFolders.ViewDir, data + "db3/view/");
    EXPECT_FALSE(QFileInfo::exists(data + "db3/backup.$$$"));
    // The switch also records the full path of the database in the settings file of its own
    // folder, in a section named after the database file.
    EXPECT_EQ(TIniFile(data + "db3/db3.ini").ReadString("db3.fdb", "Database", ""), dbs + "db3.fdb");
    dm->ExecQuery("SELECT PAGE_SIZE FROM OPTIONS");
    // The same query through the same dataset now gives 5 instead of 77, so the connection itself
    // has moved and not just the folder names.
    EXPECT_EQ(dm->ClientDataSet1.Fields(0).AsInteger(), 5);

    dm->SetLibraryDB(0);
    EXPECT_EQ(DbDir, data + "db/");
    dm->ExecQuery("SELECT PAGE_SIZE FROM OPTIONS");
    EXPECT_EQ(dm->ClientDataSet1.Fields(0).AsInteger(), 77);
}

// Follows one creation from the question to the result: database file, row in DBS, log entry,
// settings folder and options. The main database is selected meanwhile, and its folder and OPTIONS
// row are the source of the copies.
TEST_F(LibraryTest, CreationCopiesTheTemplateSettingsAndOptions)
{
    WriteFile("data/db/filters.ini", "[Main]\n");
    WriteFile("data/db/view/style.css", "body{}");
    WriteFile("data/db/view/sub/page.htm", "<p>");
    WriteFile("data/db1/filters.ini", "kept");          // the new folder already has this one
    // The apostrophe must get through the insert into DBS and the log unchanged. The answer gives
    // no file name of its own, so the proposed one is used.
    answers.push_back({true, "Anna's tools", QString()});

    dm->CreateNewLibrary();

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].IsNew);
    // Only db.fdb is listed and no db1.fdb lies in the folder, so db1.fdb is the first free name.
    EXPECT_EQ(asked[0].File, "db1.fdb");
    EXPECT_TRUE(QFileInfo::exists(dbs + "db1.fdb"));
    EXPECT_EQ(dm->LibNameList, QStringList({"Main", "Anna's tools"}));
    EXPECT_EQ(dm->LibDbList, QStringList({"db.fdb", "db1.fdb"}));
    EXPECT_EQ(Rows("db.fdb", "SELECT DB_NAME FROM DBS WHERE DB_FILE = 'db1.fdb'").value(0).value(0).toString(),
              "Anna's tools");
    EXPECT_TRUE(LogOperations().contains("Create New Database|Anna's tools : db1.fdb"));
    // The new folder may exist before the database does. A file already in it wins over the copy
    // from the main folder.
    EXPECT_EQ(ReadFile("data/db1/filters.ini"), "kept");
    EXPECT_EQ(ReadFile("data/db1/view/style.css"), "body{}");
    EXPECT_EQ(ReadFile("data/db1/view/sub/page.htm"), "<p>");
    // The settings file is named after the new database, not after the one whose folder was
    // copied.
    EXPECT_TRUE(QFileInfo::exists(data + "db1/db1.ini"));
    const auto options = Rows("db1.fdb", "SELECT PAGE_SIZE, IORECEIPT FROM OPTIONS");
    // A new database must hold exactly one OPTIONS row, filled with the values of the main
    // database: the page size of 77 and the receipt text with its apostrophe.
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options[0].value(0).toInt(), 77);
    EXPECT_EQ(options[0].value(1).toString(), "Main's receipt");
    EXPECT_EQ(messages.texts, QStringList({"New database created."}));
    // The selection stays where it was.
    EXPECT_EQ(DbDir, data + "db/");
    EXPECT_EQ(DbIniName, "db.ini");
    EXPECT_EQ(gFolders.ViewDir, data + "db/view/");
}

// No answer is queued, so the question counts as cancelled. It was asked once, but no file, list
// entry, DBS row or message may result.
TEST_F(LibraryTest, CancelledCreationChangesNothing)
{
    dm->CreateNewLibrary();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(dbs + "db1.fdb"));
    EXPECT_EQ(dm->LibDbList, QStringList({"db.fdb"}));
    EXPECT_EQ(Rows("db.fdb", "SELECT COUNT(*) FROM DBS").value(0).value(0).toInt(), 1);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(LibraryTest, CreationNeverOverwritesAFile)
{
    // This file is not in the list, yet it occupies the name, so db2.fdb is proposed instead.
    WriteFile("dbs/db1.fdb", "someone else's");
    answers.push_back({true, "New", QString()});
    dm->CreateNewLibrary();
    EXPECT_EQ(asked.at(0).File, "db2.fdb");
    EXPECT_TRUE(QFileInfo::exists(dbs + "db2.fdb"));
    EXPECT_EQ(ReadFile("dbs/db1.fdb"), "someone else's");

    // A file name that is taken or leaves the folder is refused.
    for (const QString &file : {QString("db1.fdb"), QString("../x.fdb"), QString("")}) {
        // The messages are cleared for each name so that the comparison below sees only the
        // current attempt.
        messages.texts.clear();
        answers.push_back({true, "Other", file});
        dm->CreateNewLibrary();
        EXPECT_EQ(messages.texts, QStringList({"ERROR! Database could not be created."})) << file.toStdString();
    }
    EXPECT_EQ(ReadFile("dbs/db1.fdb"), "someone else's");
    // The name starting with ../ would have landed one level above the database folder, which is
    // here.
    EXPECT_FALSE(QFileInfo::exists(Path() + "x.fdb"));
}

// A rename changes the displayed name in the list and in DBS. The database file and its settings
// folder keep their names, because the folder follows the file name and not the title.
TEST_F(LibraryTest, RenameUpdatesDbs)
{
    AddListed("Tools", "db3.fdb");
    dm->SetLibraryDB(1);
    answers.push_back({false, "Tools 'n' parts", QString()});
    dm->RenameLibrary();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].IsNew);
    // The question is filled with the present name and file of the selected database, so the user
    // edits existing values.
    EXPECT_EQ(asked[0].Name, "Tools");
    EXPECT_EQ(asked[0].File, "db3.fdb");
    EXPECT_EQ(dm->LibNameList[1], "Tools 'n' parts");
    EXPECT_EQ(Rows("db.fdb", "SELECT DB_NAME FROM DBS WHERE DB_FILE = 'db3.fdb'").value(0).value(0).toString(),
              "Tools 'n' parts");
    EXPECT_EQ(DbDir, data + "db3/");

    answers.push_back({false, "", QString()});
    dm->RenameLibrary();
    EXPECT_EQ(messages.texts, QStringList({"ERROR! Database Name cannot be blank."}));
    // A refused rename leaves the name from the successful one before it in place.
    EXPECT_EQ(dm->LibNameList[1], "Tools 'n' parts");
}

// Index 0, the main database, is selected from the start, so deleting without a switch aims at it.
// The refusal comes before the file or its settings are touched.
TEST_F(LibraryTest, TheMainDatabaseIsNeverDeleted)
{
    EXPECT_FALSE(dm->DeleteLibrary());
    EXPECT_EQ(messages.texts, QStringList({"WARNING! Main Database cannot be deleted!"}));
    EXPECT_TRUE(QFileInfo::exists(dbs + "db.fdb"));
    EXPECT_TRUE(QFileInfo::exists(data + "db/db.ini"));
}

// Deletion must fail while another process is attached, and it must fail as a whole. A real second
// process is used because the module's own attachment does not count as use.
TEST_F(LibraryTest, ADatabaseInUseByAnotherProgramIsNotDeleted)
{
    const QString isql = QStandardPaths::findExecutable("isql-fb");
    if (isql.isEmpty())
        GTEST_SKIP() << "isql-fb not installed";
    AddListed("Tools", "db3.fdb");
    dm->SetLibraryDB(1);

    // Another program holds the database open (the same engine configuration, as the
    // installation's programs share it).
    QProcess other;
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(isql, {"-q", "-u", "SYSDBA", dbs + "db3.fdb"});
    ASSERT_TRUE(other.waitForStarted());
    // Getting an answer to this query proves that the other program is really attached. Without
    // waiting for it, the deletion could run before the attachment exists and succeed.
    other.write("SELECT 'attached' FROM RDB$DATABASE;\n");
    // isql pads the value to its column's width: "attached \n".
    const QRegularExpression answered("^attached *$", QRegularExpression::MultilineOption);
    QByteArray out;
    // Output may arrive in pieces, so it is collected until a whole line matches. The loop also
    // ends when nothing new comes for 60 seconds or the process stops, and the assertion below
    // then shows what was received.
    while (!answered.match(QString::fromLocal8Bit(out)).hasMatch() && other.waitForReadyRead(60000))
        out += other.readAll();
    ASSERT_TRUE(answered.match(QString::fromLocal8Bit(out)).hasMatch()) << out.toStdString();

    EXPECT_FALSE(dm->DeleteLibrary());
    EXPECT_EQ(messages.texts,
              QStringList({"ERROR! Database file could not be deleted!\rMake sure nobody is using it."}));
    EXPECT_TRUE(QFileInfo::exists(dbs + "db3.fdb"));
    // The settings folder and the list entry survive the refusal. They may go only once the
    // database file itself is gone, or a database still in use would lose its settings.
    EXPECT_TRUE(QFileInfo::exists(data + "db3/db3.ini"));
    EXPECT_EQ(dm->LibDbList.size(), 2);

    // Ending the other program releases its attachment before the data is read again.
    other.write("QUIT;\n");
    other.closeWriteChannel();
    other.waitForFinished(20000);
    // The other program still finds its data.
    EXPECT_EQ(Rows("db3.fdb", "SELECT PAGE_SIZE FROM OPTIONS").value(0).value(0).toInt(), 5);
}

// A successful deletion takes away the database file, its settings folder, its list entry and its
// DBS row together, then returns to the main database, since the selected index no longer exists.
TEST_F(LibraryTest, DeletionRemovesFileFolderAndRowAndSelectsMain)
{
    AddListed("Tools", "db3.fdb");
    dm->SetLibraryDB(1);
    dm->ExecQuery("SELECT * FROM OPTIONS"); // our own attachment does not count as use
    WriteFile("data/db3/filters.ini", "x");
    WriteFile("data/db/keep.txt", "main");

    EXPECT_TRUE(dm->DeleteLibrary());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(dbs + "db3.fdb"));
    EXPECT_FALSE(QFileInfo::exists(data + "db3"));
    // Only the folder of the deleted database goes; the main one next to it keeps its files.
    EXPECT_EQ(ReadFile("data/db/keep.txt"), "main");
    EXPECT_EQ(dm->LibDbList, QStringList({"db.fdb"}));
    EXPECT_EQ(dm->SelectedLibNdx, 0);
    EXPECT_EQ(DbDir, data + "db/");
    EXPECT_EQ(Rows("db.fdb", "SELECT COUNT(*) FROM DBS WHERE DB_FILE = 'db3.fdb'").value(0).value(0).toInt(), 0);
    // The log entry holds the full path and the displayed name, which can no longer be looked up
    // in DBS after the deletion.
    EXPECT_TRUE(LogOperations().contains("Delete Database|" + dbs + "db3.fdb : Tools"));
}

TEST_F(LibraryTest, ARefusalOtherThanUseShowsTheEnginesWordsAtOnce)
{
    AddListed("Tools", "db3.fdb");
    dm->SetLibraryDB(1);
    // An open attachment would keep the removed file alive on Unix, so the connections are closed
    // before the file is replaced.
    dm->CloseAllConnections();
    // A folder where the file should be: the engine can neither open nor drop it, and no user
    // of the database is to blame.
    QFile::remove(dbs + "db3.fdb");
    QDir().mkpath(dbs + "db3.fdb");
    dm->DeleteRetries = 40;
    dm->DeleteRetryWaitMs = 250; // retries would make the test wait ten seconds
    EXPECT_FALSE(dm->DeleteLibrary());
    // One message only: the fixed heading, then a reason that does not blame other users. The
    // length check below makes sure that something follows the heading.
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("ERROR! Database file could not be deleted!\r")) << messages.texts[0].toStdString();
    EXPECT_FALSE(messages.texts[0].contains("Make sure nobody is using it.")) << messages.texts[0].toStdString();
    EXPECT_GT(messages.texts[0].size(), QString("ERROR! Database file could not be deleted!\r").size());
    EXPECT_TRUE(QFileInfo(dbs + "db3.fdb").isDir());
    EXPECT_EQ(dm->LibDbList.size(), 2);
}

// A file that is already gone gets its own message and a false result, so the user is not told to
// look for someone using it.
TEST_F(LibraryTest, DeletingAMissingFileSaysSo)
{
    AddListed("Tools", "db3.fdb");
    dm->SetLibraryDB(1);
    dm->CloseAllConnections();
    QFile::remove(dbs + "db3.fdb");
    EXPECT_FALSE(dm->DeleteLibrary());
    EXPECT_EQ(messages.texts, QStringList({"ERROR! Database file does not exist!"}));
}

// CopyFolderFiles handles the files directly inside a folder. An existing target is kept, a
// missing one is copied, and subfolders are not followed, so the caller has to deal with those
// itself.
TEST(DatabaseFiles, CopiesNeverOverwrite)
{
    QTemporaryDir tmp;
    const QString from = tmp.path() + "/from/", to = tmp.path() + "/to/";
    QDir().mkpath(from + "sub");
    QDir().mkpath(to);
    auto write = [](const QString &p, const QByteArray &b) {
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(b);
    };
    write(from + "a.txt", "new");
    write(from + "b.txt", "new");
    write(from + "sub/c.txt", "new");
    write(to + "a.txt", "old");
    CopyFolderFiles(from, to);
    QFile a(to + "a.txt"), b(to + "b.txt");
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadOnly);
    EXPECT_EQ(a.readAll(), "old");
    EXPECT_EQ(b.readAll(), "new");
    EXPECT_FALSE(QFileInfo::exists(to + "sub"));
}

// The list mixes the possible cases: av_na.ini is missing and gets copied, av_eu.ini exists and
// stays, and nothing.ini is not shipped and is passed over without creating an empty file.
TEST(DatabaseFiles, ShippedSettingsFillOnlyWhatIsMissing)
{
    QTemporaryDir tmp;
    const QString to = tmp.path() + "/";
    QFile kept(to + "av_eu.ini");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("mine");
    // Closing flushes the text to disk before the copy runs and lets the same object be opened for
    // reading at the end.
    kept.close();

    CopyShippedSettings({"av_na.ini", "av_eu.ini", "bcode_p.lab", "nothing.ini"}, to);

    QFile shipped(ShippedSettingsPath("av_na.ini")), copy(to + "av_na.ini");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray bytes = copy.readAll();
    EXPECT_EQ(bytes, shipped.readAll());
    EXPECT_TRUE(bytes.startsWith("[Index]\nAV START\n"));
    // These are settings the user may change, so the copy has to be writable by its owner whatever
    // the permissions of the shipped file are.
    EXPECT_TRUE(QFileInfo(to + "av_na.ini").permissions() & QFileDevice::WriteOwner);
    EXPECT_TRUE(QFileInfo::exists(to + "bcode_p.lab"));
    EXPECT_FALSE(QFileInfo::exists(to + "nothing.ini"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "mine");
}

} // namespace
