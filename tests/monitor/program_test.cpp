// The built monitor on a fresh program folder: it starts, lays out its folders and shows its
// window; systemctl is a stand-in on the search path, so nothing of this machine is asked. Its help
// and its installer's, and the stop signals.

#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <memory>
#include <vector>

#include "monitor_fixture.h"
#include "support/program_run.h"

namespace {

class MonitorProgramTest : public testsupport::TempDirTest {
protected:
    // A program folder with a copy of the built monitor, and the environment that puts the
    // stand-in systemctl (which logs its calls to calls.log and fails) first on the search path.
    // The installation goes into folder below the test's folder (its calls.log there too).
    QProcessEnvironment Install(const QString &folder = {})
    {
        const QString root = Path() + folder;
        appDir = root + "bin/";
        QDir().mkpath(appDir);
        QDir().mkpath(root + "path");
        const QString bin = testsupport::BinDir();
        EXPECT_TRUE(testsupport::LinkOrCopy(bin + "/ovintrop", appDir + "ovintrop"));
        monitortest::WriteFakeSystemctl(root + "path/systemctl", root + "calls.log", "exit 1");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", root + "path:" + env.value("PATH"));
        return env;
    }
    QString appDir;
};

TEST_F(MonitorProgramTest, StartsOnAFreshProgramFolderAndShowsItsWindow)
{
    const QProcessEnvironment env = Install();
    const QString shot = Path() + "monitor.png";
    const auto run = testsupport::RunForPicture(appDir + "ovintrop", Path(), shot, env);
    ASSERT_TRUE(testsupport::EndedWithPicture(run, shot));
    // The picture shows the states of the first poll, which asked the (stand-in) service manager.
    EXPECT_TRUE(QFile::exists(Path() + "calls.log"));
    // Without a database folder: the default one, and the sample for the user.
    EXPECT_TRUE(QFile::exists(appDir + "datadir.tx$"));
    EXPECT_TRUE(testsupport::KeepScreenshot(shot, "ovintrop-start.png"));
}

// On a laptop's screen (1366 x 768) without "web_search.ini": the window whole on the screen, its
// picture taken after the first poll of the services, the two Port boxes at the modules' 1221.
TEST_F(MonitorProgramTest, OnALaptopScreenItShowsWholeAfterItsFirstPoll)
{
    QProcessEnvironment env = Install();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + qEnvironmentVariable("VESTAREL_SOURCE_DIR") +
                                      "/tests/support/offscreen_laptop.json");
    const QString shot = Path() + "monitor.png";
    const auto run = testsupport::RunForPicture(appDir + "ovintrop", Path(), shot, env);
    ASSERT_TRUE(testsupport::EndedWithPicture(run, shot));
    EXPECT_FALSE(QFile::exists(appDir + "web_search.ini"));
    EXPECT_TRUE(QFile::exists(Path() + "calls.log"));
    const QSize picture = QImage(shot).size();
    EXPECT_LE(picture.width(), 1366);
    EXPECT_LE(picture.height(), 768);
    EXPECT_TRUE(testsupport::KeepScreenshot(shot, "ovintrop-laptop.png"));
}

TEST_F(MonitorProgramTest, HelpSaysWhatItDoesWhichServicesAndFilesAndEndsWithZero)
{
    const QString bin = testsupport::BinDir();
    for (const QString program : {"ovintrop", "ovintrop-install"}) {
        SCOPED_TRACE(program.toStdString());
        QProcess run;
        // No display is needed for the help.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        run.setProcessEnvironment(env);
        run.start(bin + "/" + program, {"--help"});
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        const QString help = QString::fromUtf8(run.readAllStandardOutput());
        for (const char *name : {"Vodirirodad_Idadad", "firebird3.0", "VE_Zarazo", "zEZ_Eraver", "drummark", "quorbis"})
            EXPECT_TRUE(help.contains(name)) << name << "\n" << help.toStdString();
        const QStringList files = program == "ovintrop"
            ? QStringList{"datadir.txt", "brunmoss.ini", "web_search.ini", "servlog.ini", "--grab"}
            : QStringList{"/etc/systemd/system/", "install|uninstall", "pkexec"};
        for (const QString &file : files)
            EXPECT_TRUE(help.contains(file)) << file.toStdString() << "\n" << help.toStdString();
    }
}

TEST_F(MonitorProgramTest, AStopSignalEndsItWithCodeZero)
{
    // Three programs at once, each on an installation of its own, each stopped by another signal.
    struct Stopped {
        int signal;
        QString folder;
        std::unique_ptr<QProcess> program = std::make_unique<QProcess>();
    };
    std::vector<Stopped> runs;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        Stopped run{signal, Path() + QStringLiteral("%1/").arg(signal)};
        const QProcessEnvironment env = Install(QStringLiteral("%1/").arg(signal));
        testsupport::StartOffscreen(*run.program, appDir + "ovintrop", run.folder, {}, env);
        runs.push_back(std::move(run));
    }
    for (Stopped &run : runs) {
        SCOPED_TRACE(run.signal);
        QProcess &program = *run.program;
        ASSERT_TRUE(program.waitForStarted());
        // The first poll of the services comes from the shown window.
        QDeadlineTimer deadline(120000);
        while (!QFile::exists(run.folder + "calls.log") && !deadline.hasExpired())
            QThread::msleep(50);
        ::kill(pid_t(program.processId()), run.signal);
        ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
}

} // namespace
