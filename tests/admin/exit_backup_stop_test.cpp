// The built desktop program with "Auto Backup On Exit" on, ended by a stop signal as a shutdown
// ends it: its exit backup either ends within the program's grace or is given up and said so, and
// however the program ends it leaves no "backup.$$$" (which keeps the other programs off the
// database) and no half backup under a name a restore offers. Its gbak is a stand-in of the
// program folder that writes what it was given and, when told to, stays at work until killed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

#include "core/files/credentials.h"
#include "core/files/textfile.h"
#include "support/library_fixture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

// The gbak of the program folder: into its target (the third argument) the mapped files of the
// mutex library the program preloads into it; with "hold" beside it, it then tells its process
// number in "started" and works on until it is killed.
const QByteArray kStandInGbak = R"(#!/bin/sh
grep libvestarel-robustmutex /proc/$$/maps > "$3"
folder=$(dirname "$0")
if [ -e "$folder/hold" ]; then
  echo $$ > "$folder/started.new" && mv "$folder/started.new" "$folder/started"
  exec sleep 600
fi
)";

class ExitBackupStopTest : public testsupport::TempDirTest {
protected:
    void TearDown() override
    {
        // A stand-in the program failed to end must not outlive the test.
        const QStringList started = ReadTextLines(appDir_ + "started");
        if (!StandInGone())
            ::kill(pid_t(started.at(0).toInt()), SIGKILL);
    }

    // The program in folder (below the test's folder), its databases in the test's "db/", made
    // by a first start; "Auto Backup On Exit" on.
    void Install(const QString &folder, bool hold)
    {
        appDir_ = Path() + folder;
        ASSERT_TRUE(QDir().mkpath(appDir_));
        ASSERT_TRUE(testsupport::LinkOrCopy(testsupport::BinDir() + "/vestarel", appDir_ + "vestarel"));
        // The mutex library the program loads lies beside it, as in the package's folder.
        ASSERT_TRUE(testsupport::LinkOrCopy(testsupport::BinDir() + "/libvestarel-robustmutex.so",
                                            appDir_ + "libvestarel-robustmutex.so"));
        ASSERT_TRUE(QFile::copy(testsupport::BinDir() + "/db.ini", appDir_ + "db.ini"));
        ASSERT_TRUE(WriteTextLines(appDir_ + "datadir.txt", {Path() + "db/"}));
        // The backup's folders, as an administrator leaves them.
        ASSERT_TRUE(QDir().mkpath(appDir_ + "backup") && QDir().mkpath(appDir_ + "restore"));
        QFile gbak(appDir_ + "gbak");
        ASSERT_TRUE(gbak.open(QIODevice::WriteOnly));
        gbak.write(kStandInGbak);
        gbak.close();
        gbak.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (hold)
            WriteFile(folder + "hold", "");

        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_DATA_HOME", Path() + "user");
        const QString shot = Path() + "first.png";
        ASSERT_TRUE(testsupport::EndedWithPicture(
            testsupport::RunForPicture(appDir_ + "vestarel", Path(), shot, env_), shot));
        // The option set as an administrator's tool sets it: with the program's engine settings.
        QProcess isql;
        QProcessEnvironment env = env_;
        const DbCredentials credentials = GetDbCredentials();
        env.insert("ISC_USER", credentials.User);
        env.insert("ISC_PASSWORD", credentials.Password);
        env.insert("FIREBIRD", appDir_ + "firebird");
        env.insert("FIREBIRD_LOCK", Path() + "db/firebird-lock");
        isql.setProcessEnvironment(env);
        isql.start("isql-fb", {"-q", Path() + "db/db.fdb"});
        ASSERT_TRUE(isql.waitForStarted());
        isql.write("UPDATE OPTIONS SET AUTOBACKUP = 'Y'; COMMIT;\n");
        isql.closeWriteChannel();
        ASSERT_TRUE(isql.waitForFinished(120000));
        ASSERT_EQ(isql.exitCode(), 0) << isql.readAll().toStdString();
    }

    // Starts the program and stops it with SIGTERM once it has begun; with a second signal once
    // its gbak is at work when secondSignal. Whether it ended.
    bool StartAndStop(QProcess &program, bool secondSignal)
    {
        testsupport::StartOffscreen(program, appDir_ + "vestarel", Path(), {}, env_);
        if (!program.waitForStarted())
            return false;
        // The signal comes once the program has opened its database: the rest of its start, the
        // exit backup and its end then fit in the grace on a busy machine.
        testsupport::UntilReadyOrEnded(program, [&] { return testsupport::HasFileOpen(program.processId(), Path() + "db/db.fdb"); });
        // Never to a program that has ended: kill(0) would stop this process's group.
        const auto stop = [&program] {
            if (program.processId() > 0)
                ::kill(pid_t(program.processId()), SIGTERM);
        };
        stop();
        if (secondSignal) {
            EXPECT_TRUE(testsupport::UntilReadyOrEnded(program, [&] { return QFile::exists(appDir_ + "started"); }))
                << "the exit backup did not start: " << program.readAllStandardError().toStdString();
            stop();
        }
        return program.waitForFinished(120000);
    }

    // The backups in the backup folder, whole ("*.fdb") or not.
    QStringList Backups() const
    {
        return QDir(appDir_ + "backup").entryList({"*.fdb*"}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Whether the stand-in gbak that was at work has gone (a zombie has).
    bool StandInGone() const
    {
        const QStringList started = ReadTextLines(appDir_ + "started");
        if (started.isEmpty())
            return true;
        QFile stat("/proc/" + started.at(0) + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        return close >= 0 && line.mid(close + 2, 1) == "Z";
    }

    QString appDir_;
    QProcessEnvironment env_;
};

TEST_F(ExitBackupStopTest, AStopDuringTheExitBackupLeavesNoMarkerAndNoHalfBackup)
{
    const struct {
        const char *how;
        bool secondSignal;
        const char *said; // in its standard error
    } cases[] = {
        {"the backup given up within the grace", false, "was not made: the program was stopped"},
        {"a second signal ends the program at once", true, "second stop signal"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        Install(QStringLiteral("bin-%1/").arg(c.secondSignal), true);
        QProcess program;
        ASSERT_TRUE(StartAndStop(program, c.secondSignal)) << "the program did not end";
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(errors.contains(c.said)) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(appDir_ + "data/db/backup.$$$"));
        EXPECT_EQ(Backups(), QStringList()) << "no backup, whole or half";
        EXPECT_TRUE(StandInGone());
    }
}

TEST_F(ExitBackupStopTest, TheMutexLibraryReachesGbakFromAFolderWithABlankOrAColon)
{
    for (const QString folder : {"program folder/", "programs:1/"}) {
        SCOPED_TRACE(folder.toStdString());
        Install(folder, false);
        QProcess program;
        ASSERT_TRUE(StartAndStop(program, false)) << "the program did not end";
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        const QStringList backups = Backups();
        ASSERT_EQ(backups.size(), 1) << backups.join(' ').toStdString();
        EXPECT_TRUE(backups.at(0).endsWith(".fdb"));
        // gbak mapped the library of the program's folder.
        EXPECT_TRUE(ReadFile(folder + "backup/" + backups.at(0)).contains((folder + "libvestarel-robustmutex.so").toUtf8()))
            << ReadFile(folder + "backup/" + backups.at(0)).toStdString();
        // The loader's complaint of a split path would have been gbak's first words.
        EXPECT_FALSE(ReadFile(folder + "data/db/last_backup.log").contains("ld.so"));
        EXPECT_FALSE(QFile::exists(appDir_ + "data/db/backup.$$$"));
    }
}

} // namespace
