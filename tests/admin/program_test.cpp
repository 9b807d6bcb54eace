// The built program on a fresh installation: it lays out its folders beside itself, starts on
// the embedded engine and shows its main window, and a stop signal ends it as a user closing it
// would. A picture of the main window is kept in the build folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <csignal>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

#include <QMessageBox>
#include <ibase.h>

#include "core/db/connectionfault.h"
#include "core/db/dberror.h"
#include "core/datamodule/schema.h"
#include "core/widgets/messageboxes.h"
#include "core/db/dbconnection.h"
#include "core/files/textfile.h"
#include "support/firebird_server.h"
#include "support/library_fixture.h"
#include "support/program_run.h"
#include "support/screenshot.h"
#include "support/small_filesystem.h"
#include "support/tcp_relay.h"
#include "support/temp_dir.h"

namespace {

class ProgramTest : public testsupport::TempDirTest {
protected:
    // The installation: the program and its connection-file template, nothing else.
    QString Install(const QString &folder = "bin/")
    {
        const QString appDir = Path() + folder;
        QDir().mkpath(appDir);
        EXPECT_TRUE(testsupport::LinkOrCopy(testsupport::BinDir() + "/vestarel", appDir + "vestarel"));
        EXPECT_TRUE(QFile::copy(testsupport::BinDir() + "/db.ini", appDir + "db.ini"));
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

TEST_F(ProgramTest, AFirebirdFolderInTheEnvironmentLeavesTheProgramOnItsOwnEngineConfiguration)
{
    // What a shell may hold: an empty folder (a tool's recipe exported before the program's first
    // start made it), and the server's own configuration, whose mode opens a file for one process.
    QDir().mkpath(Path() + "empty");
    QStringList foreign{Path() + "empty"};
    if (QFile::exists("/etc/firebird/3.0/firebird.conf"))
        foreign << "/etc/firebird/3.0";
    for (const QString &folder : foreign) {
        SCOPED_TRACE(folder.toStdString());
        QDir(Path() + "bin").removeRecursively();
        const QString appDir = Install();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", Path() + "user");
        env.insert("FIREBIRD", folder);
        const QString shot = Path() + "foreign_firebird.png";
        ASSERT_TRUE(testsupport::EndedWithPicture(testsupport::RunForPicture(appDir + "vestarel", Path(), shot, env), shot));
        EXPECT_TRUE(ReadTextLines(appDir + "firebird/firebird.conf").contains("ServerMode = SuperClassic"));
        EXPECT_TRUE(QFileInfo(appDir + "firebird/plugins").isSymLink());
    }
}

// The database folder on a small file system of the test's own (which needs the rights to mount
// one: root, as in CI).
class FullDiskProgramTest : public ProgramTest {
protected:
    void SetUp() override
    {
        dbDir_ = Path() + "small/";
        disk_ = std::make_unique<testsupport::SmallFileSystem>(dbDir_, 48);
        if (!disk_->Unavailable().isEmpty())
            GTEST_SKIP() << disk_->Unavailable().toStdString();
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_DATA_HOME", Path() + "user");
        env_.insert("QT_QPA_PLATFORM", "offscreen");
    }
    // An installation whose databases are those of the small disk.
    QString InstallOnTheDisk(const QString &folder = "bin/")
    {
        const QString appDir = Install(folder);
        EXPECT_TRUE(WriteTextLines(appDir + "datadir.txt", {dbDir_}));
        return appDir;
    }
    // The desktop program of appDir started on the small disk, with the arguments.
    void Start(QProcess &program, const QString &appDir, const QStringList &arguments = {})
    {
        program.setProcessEnvironment(env_);
        program.setWorkingDirectory(Path());
        disk_->Start(program, appDir + "vestarel", arguments);
    }
    // A start on the full disk: the program says so in words, and is not killed by a Bus error.
    // Whether it ended with its main window's picture.
    bool ExpectToldTheDiskIsFull(const QString &appDir)
    {
        const QString shot = Path() + "full.png";
        QFile::remove(shot);
        QProcess program;
        Start(program, appDir, {"--grab", shot});
        EXPECT_TRUE(program.waitForFinished(120000));
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_NE(program.exitCode(), 128 + SIGBUS) << errors.toStdString();
        EXPECT_TRUE(errors.contains("The disk of the database folder " + dbDir_ + " is full")) << errors.toStdString();
        EXPECT_TRUE(errors.contains("needs at least 8 MB")) << errors.toStdString();
        return program.exitCode() == 0 && QFile::exists(shot);
    }

    QString dbDir_;
    std::unique_ptr<testsupport::SmallFileSystem> disk_;
    QProcessEnvironment env_;
};

TEST_F(FullDiskProgramTest, AFullDiskUnderTheDatabaseFolderIsSaidAtStartNotABusError)
{
    const QString appDir = InstallOnTheDisk();
    ASSERT_TRUE(disk_->Fill());
    // The first start cannot make the databases: it ends.
    EXPECT_FALSE(ExpectToldTheDiskIsFull(appDir));
}

TEST_F(FullDiskProgramTest, AProgramStartedOnAFullDiskLeavesTheDeskAtWorkThereGoing)
{
    // The desk's databases made on the disk by a first start, then the desk at work on them.
    const QString appDir = InstallOnTheDisk(), second = InstallOnTheDisk("second/");
    const QString shot = Path() + "first.png";
    QProcess first;
    Start(first, appDir, {"--grab", shot});
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(testsupport::EndedWithPicture({true, {}, true, first.exitStatus(), first.exitCode(),
                                               QString::fromLocal8Bit(first.readAllStandardError())},
                                              shot));
    QProcess desk;
    Start(desk, appDir);
    ASSERT_TRUE(desk.waitForStarted());
    ASSERT_TRUE(testsupport::UntilReadyOrEnded(desk, [&] { return testsupport::HasFileOpen(desk.processId(), dbDir_ + "db.fdb"); }))
        << desk.readAllStandardError().toStdString();

    ASSERT_TRUE(disk_->Fill());
    // Another desk is told, and does not open the databases (its main window may show, as after
    // any database it cannot open).
    ExpectToldTheDiskIsFull(second);

    // The desk goes on; once there is room again it ends as a user closing it would.
    EXPECT_EQ(desk.state(), QProcess::Running) << desk.readAllStandardError().toStdString();
    disk_->Empty();
    ::kill(pid_t(desk.processId()), SIGTERM);
    ASSERT_TRUE(desk.waitForFinished(60000));
    EXPECT_EQ(desk.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(desk.exitCode(), 0) << desk.readAllStandardError().toStdString();
}

TEST_F(ProgramTest, StopSignalClosesTheMainWindowAsTheUserWouldAndEndsTheProgram)
{
    // Three programs at once, each on an installation of its own, each stopped by another signal.
    struct Stopped {
        int signal;
        QString appDir;
        std::unique_ptr<QProcess> program = std::make_unique<QProcess>();
    };
    std::vector<Stopped> runs;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        Stopped run{signal, Install(QStringLiteral("bin-%1/").arg(signal))};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", Path() + QStringLiteral("user-%1").arg(signal));
        testsupport::StartOffscreen(*run.program, run.appDir + "vestarel", Path(), {}, env);
        runs.push_back(std::move(run));
    }
    for (Stopped &run : runs) {
        SCOPED_TRACE(run.signal);
        QProcess &program = *run.program;
        ASSERT_TRUE(program.waitForStarted());
        // The signal comes while the program is still starting or once its window is up: either
        // way the main window is shown, then closed as by the user.
        ASSERT_TRUE(testsupport::UntilReadyOrEnded(program, [&] { return QFile::exists(run.appDir + "data/db/db.ini"); }))
            << "the program ended first: " << program.readAllStandardError().toStdString();
        ::kill(pid_t(program.processId()), run.signal);
        ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        EXPECT_TRUE(QFile::exists(run.appDir + "data/db/admin.wnd"));
    }
}

// A workstation whose "datadir.txt" names a folder on the Firebird server.
class ServerProgramTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(srv.Valid()) << testsupport::FirebirdServerError().toStdString();
    }
    QString InstallFor(const QString &location, const QString &folder = "bin/")
    {
        const QString appDir = Install(folder);
        EXPECT_TRUE(WriteTextLines(appDir + "datadir.txt", {location}));
        return appDir;
    }
    testsupport::ProgramRun Start(const QString &appDir, const QString &shot)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", Path() + "user");
        return testsupport::RunForPicture(appDir + "vestarel", Path(), shot, env);
    }
    QVariant ServerValue(const QString &file, const QString &sql)
    {
        DbConnection c;
        testsupport::PointAt(c, testsupport::ServerLocation(srv.Path() + file));
        return c.QueryValue(sql);
    }

