// Databases on a Firebird server at 127.0.0.1 (the test program's own):
// create, list, switch and delete through the server's own operations; backups made and
// restored by gbak on the workstation, in its own backup folder.
#include <QProcess>

#include <unistd.h>

#include "core/files/credentials.h"
#include "core/db/serverdb.h"
#include "support/database_location.h"
#include "support/firebird_server.h"
#include "support/library_fixture.h"

using testsupport::LibraryTest;

namespace {

class ServerLibraryTest : public LibraryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(srvFolder.Valid()) << testsupport::FirebirdServerError().toStdString();
        LibraryTest::SetUp();
        // The server runs as its own user: its folders must be open to it.
        srv = srvFolder.Path();
        for (const char *f : {"blank.fdb", "db.fdb"})
            ASSERT_TRUE(PutInServerFolder(dbs + f, f));

        dm->CloseAllConnections();
        dm.reset();
        testsupport::UseDatabaseLocation(Path(), app, data, testsupport::ServerLocation(srv));
        ASSERT_FALSE(IsEmbedded);

        MakeDataModule();
    }
    // A copy of a database file in the server's folder, open to the server's user.
    bool PutInServerFolder(const QString &from, const QString &file)
    {
        const auto readWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ReadOther | QFile::WriteOther;
        return QFile::copy(from, srv + file) && QFile(srv + file).setPermissions(readWrite);
    }
    // A connection to a file of the server's folder with the installation's credentials.
    void SetServerFile(DbConnection &c, const QString &file) { testsupport::PointAt(c, testsupport::ServerLocation(srv + file)); }
    QVariant ServerValue(const QString &file, const QString &sql)
    {
        DbConnection c("server");
        SetServerFile(c, file);
        const QVariant v = c.QueryValue(sql);
        c.Close();
        return v;
    }
    int ServerExec(const QString &file, const QString &sql)
    {
        DbConnection c("server");
        SetServerFile(c, file);
        const int n = c.Execute(sql);
        c.Close();
        return n;
    }

    testsupport::ServerOwnedFolder srvFolder;
    QString srv;
};

// Every table's row count, to compare a database before a backup and after its restore.
QMap<QString, int> RowCounts(DbConnection &c)
{
    QMap<QString, int> counts;
    for (const QString &table : c.TableNames())
        counts[table] = c.QueryValue("SELECT COUNT(*) FROM " + table).toInt();
    return counts;
}

TEST_F(ServerLibraryTest, CreateSwitchBackUpRestoreAndDeleteOnTheServer)
{
    EXPECT_EQ(F_DBEXISTS(testsupport::ServerName(), srv, "db.fdb"), 1);
    EXPECT_EQ(F_DBEXISTS(testsupport::ServerName(), srv, "db1.fdb"), 0);

    answers.push_back({true, "Remote", QString()});
    dm->CreateNewLibrary();
    EXPECT_EQ(messages.texts, QStringList({"New database created."}));
    EXPECT_EQ(F_DBEXISTS(testsupport::ServerName(), srv, "db1.fdb"), 1);
    EXPECT_EQ(ServerValue("db1.fdb", "SELECT PAGE_SIZE FROM OPTIONS").toInt(), 77);
    // The template's copy went through this workstation: nothing of it is left beside the databases.
    EXPECT_EQ(QDir(srv).entryList(QDir::Files), QStringList({"blank.fdb", "db.fdb", "db1.fdb"}));
    // Creating over an existing file is refused by the server.
    EXPECT_THROW(F_CREATEDB(testsupport::ServerName(), srv, "db1.fdb"), DbError);

    dm->CloseAllConnections();
    dm->LoadDbList();
    EXPECT_EQ(dm->LibDbList, QStringList({"db.fdb", "db1.fdb"}));
    dm->SelectedLibNdx = 0;
    dm->SetLibraryDB(1);
    EXPECT_EQ(DbDir, data + "db1/");
    dm->ExecQuery("SELECT PAGE_SIZE FROM OPTIONS");
    EXPECT_EQ(dm->ClientDataSet1.Fields(0).AsInteger(), 77);
    ServerExec("db1.fdb", "INSERT INTO BORROWERS (BOR_IDNO, NAME) VALUES (1, 'Anna')");
    ServerExec("db1.fdb", "INSERT INTO BORROWERS (BOR_IDNO, NAME) VALUES (2, 'Bert')");
    // Kept open by the server a while after its last attachment, as the README asks of a
    // library's server: the backup, the restore over it and its deletion go through all the same.
    ServerExec("db1.fdb", "ALTER DATABASE SET LINGER TO 60");
    EXPECT_EQ(ServerValue("db1.fdb", "SELECT RDB$LINGER FROM RDB$DATABASE").toInt(), 60);

    // The backup is written here, on the workstation, readable by its owner only.
    messages.texts.clear();
    Clock::SetFixedNow(QDateTime(QDate(2025, 3, 5), QTime(9, 0)));
    ASSERT_TRUE(dm->DoBackup(true, "", "")) << ReadFile("data/db1/last_backup.log").toStdString();
    const QString backup = Path() + "backup/db1_20250305.fdb";
    ASSERT_TRUE(QFileInfo::exists(backup));
    EXPECT_EQ(QFile::permissions(backup), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QFileInfo(backup).ownerId(), ::getuid());
    EXPECT_TRUE(QFileInfo::exists(BackupDir + "db1_20250305.zip"));
    QMap<QString, int> before;
    {
        DbConnection c("server");
        SetServerFile(c, "db1.fdb");
        before = RowCounts(c);
    }
    EXPECT_EQ(before.value("BORROWERS"), 2);

    ServerExec("db1.fdb", "UPDATE OPTIONS SET PAGE_SIZE = 3");
    ServerExec("db1.fdb", "DELETE FROM BORROWERS");
    EXPECT_TRUE(dm->DoRestore("", RestoreDir, backup, false));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_EQ(ServerValue("db1.fdb", "SELECT PAGE_SIZE FROM OPTIONS").toInt(), 77);
    {
        DbConnection c("server");
        SetServerFile(c, "db1.fdb");
        EXPECT_EQ(RowCounts(c), before);
    }

    EXPECT_TRUE(dm->DeleteLibrary());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_EQ(F_DBEXISTS(testsupport::ServerName(), srv, "db1.fdb"), 0);
    EXPECT_EQ(dm->LibDbList, QStringList({"db.fdb"}));
    EXPECT_EQ(ServerValue("db.fdb", "SELECT COUNT(*) FROM DBS WHERE DB_FILE = 'db1.fdb'").toInt(), 0);
}

