// The built transfer tool: it starts from its settings file on the embedded engine, opens the
// saved folders while another process holds the same database open, and shows its window.
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

#include "core/db/dbconnection.h"
#include "support/library_fixture.h"
#include "support/embedded_db.h"
#include "support/program_run.h"
#include "transfer/transfer_fixture.h"

namespace {

class PallumetProgram : public transfertest::TransferFormTest {};

TEST_F(PallumetProgram, StartsFromItsSettingsBesideAnotherProgramOnTheSameDatabase)
{
    const QString binDir = testsupport::BinDir();
    ASSERT_TRUE(testsupport::LinkOrCopy(binDir + "/pallumet", app + "pallumet"));
    const QString target = MakeInstallation("inst");
    WriteSettings(source, target);

    // The desktop program's place: an attachment of this process stays open meanwhile, in the one
    // lock table of the file that pallumet, taking the lock folder of its target, shares.
    ASSERT_TRUE(testsupport::ShareTestLockFolder(target));
    auto other = testsupport::ConnectTo(target + "db.fdb");
    other->Open();
    ASSERT_TRUE(other->Connected());

    const QString shot = Path() + "pallumet.png";
    const auto run = testsupport::RunForPicture(app + "pallumet", Path(), shot);
    // Exit code 3: a message box was open (a warning or a failed connect at the start).
    EXPECT_TRUE(testsupport::EndedWithPicture(run, shot));
    EXPECT_TRUE(QFile::exists(app + "firebird/firebird.conf"));
    other->Close();

    EXPECT_TRUE(testsupport::KeepScreenshot(shot, "pallumet-start.png"));
}

TEST_F(PallumetProgram, AStopSignalEndsItWithCodeZero)
{
    const QString binDir = testsupport::BinDir();
    ASSERT_TRUE(testsupport::LinkOrCopy(binDir + "/pallumet", app + "pallumet"));
    WriteSettings(source, MakeInstallation("inst"));
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QFile::remove(app + "firebird/firebird.conf");
        QProcess program;
        testsupport::StartOffscreen(program, app + "pallumet", Path(), {});
        ASSERT_TRUE(program.waitForStarted());
        // Once the engine's configuration is written the engine may take signals: the program's
        // own watch must have them.
        ASSERT_TRUE(testsupport::UntilReadyOrEnded(program, [&] { return QFile::exists(app + "firebird/firebird.conf"); }))
            << "the program ended first: " << program.readAllStandardError().toStdString();
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
}

} // namespace