    testsupport::ServerOwnedFolder srv;
};

TEST_F(ServerProgramTest, FirstStartOnAnEmptyServerFolderMakesBothDatabasesThere)
{
    const QString appDir = InstallFor(testsupport::ServerLocation(srv.Path()));
    const QString shot = Path() + "server_start.png";
    ASSERT_TRUE(testsupport::EndedWithPicture(Start(appDir, shot), shot));
    // The program read them: the main database lists itself.
    EXPECT_EQ(ServerValue("db.fdb", "SELECT COUNT(*) FROM DBS WHERE DB_FILE = 'db.fdb'").toInt(), 1);
    EXPECT_EQ(ServerValue("blank.fdb", "SELECT COUNT(*) FROM OPTIONS").toInt(), 1);
    EXPECT_FALSE(QFile::exists(appDir + "db"));
    // The template's copy went through the workstation: the server's folder holds the two databases only.
    EXPECT_EQ(QDir(srv.Path()).entryList(QDir::Files), QStringList({"blank.fdb", "db.fdb"}));
    // A second workstation finds them made and starts on them.
    const QString shot2 = Path() + "server_start2.png";
    const QString appDir2 = InstallFor(testsupport::ServerLocation(srv.Path()), "second/");
    ASSERT_TRUE(testsupport::EndedWithPicture(Start(appDir2, shot2), shot2));
}

