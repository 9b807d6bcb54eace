// The built program on a fresh installation: it lays out its folders beside itself, starts on
// the embedded engine and shows its main window, and a stop signal ends it as a user closing it
// would. A picture of the main window is kept in the build folder.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

#include "support/library_fixture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

class ProgramTest : public testsupport::TempDirTest {
protected:
    // The installation: the program and its connection-file template, nothing else.
    QString Install()
    {
        const QString appDir = Path() + "bin/";
        QDir().mkpath(appDir);
        EXPECT_TRUE(QFile::copy(testsupport::BinDir() + "/vestarel", appDir + "vestarel"));
        EXPECT_TRUE(QFile::copy(testsupport::BinDir() + "/db.ini", appDir + "db.ini"));
        QFile::setPermissions(appDir + "vestarel", QFile::permissions(testsupport::BinDir() + "/vestarel"));
        return appDir;
    }
};

TEST_F(ProgramTest, FreshInstallationStartsAndShowsTheMainWindow)
{
    const QString appDir = Install();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", Path() + "user");
    const QString shot = Path() + "mainwindow.png";
    const auto run = testsupport::RunForPicture(appDir + "vestarel", Path(), shot, env);
    ASSERT_TRUE(testsupport::EndedWithPicture(run, shot));
    EXPECT_GE(QImage(shot).height(), 400);
    // The default folders beside the program, with the connection files.
    EXPECT_TRUE(QFile::exists(appDir + "db/db.fdb"));
    EXPECT_TRUE(QFile::exists(appDir + "db/blank.fdb"));
    EXPECT_TRUE(QFile::exists(appDir + "data/db/db.ini"));
    EXPECT_TRUE(QFile::exists(appDir + "data/db/blank.ini"));

    EXPECT_TRUE(testsupport::KeepScreenshot(shot, "mainwindow.png"));
}

TEST_F(ProgramTest, StopSignalClosesTheMainWindowAsTheUserWouldAndEndsTheProgram)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QDir(Path()).removeRecursively();
        QDir().mkpath(Path());
        const QString appDir = Install();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", Path() + "user");
        QProcess program;
        testsupport::StartOffscreen(program, appDir + "vestarel", Path(), {}, env);
        ASSERT_TRUE(program.waitForStarted());
        // The signal comes while the program is still starting or once its window is up: either
        // way the main window is shown, then closed as by the user.
        QElapsedTimer started;
        started.start();
        while (!QFile::exists(appDir + "data/db/db.ini") && started.elapsed() < 120000)
            QThread::msleep(50);
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        EXPECT_TRUE(QFile::exists(appDir + "data/db/admin.wnd"));
    }
}

} // namespace
