// Backup and restore of the selected database with the real gbak, and the zips of its settings
// folder.
#include <QStandardPaths>
#include <sys/stat.h>
#include <zip.h>

#include "core/datamodule/databasefiles.h"
#include "core/files/zipfolder.h"
#include "support/library_fixture.h"

using testsupport::LibraryTest;

namespace {

class BackupTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        if (QStandardPaths::findExecutable("gbak").isEmpty())
            GTEST_SKIP() << "gbak not installed";
        Clock::SetFixedNow(QDateTime(QDate(2025, 3, 5), QTime(7, 5)));
        AddListed("Tools", "db3.fdb");
        Sql("db3.fdb", "INSERT INTO DBS (DB_NAME, DB_FILE) VALUES ('marker', 'one')");
        dm->SetLibraryDB(1);
        WriteFile("data/db3/filters.ini", "[Saved]\n");
        WriteFile("data/db3/view/style.css", "body{}");
    }
    int Markers() { return Rows("db3.fdb", "SELECT COUNT(*) FROM DBS").value(0).value(0).toInt(); }
    QStringList Db3Log()
    {
        QStringList ops;
        for (const auto &r : Rows("db3.fdb", "SELECT OPERATION, TABLE_NAME, NOTES FROM LOG ORDER BY ID"))
            ops << r.value(0).toString() + "|" + r.value(1).toString() + "|" + r.value(2).toString();
        return ops;
    }
    // A stand-in gbak in the program folder (found before the one on PATH).
    void FakeGbak(const QByteArray &script)
    {
        WriteFile("app/gbak", "#!/bin/sh\n" + script);
        QFile(app + "gbak").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

TEST(BackupNames, DateFormsAndNumberedCopies)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    const QDate day(2025, 3, 5);
    auto touch = [&](const QString &name) {
        QFile f(dir + name);
        f.open(QIODevice::WriteOnly);
    };
    EXPECT_EQ(MakeBackupNames(dir, "db3", day).Backup, "db3_20250305.fdb");
    EXPECT_EQ(MakeBackupNames(dir, "db3", day).Zip, "db3_20250305.zip");
    touch("db3_20250305.fdb");
    EXPECT_EQ(MakeBackupNames(dir, "db3", day).Backup, "db320250305_2.fdb");
    touch("db320250305_2.fdb");
    EXPECT_EQ(MakeBackupNames(dir, "db3", day).Zip, "db320250305_3.zip");
    for (int i = 3; i <= 99; ++i)
        touch(QString("db320250305_%1.fdb").arg(i));
    EXPECT_EQ(MakeBackupNames(dir, "db3", day).Backup, "db320250305_99.fdb");

    EXPECT_EQ(MakeCopyName(dir, "db3", ".fdb"), "db3_1.fdb");
    touch("db3_1.fdb");
    EXPECT_EQ(MakeCopyName(dir, "db3", ".fdb"), "db3_2.fdb");
    for (int i = 2; i <= 998; ++i)
        touch(QString("db3_%1.fdb").arg(i));
    EXPECT_EQ(MakeCopyName(dir, "db3", ".fdb"), "db3_1000.fdb");
    EXPECT_EQ(MakeCopyName(dir, "db3", ".zip"), "db3_1.zip");
}

TEST_F(BackupTest, BackupsOfOneDayGetDatedNames)
{
    EXPECT_TRUE(dm->DoBackup(false, "", ""));
    EXPECT_TRUE(QFileInfo::exists(BackupDir + "db3_20250305.fdb"));
    EXPECT_TRUE(QFileInfo::exists(BackupDir + "db3_20250305.zip"));
    EXPECT_EQ(logsShown, QStringList({"|" + data + "db3/last_backup.log"}));
    EXPECT_TRUE(QFileInfo::exists(data + "db3/last_backup.log"));
    EXPECT_FALSE(QFileInfo::exists(data + "db3/backup.$$$"));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();

    EXPECT_TRUE(dm->DoBackup(true, "", ""));
    EXPECT_TRUE(QFileInfo::exists(BackupDir + "db320250305_2.fdb"));
    EXPECT_TRUE(QFileInfo::exists(BackupDir + "db320250305_2.zip"));
    EXPECT_EQ(logsShown.size(), 1); // the quiet one shows nothing
    EXPECT_TRUE(QFileInfo::exists(data + "db3/last_backup.log"));
    EXPECT_EQ(Db3Log(), QStringList({"Backup||" + dbs + "db3.fdb to " + BackupDir + "db3_20250305.fdb",
                                     "Backup||" + dbs + "db3.fdb to " + BackupDir + "db320250305_2.fdb"}));
}

