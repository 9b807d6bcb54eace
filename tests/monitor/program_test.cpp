// The built monitor on a fresh program folder: it starts, lays out its folders and shows its
// window; systemctl is a stand-in on the search path, so nothing of this machine is asked.

#include "monitor_fixture.h"
#include "support/program_run.h"

namespace {

class MonitorProgramTest : public testsupport::TempDirTest {};

TEST_F(MonitorProgramTest, StartsOnAFreshProgramFolderAndShowsItsWindow)
{
    const QString appDir = Path() + "bin/";
    QDir().mkpath(appDir);
    QDir().mkpath(Path() + "path");
    const QString bin = testsupport::BinDir();
    ASSERT_TRUE(QFile::copy(bin + "/ovintrop", appDir + "ovintrop"));
    QFile::setPermissions(appDir + "ovintrop", QFile::permissions(bin + "/ovintrop"));
    monitortest::WriteFakeSystemctl(Path() + "path/systemctl", Path() + "calls.log", "exit 1");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", Path() + "path:" + env.value("PATH"));
    const QString shot = Path() + "monitor.png";
    const auto run = testsupport::RunForPicture(appDir + "ovintrop", Path(), shot, env);
    ASSERT_TRUE(testsupport::EndedWithPicture(run, shot));
    // Without a database folder: the default one, and the sample for the user.
    EXPECT_TRUE(QFile::exists(appDir + "datadir.tx$"));
    EXPECT_TRUE(testsupport::KeepScreenshot(shot, "ovintrop-start.png"));
}

} // namespace
