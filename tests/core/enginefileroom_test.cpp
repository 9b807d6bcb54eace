// The engine's shared files in a lock folder on a full disk: a table that needs to grow there
// (here the monitoring table, which every program fills when another reads the MON$ tables) is
// refused by the engine's own words, and no program of the lock folder dies of a page the disk
// could not give (SIGBUS); a tool started there is told so. The programs refuse to start there
// themselves (tests/admin/program_test.cpp); these are tools by the README's recipe, which go
// through the same library as the programs' engine.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

#include "core/db/fbenv.h"
#include "support/program_run.h"
#include "support/recipe_tool.h"
#include "support/small_filesystem.h"
#include "support/temp_dir.h"

namespace {

class EngineFileRoomTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        if (testsupport::RecipeTool().isEmpty())
            GTEST_SKIP() << "isql-fb is not installed";
        if (fbenv::MutexLibrary().isEmpty())
            GTEST_SKIP() << "the programs' mutex library is not in effect in this build";
        lock_ = Path() + "lock";
        disk_ = std::make_unique<testsupport::SmallFileSystem>(lock_, 4);
        if (!disk_->Unavailable().isEmpty())
            GTEST_SKIP() << disk_->Unavailable().toStdString();
        env_ = testsupport::RecipeEnvironment(fbenv::ConfigDir(), fbenv::MutexLibrary(), lock_);
    }

    // isql-fb by the recipe, on the lock folder of the small disk, fed script (its input stays open
    // when more is to come).
    void StartTool(QProcess &tool, const QByteArray &script, const QStringList &arguments = {}, bool more = false)
    {
        tool.setProcessEnvironment(env_);
        tool.setProcessChannelMode(QProcess::MergedChannels);
        disk_->Start(tool, testsupport::RecipeTool(), QStringList{"-q"} + arguments);
        ASSERT_TRUE(tool.waitForStarted());
        tool.write(script);
        if (!more)
            tool.closeWriteChannel();
    }

    // Ended of itself, not by a signal; what it wrote.
    static ::testing::AssertionResult Ended(QProcess &tool)
    {
        if (!tool.waitForFinished(120000))
            return ::testing::AssertionFailure() << "the tool did not end";
        const QString output = QString::fromLocal8Bit(tool.readAll());
        if (tool.exitStatus() != QProcess::NormalExit)
            return ::testing::AssertionFailure()
                   << "the tool died of signal " << tool.exitCode() << ": " << output.toStdString();
        return ::testing::AssertionSuccess() << output.toStdString();
    }

    QString lock_;
    std::unique_ptr<testsupport::SmallFileSystem> disk_;
    QProcessEnvironment env_;
};

TEST_F(EngineFileRoomTest, ATableThatCannotGrowOnAFullDiskKillsNoProgramOfTheLockFolder)
{
    const QString database = Path() + "db.fdb";
    QProcess create;
    StartTool(create, "CREATE DATABASE '" + database.toUtf8() + "';\nQUIT;\n");
    ASSERT_TRUE(Ended(create));

    // Three programs at work on the database, each with some hundreds of kilobytes of monitoring
    // data (its context variables): together more than the monitoring table's first megabyte.
    std::vector<std::unique_ptr<QProcess>> working;
    for (int i = 0; i < 3; ++i) {
        const QString ready = Path() + QStringLiteral("ready-%1").arg(i);
        const QByteArray script = "SET TERM ^;\n"
                                  "EXECUTE BLOCK AS DECLARE I INT = 0; BEGIN\n"
                                  "  WHILE (I < 1000) DO BEGIN\n"
                                  "    RDB$SET_CONTEXT('USER_SESSION', LPAD(I, 80, 'n'), LPAD(I, 255, 'v'));\n"
                                  "    RDB$SET_CONTEXT('USER_TRANSACTION', LPAD(I, 80, 'n'), LPAD(I, 255, 'v'));\n"
                                  "    I = I + 1;\n"
                                  "  END\n"
                                  "END^\n"
                                  "SET TERM ;^\n"
                                  "SHELL touch " +
                                  ready.toUtf8() + ";\n";
        working.push_back(std::make_unique<QProcess>());
        StartTool(*working.back(), script, {database}, true);
        ASSERT_TRUE(testsupport::UntilReadyOrEnded(*working.back(), [&] { return QFileInfo::exists(ready); }))
            << working.back()->readAll().toStdString();
    }
    ASSERT_TRUE(disk_->Fill());

    // Another starts and reads who is attached: every program writes its monitoring data, and the
    // table would have to grow on a disk that has no room.
    QProcess reader;
    StartTool(reader, "SELECT COUNT(*) FROM MON$ATTACHMENTS;\nQUIT;\n", {database});
    EXPECT_TRUE(Ended(reader));

    for (std::size_t i = 0; i < working.size(); ++i) {
        SCOPED_TRACE(i);
        QProcess &tool = *working[i];
        ASSERT_EQ(tool.state(), QProcess::Running) << tool.readAll().toStdString();
        tool.write("SELECT 'still ' || 'working' FROM RDB$DATABASE;\nQUIT;\n");
        tool.closeWriteChannel();
        const ::testing::AssertionResult ended = Ended(tool);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(QString(ended.message()).contains("still working")) << ended.message();
    }
}

TEST_F(EngineFileRoomTest, AToolStartedOnAFullDiskIsToldNotKilled)
{
    ASSERT_TRUE(disk_->Fill());
    QProcess tool;
    StartTool(tool, "CREATE DATABASE '" + Path().toUtf8() + "db.fdb';\nQUIT;\n");
    const ::testing::AssertionResult ended = Ended(tool);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(QString(ended.message()).contains("No space left on device")) << ended.message();
}

} // namespace