TEST_F(BackupTest, ABackupRestoresTheSameData)
{
    ASSERT_TRUE(dm->DoBackup(true, "", ""));
    Sql("db3.fdb", "INSERT INTO DBS (DB_NAME, DB_FILE) VALUES ('later', 'two')");
    ASSERT_EQ(Markers(), 2);

    EXPECT_TRUE(dm->DoRestore("", RestoreDir, BackupDir + "db3_20250305.fdb", false));
    EXPECT_EQ(Markers(), 1);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_EQ(logsShown.value(0), "Restore Log|" + data + "db3/last_restore.log");
    EXPECT_FALSE(QFileInfo::exists(data + "db3/backup.$$$"));
    EXPECT_TRUE(Db3Log().contains("Restore|db3.fdb|" + BackupDir + "db3_20250305.fdb to " + dbs + "db3.fdb"));
    // The data module reaches the restored database.
    dm->ExecQuery("SELECT COUNT(*) FROM DBS");
    EXPECT_EQ(dm->ClientDataSet1.Fields(0).AsInteger(), 1);
}

TEST_F(BackupTest, RestoreWithCopyKeepsNumberedCopies)
{
    ASSERT_TRUE(dm->DoBackup(true, "", ""));
    Sql("db3.fdb", "INSERT INTO DBS (DB_NAME, DB_FILE) VALUES ('later', 'two')");
    EXPECT_TRUE(dm->DoRestore("", RestoreDir, BackupDir + "db3_20250305.fdb", true));
    EXPECT_TRUE(dm->DoRestore("", RestoreDir, BackupDir + "db3_20250305.fdb", true));
    EXPECT_TRUE(QFileInfo::exists(RestoreDir + "db3_1.fdb"));
    EXPECT_TRUE(QFileInfo::exists(RestoreDir + "db3_2.fdb"));
    auto c = testsupport::ConnectTo(RestoreDir + "db3_1.fdb");
    EXPECT_EQ(c->QueryValue("SELECT COUNT(*) FROM DBS").toInt(), 2); // the data before the restore
}

TEST_F(BackupTest, ACorruptBackupFailsAndTheDatabaseStays)
{
    QByteArray junk(4096, '\x5a');
    WriteFile("backup/bad.fdb", junk);
    for (bool copy : {false, true}) {
        messages.texts.clear();
        EXPECT_FALSE(dm->DoRestore("", RestoreDir, BackupDir + "bad.fdb", copy));
        // With what gbak said first against the file.
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_TRUE(messages.texts[0].startsWith("ERROR! Restore function failed.\rgbak: ERROR:"))
            << messages.texts[0].toStdString();
        EXPECT_EQ(Markers(), 1) << copy;
        EXPECT_FALSE(QFileInfo::exists(data + "db3/backup.$$$"));
        EXPECT_FALSE(QFileInfo::exists(dbs + "db3_restore_check.fdb"));
    }
    EXPECT_FALSE(Db3Log().join("\n").contains("Restore|"));
}

TEST_F(BackupTest, GbakMissingOrFailingLeavesNoLockAndNoRow)
{
    struct Case {
        const char *name;
        QByteArray script; // "" = no gbak at all
        QString said;      // the line of gbak's (or why it did not run) the message shows
    } cases[] = {{"missing", "", "gbak not found"},
                 {"failing", "echo broken >&2\necho 'gbak: ERROR:cannot open backup' >&2\nexit 2\n",
                  "gbak: ERROR:cannot open backup"}};
    for (const Case &c : cases) {
        messages.texts.clear();
        QFile::remove(app + "gbak");
        const QByteArray path = qgetenv("PATH");
        if (c.script.isEmpty())
            qputenv("PATH", "/nonexistent");
        else
            FakeGbak(c.script);
        EXPECT_FALSE(dm->DoBackup(true, "", "")) << c.name;
        qputenv("PATH", path);
        EXPECT_EQ(messages.texts, QStringList({"ERROR! Backup function failed.\r" + c.said})) << c.name;
        EXPECT_FALSE(QFileInfo::exists(data + "db3/backup.$$$")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(BackupDir + "db3_20250305.fdb")) << c.name;
        EXPECT_TRUE(Db3Log().isEmpty()) << c.name;
    }
}