TEST_F(ServerProgramTest, AServerFolderThatCannotBeFilledOrReachedIsSaidOnceAndTheProgramEnds)
{
    // A folder of the server's machine that its user may not write (closed to writing for its
    // owner, and not the server's when the tests run as root), one that does not exist, and a
    // server that is not there (a relay on a port that nobody answers any more).
    testsupport::TcpRelay relay(testsupport::FirebirdServerPort());
    ASSERT_TRUE(relay.Open());
    relay.Close();
    QTemporaryDir readOnly;
    ASSERT_TRUE(readOnly.isValid());
    const QString closed = QDir(readOnly.path()).absolutePath() + "/";
    QFile(closed).setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const QString folderText = "The databases could not be made in the folder %1 on the database server 127.0.0.1.";
    const struct {
        const char *what;
        QString location, message, engine;
    } cases[] = {
        {"not writable", testsupport::ServerLocation(closed), folderText.arg(closed), "I/O error"},
        {"missing", testsupport::ServerLocation(srv.Path() + "none/"), folderText.arg(srv.Path() + "none/"), "I/O error"},
        {"unreachable", relay.Location(srv.Path()),
         "The database server 127.0.0.1 cannot be reached.", "network request"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Path() + "bin").removeRecursively();
        const QString appDir = InstallFor(c.location);
        const QString shot = Path() + "refused.png";
        const auto run = Start(appDir, shot);
        ASSERT_TRUE(run.Finished) << "the program did not end";
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_FALSE(QFile::exists(shot));
        // One message naming the server, the folder and what to do; the engine's words in the log.
        EXPECT_EQ(run.Errors.count(c.message), 1) << run.Errors.toStdString();
        EXPECT_TRUE(run.Errors.contains("Retry")) << run.Errors.toStdString();
        EXPECT_TRUE(run.Errors.contains(c.engine)) << run.Errors.toStdString();
        EXPECT_FALSE(run.Errors.contains("stat.ini")) << run.Errors.toStdString();
    }
}

TEST(StartMessageTest, Screenshots)
{
    const QString folder = "/var/lib/firebird/3.0/data/lib1/";
    const struct {
        const char *file;
        DbError fault;
    } cases[] = {
        {"start_server_unreachable.png", DbError("Unable to complete network request", 0, isc_network_error, 0, true)},
        {"start_server_folder.png", DbError("I/O error", 0, isc_io_error)},
    };
    for (const auto &c : cases) {
        const auto box = CreateMessageBox(MsgKind::Error, ServerStartFaultText("192.168.0.5", folder, c.fault),
                                          MbRetry | MbClose, nullptr);
        box->show();
        EXPECT_EQ(box->buttons().size(), 2);
        const QString shot = testsupport::BinDir() + "/../screenshots/" + c.file;
        QDir().mkpath(QFileInfo(shot).path());
        EXPECT_TRUE(testsupport::SaveScreenshot(box->grab(), shot));
    }
}

} // namespace