TEST_F(ServerLibraryTest, ARestoreWhileAnotherWorkstationIsAttachedIsRefusedInWords)
{
    Clock::SetFixedNow(QDateTime(QDate(2025, 3, 5), QTime(9, 0)));
    ASSERT_TRUE(dm->DoBackup(true, "", "")) << ReadFile("data/db/last_backup.log").toStdString();
    ServerExec("db.fdb", "UPDATE OPTIONS SET PAGE_SIZE = 3");

    // Another workstation: a process of its own with an attachment open.
    const DbCredentials cred = GetDbCredentials();
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", cred.User);
    env.insert("ISC_PASSWORD", cred.Password);
    env.remove("FIREBIRD");
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start("isql-fb", {"-q", testsupport::ServerLocation(srv + "db.fdb")});
    ASSERT_TRUE(other.waitForStarted());
    other.write("SELECT 'attached' FROM RDB$DATABASE;\n");
    QByteArray said;
    while (!said.contains("attached") && other.waitForReadyRead(30000))
        said += other.readAll();
    ASSERT_TRUE(said.contains("attached")) << said.toStdString();

    EXPECT_FALSE(dm->DoRestore("", RestoreDir, Path() + "backup/db_20250305.fdb", false));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], "ERROR! Restore function failed.\rThe database is in use by another program or "
                                 "workstation. Make sure nobody is using it, then restore again.");
    EXPECT_EQ(ServerValue("db.fdb", "SELECT PAGE_SIZE FROM OPTIONS").toInt(), 3);
    other.closeWriteChannel();
    other.waitForFinished();
}

TEST_F(ServerLibraryTest, ACreationTheServerRefusesSaysWhy)
{
    // A file the list does not know but the server has: the server refuses to overwrite it.
    // (That the server's own creation refuses a file it made is shown above.)
    ASSERT_TRUE(PutInServerFolder(dbs + "blank.fdb", "db1.fdb"));
    ASSERT_EQ(F_DBEXISTS(testsupport::ServerName(), srv, "db1.fdb"), 1);
    answers.push_back({true, "Remote", "db1.fdb"});
    dm->CreateNewLibrary();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("ERROR! Database could not be created.\r")) << messages.texts[0].toStdString();
    EXPECT_GT(messages.texts[0].size(), QString("ERROR! Database could not be created.\r").size());
    EXPECT_EQ(dm->LibDbList, QStringList({"db.fdb"}));
}

} // namespace