TEST_F(BackupTest, GbakGetsTheCredentialThroughItsEnvironmentAndSeesTheLock)
{
    // Records what it was given, then makes the backup file it was asked for.
    FakeGbak("out=\"$(dirname \"$0\")/seen.txt\"\n"
             "for a in \"$@\"; do echo \"arg:$a\" >> \"$out\"; done\n"
             "[ -f backup.\\$\\$\\$ ] && echo locked >> \"$out\"\n"
             "[ -n \"$ISC_PASSWORD\" ] && echo password-in-env >> \"$out\"\n"
             "echo \"user:$ISC_USER\" >> \"$out\"\n"
             "echo \"firebird:$FIREBIRD\" >> \"$out\"\n"
             "touch \"$3\"\n"
             "exit 0\n");
    EXPECT_TRUE(dm->DoBackup(true, "", ""));
    const QStringList seen = QString::fromUtf8(ReadFile("app/seen.txt")).split('\n', Qt::SkipEmptyParts);
    // It writes under a name no restore offers, which becomes the backup's once it has succeeded.
    EXPECT_EQ(seen.mid(0, 4), QStringList({"arg:-backup", "arg:" + dbs + "db3.fdb",
                                           "arg:" + BackupDir + "db3_20250305.fdb.part", "arg:-v"}));
    EXPECT_TRUE(QFileInfo::exists(BackupDir + "db3_20250305.fdb"));
    EXPECT_FALSE(QFileInfo::exists(BackupDir + "db3_20250305.fdb.part"));
    EXPECT_TRUE(seen.contains("locked"));
    EXPECT_TRUE(seen.contains("password-in-env"));
    EXPECT_TRUE(seen.contains("user:SYSDBA"));
    EXPECT_TRUE(seen.contains("firebird:" + qEnvironmentVariable("FIREBIRD")));
    EXPECT_FALSE(QFileInfo::exists(data + "db3/backup.$$$"));
}

TEST_F(BackupTest, SettingsZipRoundTripLeavesTheLockOut)
{
    WriteFile("data/db3/backup.$$$", "stop");
    ASSERT_TRUE(dm->DoBackup(true, "", ""));
    QFile::remove(data + "db3/backup.$$$");
    WriteFile("data/db3/filters.ini", "changed");
    WriteFile("data/db3/extra.txt", "new");

    EXPECT_TRUE(dm->DoRestoreDataZip(RestoreDir, BackupDir + "db3_20250305.fdb", true));
    EXPECT_EQ(ReadFile("data/db3/filters.ini"), "[Saved]\n");
    EXPECT_EQ(ReadFile("data/db3/view/style.css"), "body{}");
    EXPECT_FALSE(QFileInfo::exists(data + "db3/extra.txt"));
    EXPECT_FALSE(QFileInfo::exists(data + "db3/backup.$$$"));
    EXPECT_TRUE(QFileInfo::exists(RestoreDir + "db3_1.zip"));
    EXPECT_TRUE(Db3Log().contains("Restore DATA Folder|DATA|from " + BackupDir + "db3_20250305.zip"));
}

