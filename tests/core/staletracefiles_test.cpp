// The engine's trace files ("fb_trace_XXXXXX") that killed programs leave in a lock folder: the
// engine makes one for the first program of a lock folder, a killed program leaves it behind, and
// a start removes those that nothing uses while the one in use stays.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "core/db/dbconnection.h"
#include "core/db/staletracefiles.h"
#include "core/files/credentials.h"
#include "support/child_write.h"
#include "support/embedded_db.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ChildWrite;

QStringList TraceFiles(const QString &folder)
{
    QStringList files = QDir(folder).entryList({"fb_trace*"}, QDir::Files | QDir::System);
    files.sort();
    return files;
}

// A program on the database, made when it is not there yet: attached, then held until killed.
VESTAREL_CHILD_WRITE(AttachedUntilKilled)
{
    if (!QFileInfo::exists(ctx.database)) {
        const DbCredentials login = GetDbCredentials();
        DbConnection::CreateDatabase(ctx.database, login.User, login.Password, false);
    }
    auto conn = testsupport::ConnectTo(ctx.database);
    conn->QueryValue("SELECT COUNT(*) FROM RDB$RELATIONS");
    ctx.Report(1);
    ctx.Hold();
}

class StaleTraceFilesTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        lock_ = Path() + "lock";
        ASSERT_TRUE(QDir().mkpath(lock_));
    }
    void Touch(const QString &name, const QByteArray &content = {})
    {
        QFile f(lock_ + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A program of this lock folder (its own engine, not this process's), on db.fdb of the test.
    std::unique_ptr<ChildWrite> Program()
    {
        auto child = std::make_unique<ChildWrite>("AttachedUntilKilled", Path() + "db.fdb");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FIREBIRD_LOCK", lock_);
        child->Process().setProcessEnvironment(env);
        return child;
    }
    QString lock_;
};

TEST_F(StaleTraceFilesTest, OnlyFilesNothingUsesGo)
{
    Touch("fb_trace_Orphan");
    Touch("fb_trace_Named1");
    Touch("fb_trace_Filled", "trace");
    Touch("fb_trace_HeldMe");
    Touch("fb_trace_HeldCh");
    Touch("fb_trace_toolongname");
    Touch("fb_lock_mine");
    // The engine's trace storage names the file the next program opens.
    Touch("fb12_trace", QByteArray(64, '\0') + (lock_ + "/fb_trace_Named1").toUtf8() + QByteArray(64, '\0'));
    // Held open by this process, and by another one.
    QFile mine(lock_ + "/fb_trace_HeldMe");
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    QProcess other;
    other.setStandardInputFile(lock_ + "/fb_trace_HeldCh");
    other.start("sleep", {"600"});
    ASSERT_TRUE(other.waitForStarted());

    EXPECT_EQ(RemoveStaleTraceFiles(lock_), QStringList{"fb_trace_Orphan"});
    EXPECT_EQ(TraceFiles(lock_), QStringList({"fb_trace_Filled", "fb_trace_HeldCh", "fb_trace_HeldMe",
                                              "fb_trace_Named1", "fb_trace_toolongname"}));
    EXPECT_TRUE(QFileInfo::exists(lock_ + "/fb_lock_mine"));
    other.kill();
    other.waitForFinished();
    EXPECT_TRUE(RemoveStaleTraceFiles(QString()).isEmpty());
}

// The engine makes the file; a killed program leaves it while the next programs make their own;
// the removal every program's start runs on its lock folder takes the killed one's and keeps the
// living one's, which goes on working beside the program started after.
TEST_F(StaleTraceFilesTest, AKilledProgramsFileGoesAtTheNextStart)
{
    {
        auto killed = Program();
        killed->Start();
        ASSERT_TRUE(killed->WaitForProgress(1)) << killed->Errors().toStdString();
        ASSERT_EQ(TraceFiles(lock_).filter(QRegularExpression("^fb_trace_")).size(), 1)
            << TraceFiles(lock_).join(' ').toStdString();
        killed->Kill();
    }
    const QStringList left = TraceFiles(lock_).filter(QRegularExpression("^fb_trace_"));
    ASSERT_EQ(left.size(), 1);

    auto living = Program();
    living->Start();
    ASSERT_TRUE(living->WaitForProgress(1)) << living->Errors().toStdString();
    const QStringList both = TraceFiles(lock_).filter(QRegularExpression("^fb_trace_"));
    ASSERT_EQ(both.size(), 2) << both.join(' ').toStdString();

    // What every program's start does with its lock folder (fbenv::PrepareLockFolder).
    EXPECT_EQ(RemoveStaleTraceFiles(lock_), left);
    const QStringList after = TraceFiles(lock_).filter(QRegularExpression("^fb_trace_"));
    ASSERT_EQ(after.size(), 1);
    EXPECT_FALSE(after.contains(left.first())) << "the killed program's file went";

    auto next = Program();
    next->Start();
    EXPECT_TRUE(next->WaitForProgress(1)) << next->Errors().toStdString();
}

} // namespace
