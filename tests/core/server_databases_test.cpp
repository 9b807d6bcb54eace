// Databases on a Firebird server at 127.0.0.1 (CI starts one; without it these tests skip):
// create, list, switch, back up, restore and delete through the server's own operations.

#include "core/files/credentials.h"
#include "core/db/serverdb.h"
#include "support/firebird_server.h"
#include "support/library_fixture.h"

using testsupport::LibraryTest;

namespace {

class ServerLibraryTest : public LibraryTest {
protected:
    void SetUp() override
    {
        if (!testsupport::FirebirdServerListening())
            GTEST_SKIP() << "no Firebird server on 127.0.0.1:3050";
        LibraryTest::SetUp();
        // The server runs as its own user: its folders must be open to it.
        srv = srvFolder.Path();
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        for (const char *f : {"blank.fdb", "db.fdb"}) {
            ASSERT_TRUE(QFile::copy(dbs + f, srv + f));
            QFile(srv + f).setPermissions(all & ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        }
        QDir().mkpath(srv + "backup");
        QFile(srv + "backup").setPermissions(all);

        dm->CloseAllConnections();
        dm.reset();
        WriteTextLines(app + "datadir.txt", {"127.0.0.1:" + srv, data});
        FolderStartOptions options;
        options.UserDataRoot = Path() + "user";
        InitFolders(gFolders, app, options);
        BackupDir = srv + "backup/";
        RestoreDir = Path() + "restore/";
        ASSERT_FALSE(IsEmbedded);

        MakeDataModule();
    }
    // A connection to a file of the server's folder with the installation's credentials.
    void SetServerFile(DbConnection &c, const QString &file)
    {
        const DbCredentials cred = GetDbCredentials();
        c.SetParam("Database", "127.0.0.1:" + srv + file);
        c.SetParam("User_Name", cred.User);
        c.SetParam("Password", cred.Password);
    }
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

    testsupport::ServerFolder srvFolder;
    QString srv;
};

TEST_F(ServerLibraryTest, CreateSwitchBackUpRestoreAndDeleteOnTheServer)
{
    EXPECT_EQ(F_DBEXISTS("127.0.0.1", srv, "db.fdb"), 1);
    EXPECT_EQ(F_DBEXISTS("127.0.0.1", srv, "db1.fdb"), 0);

    answers.push_back({true, "Remote", QString()});
    dm->CreateNewLibrary();
    EXPECT_EQ(messages.texts, QStringList({"New database created."}));
    EXPECT_EQ(F_DBEXISTS("127.0.0.1", srv, "db1.fdb"), 1);
    EXPECT_EQ(ServerValue("db1.fdb", "SELECT PAGE_SIZE FROM OPTIONS").toInt(), 77);
    // Creating over an existing file is refused by the server.
    EXPECT_THROW(F_CREATEDB("127.0.0.1", srv, "db1.fdb"), DbError);

    dm->CloseAllConnections();
    dm->LoadDbList();
    EXPECT_EQ(dm->LibDbList, QStringList({"db.fdb", "db1.fdb"}));
    dm->SelectedLibNdx = 0;
    dm->SetLibraryDB(1);
    EXPECT_EQ(DbDir, data + "db1/");
    dm->ExecQuery("SELECT PAGE_SIZE FROM OPTIONS");
    EXPECT_EQ(dm->ClientDataSet1.Fields(0).AsInteger(), 77);

    messages.texts.clear();
    Clock::SetFixedNow(QDateTime(QDate(2025, 3, 5), QTime(9, 0)));
    ASSERT_TRUE(dm->DoBackup(true, "", "")) << ReadFile("data/db1/last_backup.log").toStdString();
    EXPECT_TRUE(QFileInfo::exists(BackupDir + "db1_20250305.fdb"));
    EXPECT_TRUE(QFileInfo::exists(BackupDir + "db1_20250305.zip"));

    ServerExec("db1.fdb", "UPDATE OPTIONS SET PAGE_SIZE = 3");
    EXPECT_TRUE(dm->DoRestore("", RestoreDir, BackupDir + "db1_20250305.fdb", false));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_EQ(ServerValue("db1.fdb", "SELECT PAGE_SIZE FROM OPTIONS").toInt(), 77);

    EXPECT_TRUE(dm->DeleteLibrary());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_EQ(F_DBEXISTS("127.0.0.1", srv, "db1.fdb"), 0);
    EXPECT_EQ(dm->LibDbList, QStringList({"db.fdb"}));
    EXPECT_EQ(ServerValue("db.fdb", "SELECT COUNT(*) FROM DBS WHERE DB_FILE = 'db1.fdb'").toInt(), 0);
}

} // namespace