TEST_F(BackupTest, ABadZipLeavesTheSettingsFolderAlone)
{
    // A zip with an entry that climbs out of the folder.
    {
        int err = 0;
        QDir().mkpath(BackupDir);
        zip_t *z = zip_open(QFile::encodeName(BackupDir + "evil.zip").constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        static const char text[] = "owned";
        zip_file_add(z, "filters.ini", zip_source_buffer(z, text, 5, 0), 0);
        zip_file_add(z, "../evil.txt", zip_source_buffer(z, text, 5, 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    WriteFile("backup/broken.zip", "PK\x03\x04 not really a zip");
    for (const char *bak : {"evil.fdb", "broken.fdb", "absent.fdb"}) {
        EXPECT_FALSE(dm->DoRestoreDataZip(RestoreDir, BackupDir + bak, false)) << bak;
        EXPECT_EQ(ReadFile("data/db3/filters.ini"), "[Saved]\n") << bak;
        EXPECT_EQ(ReadFile("data/db3/view/style.css"), "body{}") << bak;
    }
    EXPECT_FALSE(QFileInfo::exists(data + "evil.txt"));
    EXPECT_FALSE(QFileInfo::exists(Path() + "evil.txt"));
    EXPECT_TRUE(Db3Log().isEmpty());
}

// Every file a backup or restore writes of its own: no one but the owner may read it, even when
// the program runs with the usual mask that makes new files readable by all.
TEST_F(BackupTest, BackupsCopiesAndLogsAreOwnerOnly)
{
    auto ownerOnly = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 077) == 0;
    };
    const mode_t saved = ::umask(022);
    const bool backedUp = dm->DoBackup(true, "", "");
    const bool restored = backedUp && dm->DoRestore("", RestoreDir, BackupDir + "db3_20250305.fdb", true);
    ::umask(saved);
    ASSERT_TRUE(backedUp);
    ASSERT_TRUE(restored);
    for (const QString &path : {BackupDir + "db3_20250305.fdb", BackupDir + "db3_20250305.zip", data + "db3/last_backup.log",
                                data + "db3/last_restore.log", RestoreDir + "db3_1.fdb"})
        EXPECT_TRUE(ownerOnly(path)) << path.toStdString();
    // The umask of the program is its own again.
    const mode_t now = ::umask(022);
    ::umask(now);
    EXPECT_EQ(now, mode_t(022));

    ::umask(022);
    EXPECT_TRUE(dm->DoRestoreDataZip(RestoreDir, BackupDir + "db3_20250305.fdb", true));
    ::umask(saved);
    EXPECT_TRUE(ownerOnly(RestoreDir + "db3_1.zip"));
}

TEST_F(BackupTest, ASettingsFolderSwapThatFailsKeepsTheOldFolderAndSaysSo)
{
    ASSERT_TRUE(dm->DoBackup(true, "", ""));
    WriteFile("data/db3/filters.ini", "changed");
    // A file where the old folder would be moved aside: the swap cannot happen.
    WriteFile("data/db3.replaced", "in the way");
    EXPECT_FALSE(dm->DoRestoreDataZip(RestoreDir, BackupDir + "db3_20250305.fdb", false));
    EXPECT_EQ(ReadFile("data/db3/filters.ini"), "changed");
    EXPECT_EQ(ReadFile("data/db3/view/style.css"), "body{}");
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("ERROR! The settings folder could not be replaced")) << messages.texts[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(data + "db3.restoring"));
    EXPECT_FALSE(Db3Log().contains("Restore DATA Folder|DATA|from " + BackupDir + "db3_20250305.zip"));

    QFile::remove(data + "db3.replaced");
    EXPECT_TRUE(dm->DoRestoreDataZip(RestoreDir, BackupDir + "db3_20250305.fdb", false));
    EXPECT_EQ(ReadFile("data/db3/filters.ini"), "[Saved]\n");
    EXPECT_FALSE(QFileInfo::exists(data + "db3.replaced"));
}

TEST_F(BackupTest, ARestoreRemovesOnlyTheScratchDatabaseItRecorded)
{
    ASSERT_TRUE(dm->DoBackup(true, "", ""));
    // A file of the user's that bears the name of the check's scratch database.
    WriteFile("dbs/db3_restore_check.fdb", "the user's");
    // The scratch database of a restore that was interrupted, as it recorded it.
    WriteFile("dbs/db3_restore_check5.fdb", "left over");
    WriteFile("data/db3/restore_check.txt", ("\n" + dbs + "db3_restore_check5.fdb\n").toUtf8());

    EXPECT_TRUE(dm->DoRestore("", RestoreDir, BackupDir + "db3_20250305.fdb", false));
    EXPECT_EQ(ReadFile("dbs/db3_restore_check.fdb"), "the user's");
    EXPECT_FALSE(QFileInfo::exists(dbs + "db3_restore_check5.fdb"));
    EXPECT_FALSE(QFileInfo::exists(dbs + "db3_restore_check2.fdb")); // this restore's own, removed
    EXPECT_FALSE(QFileInfo::exists(data + "db3/restore_check.txt"));
    EXPECT_EQ(Markers(), 1);
}

} // namespace
