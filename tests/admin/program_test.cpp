// The built program on a fresh installation: it lays out its folders beside itself, starts on
// the embedded engine and shows its main window. A picture of that window is kept in the build
// folder.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

class ProgramTest : public testsupport::TempDirTest {};

TEST_F(ProgramTest, FreshInstallationStartsAndShowsTheMainWindow)
{
    // Tests are built into build/tests, the programs into build/bin.
    QString binDir = qEnvironmentVariable("VESTAREL_BIN_DIR");
    if (binDir.isEmpty())
        binDir = QCoreApplication::applicationDirPath() + "/../bin";
    const QString appDir = Path() + "bin/";
    QDir().mkpath(appDir);
    // The installation: the program and its connection-file template, nothing else.
    ASSERT_TRUE(QFile::copy(binDir + "/vestarel", appDir + "vestarel"));
    ASSERT_TRUE(QFile::copy(binDir + "/db.ini", appDir + "db.ini"));
    QFile::setPermissions(appDir + "vestarel", QFile::permissions(binDir + "/vestarel"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", Path() + "user");
    const QString shot = Path() + "mainwindow.png";
    const auto run = testsupport::RunForPicture(appDir + "vestarel", Path(), shot, env);
    ASSERT_TRUE(run.Finished) << "the program did not end";
    EXPECT_EQ(run.Status, QProcess::NormalExit);
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();

    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 600);
    EXPECT_GE(picture.height(), 400);
    // The default folders beside the program, with the connection files.
    EXPECT_TRUE(QFile::exists(appDir + "db/db.fdb"));
    EXPECT_TRUE(QFile::exists(appDir + "db/blank.fdb"));
    EXPECT_TRUE(QFile::exists(appDir + "data/db/db.ini"));
    EXPECT_TRUE(QFile::exists(appDir + "data/db/blank.ini"));

    EXPECT_TRUE(testsupport::KeepScreenshot(shot, "mainwindow.png"));
}

} // namespace
