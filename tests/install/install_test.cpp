// The programs as a user gets them: installed from this build into a DESTDIR under /usr, and the
// Debian package made by cpack and unpacked with dpkg-deb. The installed desktop program starts
// with a fresh HOME and keeps everything it makes in the user's data folder, nothing beside the
// programs; every program answers --help and --version without a display; the menu entries and
// the package pass their checkers.

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <csignal>
#include <httplib.h>

#include "core/db/dbconnection.h"
#include "core/files/credentials.h"
#include "core/files/textfile.h"
#include "support/firebird_server.h"
#include "support/program_run.h"
#include "support/tcp_relay.h"
#include "support/temp_dir.h"

namespace {

const QStringList kPrograms = {"vestarel", "quorbis", "pallumet", "ovintrop", "ovintrop-install"};

struct Command {
    bool Ran = false;
    int ExitCode = -1;
    QString Output; // standard output and standard error together
};

Command RunCommand(const QString &program, const QStringList &arguments,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), const QString &workDir = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, arguments);
    Command c;
    c.Ran = process.waitForStarted() && process.waitForFinished(600000);
    c.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    c.Output = QString::fromLocal8Bit(process.readAll());
    return c;
}

::testing::AssertionResult Succeeded(const Command &c)
{
    if (c.Ran && c.ExitCode == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit code " << c.ExitCode << ":\n" << c.Output.toStdString();
}

// Every file and link below root, relative to it.
QStringList FilesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A user's session on this machine: a HOME of its own with no XDG variables and no database
// credential in the environment, offscreen.
QProcessEnvironment UserEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "FIREBIRD",
                             "VESTAREL_BIN_DIR", "DISPLAY", "WAYLAND_DISPLAY", "ISC_USER", "ISC_PASSWORD"})
        env.remove(name);
    env.insert("HOME", home);
    return env;
}

class InstallTest : public testsupport::TempDirTest {
protected:
    // Installs this build under /usr into Path() + "root", as `cmake --install` does for a user.
    void Install()
    {
        root = Path() + "root";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DESTDIR", root);
        ASSERT_TRUE(Succeeded(RunCommand(VESTAREL_CMAKE, {"--install", VESTAREL_BUILD_DIR, "--prefix", "/usr"}, env)));
        bin = root + "/usr/bin/";
    }

    // Runs the installed desktop program with "--grab" as a user whose HOME is Path() + home,
    // from an empty working folder; checks that it showed its main window.
    void StartInstalledProgram(const QStringList &extra, const QString &screenshot, const QString &home = "home")
    {
        QDir().mkpath(Path() + home);
        QDir().mkpath(Path() + "work");
        const QStringList before = FilesBelow(root);
        const QString shot = Path() + "shot.png";
        const auto run = testsupport::RunForPicture(bin + "vestarel", Path() + "work", shot,
                                                    UserEnvironment(Path() + home), extra);
        ASSERT_TRUE(testsupport::EndedWithPicture(run, shot));
        EXPECT_TRUE(testsupport::KeepScreenshot(shot, screenshot));
        QFile::remove(shot);
        // Nothing beside the installed programs, nothing in the working folder.
        EXPECT_EQ(FilesBelow(root), before);
        EXPECT_EQ(FilesBelow(Path() + "work"), QStringList());
    }

    // A program folder as an administrator prepares it for the Firebird server: "datadir.txt" (the
    // server's folder, then the data folder) and "dbauth.ini" with the installation's database
    // credential, readable by its owner alone.
    void PrepareWorkstationFolder(const QString &folder, const QStringList &datadir)
    {
        QDir().mkpath(folder);
        ASSERT_TRUE(WriteTextLines(folder + "datadir.txt", datadir));
        const DbCredentials cred = GetDbCredentials();
        QFile auth(folder + "dbauth.ini");
        ASSERT_TRUE(auth.open(QIODevice::WriteOnly));
        auth.write("[Database]\nUser=" + cred.User.toUtf8() + "\nPassword=" + cred.Password.toUtf8() + "\n");
        auth.close();
        ASSERT_TRUE(auth.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }

    QString root;
    QString bin;
};

quint16 FreeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The installed web search server on a free loopback port of this machine, ended with SIGTERM.
class WebSearchServer {
public:
    WebSearchServer(const QString &program, const QString &folder, const QProcessEnvironment &env)
        : port_(FreeLoopbackPort())
    {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, {"--program-folder", folder, "--listen", "127.0.0.1", "--port", QString::number(port_)});
    }
    ~WebSearchServer()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(30000))
            process_.kill();
    }
    // The titles the phone page finds for text, as its result list shows them; the answer's body
    // when the search did not answer with a page.
    QString Search(const std::string &text)
    {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(60);
        httplib::Result first = client.Get("/");
        for (int attempt = 0; attempt < 500 && !first; ++attempt) {
            QThread::msleep(20);
            first = client.Get("/");
        }
        if (!first || first->status != 200)
            return "no search page: " + QString::fromLocal8Bit(process_.readAll());
        const std::string cookie = first->get_header_value("Set-Cookie");
        const httplib::Headers headers = {{"Cookie", cookie.substr(0, cookie.find(';'))}};
        const auto found = client.Post("/", headers, "_pg=1&_pf=search&IWEdit1=" + text + "&IWButton1=Find",
                                       "application/x-www-form-urlencoded");
        if (!found || found->status != 200)
            return "no result page: " + QString::fromLocal8Bit(process_.readAll());
        return QString::fromStdString(found->body);
    }

private:
    quint16 port_;
    QProcess process_;
};

TEST_F(InstallTest, TheInstalledDesktopProgramKeepsWhatItMakesInTheUsersDataFolder)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(StartInstalledProgram({}, "installed-mainwindow.png"));

    const QString data = Path() + "home/.local/share/vestarel/";
    for (const char *made : {"db/db.fdb", "db/blank.fdb", "data/db/db.ini", "data/db/options.ini", "db.ini",
                             "firebird/firebird.conf"})
        EXPECT_TRUE(QFile::exists(data + made)) << made;
    // The folder holds the databases and the credential: its owner's alone.
    EXPECT_EQ(QFile::permissions(data) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions());

    // A second start finds what the first one made.
    ASSERT_NO_FATAL_FAILURE(StartInstalledProgram({}, "installed-mainwindow-again.png"));
}

TEST_F(InstallTest, AProgramFolderGivenOnTheCommandLineTakesTheUsersPlace)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    const QString folder = Path() + "elsewhere/";
    ASSERT_NO_FATAL_FAILURE(StartInstalledProgram({"--program-folder", folder}, "installed-program-folder.png"));
    EXPECT_TRUE(QFile::exists(folder + "db/db.fdb"));
    EXPECT_TRUE(QFile::exists(folder + "data/db/db.ini"));
    EXPECT_FALSE(QFileInfo::exists(Path() + "home/.local/share/vestarel"));
}

TEST_F(InstallTest, EveryInstalledProgramAnswersHelpAndVersionWithoutADisplay)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    QDir().mkpath(Path() + "home");
    QProcessEnvironment env = UserEnvironment(Path() + "home");
    env.remove("QT_QPA_PLATFORM");
    for (const QString &program : kPrograms) {
        SCOPED_TRACE(program.toStdString());
        const Command help = RunCommand(bin + program, {"--help"}, env, Path() + "home");
        ASSERT_TRUE(Succeeded(help));
        EXPECT_TRUE(help.Output.contains("usage:", Qt::CaseInsensitive)) << help.Output.toStdString();
        if (program != "ovintrop-install") {
            EXPECT_TRUE(help.Output.contains("--program-folder")) << help.Output.toStdString();
        }
        const Command version = RunCommand(bin + program, {"--version"}, env, Path() + "home");
        ASSERT_TRUE(Succeeded(version));
        EXPECT_EQ(version.Output.trimmed(), program + " " + VESTAREL_VERSION);
    }
    // Neither made anything for the user.
    EXPECT_EQ(FilesBelow(Path() + "home"), QStringList());
}

TEST_F(InstallTest, MenuEntriesIconsManualPagesAndTheServiceUnitAreInstalled)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    const QString share = root + "/usr/share/";
    EXPECT_TRUE(QFile::exists(share + "vestarel/db.ini"));
    for (const char *size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"})
        EXPECT_TRUE(QFile::exists(share + "icons/hicolor/" + size + "/apps/vestarel.png")) << size;
    EXPECT_TRUE(QFile::exists(share + "icons/hicolor/scalable/apps/vestarel.svg"));
    EXPECT_TRUE(QFile::exists(share + "metainfo/vestarel.metainfo.xml"));
    for (const QString &program : kPrograms)
        EXPECT_TRUE(QFile::exists(share + "man/man1/" + program + ".1.gz")) << program.toStdString();

    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    ASSERT_FALSE(validate.isEmpty()) << "desktop-file-validate (desktop-file-utils) is missing";
    for (const char *entry : {"vestarel", "pallumet", "ovintrop"}) {
        const QString file = share + "applications/" + entry + ".desktop";
        const Command check = RunCommand(validate, {file});
        EXPECT_TRUE(Succeeded(check)) << entry;
        EXPECT_EQ(check.Output.trimmed(), QString()) << entry;
    }

    // The web search server's unit runs the installed program on the service's fixed folder.
    QFile unit(root + "/usr/lib/systemd/system/zEZ_Eraver.service");
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(unit.readAll());
    EXPECT_TRUE(text.contains("\nExecStart=/usr/bin/quorbis --program-folder /var/lib/vestarel ")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nWorkingDirectory=/var/lib/vestarel\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nUser=vestarel\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("/opt/")) << text.toStdString();
}

TEST_F(InstallTest, TheDebianPackageCarriesItsDependenciesPassesLintianAndItsProgramStarts)
{
    const QString out = Path() + "package";
    QDir().mkpath(out);
    ASSERT_TRUE(Succeeded(RunCommand(VESTAREL_CPACK, {"-G", "DEB", "-B", out, "--config",
                                               QString(VESTAREL_BUILD_DIR) + "/CPackConfig.cmake"})));
    const QString deb = out + "/vestarel_" + VESTAREL_VERSION + "_amd64.deb";
    ASSERT_TRUE(QFile::exists(deb)) << FilesBelow(out).join("\n").toStdString();

    const Command depends = RunCommand("dpkg-deb", {"--field", deb, "Depends"});
    ASSERT_TRUE(Succeeded(depends));
    // Computed from the programs' libraries, and the engine and gbak that they load or run.
    for (const char *package : {"libfbclient2", "libqt6widgets6", "libzip4", "firebird3.0-server-core",
                                "firebird3.0-utils"})
        EXPECT_TRUE(depends.Output.contains(package)) << package << " in " << depends.Output.toStdString();

    const Command lintian = RunCommand("lintian", {"--tag-display-limit", "0", deb});
    ASSERT_TRUE(lintian.Ran) << "lintian is missing";
    for (const QString &line : lintian.Output.split('\n'))
        EXPECT_FALSE(line.startsWith("E: ")) << line.toStdString();

    root = Path() + "unpacked";
    ASSERT_TRUE(Succeeded(RunCommand("dpkg-deb", {"-x", deb, root})));
    bin = root + "/usr/bin/";
    ASSERT_NO_FATAL_FAILURE(StartInstalledProgram({}, "package-mainwindow.png"));
    EXPECT_TRUE(QFile::exists(Path() + "home/.local/share/vestarel/db/db.fdb"));
}

// Two users' installed copies reach one folder of the Firebird server through "datadir.txt" and
// "dbauth.ini" in their data folders, with the settings in one folder named by line 2; the first
// start makes the databases there, the second finds them, and the web search server, given the
// same two files in its own folder, finds what the shared database holds.
TEST_F(InstallTest, TwoWorkstationsAndTheWebSearchServerShareTheDatabasesOfTheServer)
{
    testsupport::ServerOwnedFolder srv;
    ASSERT_TRUE(srv.Valid()) << testsupport::FirebirdServerError().toStdString();
    ASSERT_NO_FATAL_FAILURE(Install());
    const QString shared = Path() + "shared/";
    const QStringList datadir = {testsupport::ServerLocation(srv.Path()), shared};
    for (const QString home : {"first", "second"}) {
        SCOPED_TRACE(home.toStdString());
        const QString folder = Path() + home + "/.local/share/vestarel/";
        ASSERT_NO_FATAL_FAILURE(PrepareWorkstationFolder(folder, datadir));
        ASSERT_NO_FATAL_FAILURE(StartInstalledProgram({}, "installed-workstation-" + home + ".png", home));
        // Neither keeps databases or settings of its own.
        EXPECT_FALSE(QFileInfo::exists(folder + "db")) << home.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + "data")) << home.toStdString();
    }
    EXPECT_EQ(QDir(srv.Path()).entryList(QDir::Files), QStringList({"blank.fdb", "db.fdb"}));
    for (const char *file : {"db/options.ini", "db/stat.ini", "db/db.ini"})
        EXPECT_TRUE(QFile::exists(shared + file)) << file;

    DbConnection library;
    testsupport::PointAt(library, testsupport::ServerLocation(srv.Path() + "db.fdb"));
    library.Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Torque wrench 40 Nm')");
    library.Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (1, 1, 'T0001')");
    library.Close();

    const QString service = Path() + "service/";
    ASSERT_NO_FATAL_FAILURE(PrepareWorkstationFolder(service, datadir));
    WebSearchServer quorbis(bin + "quorbis", service, UserEnvironment(Path() + "service"));
    const QString page = quorbis.Search("torque");
    EXPECT_TRUE(page.contains(">Torque wrench 40 Nm</a>")) << page.toStdString();
}

// A server that does not answer is said in the start's message, its lines each on a line of
// their own, and the program ends with a non-zero code having made nothing in the server's name.
TEST_F(InstallTest, AServerThatCannotBeReachedIsSaidAndTheStartEnds)
{
    ASSERT_TRUE(testsupport::FirebirdServerListening()) << testsupport::FirebirdServerError().toStdString();
    ASSERT_NO_FATAL_FAILURE(Install());
    // A port that nobody answers any more.
    testsupport::TcpRelay gone(testsupport::FirebirdServerPort());
    ASSERT_TRUE(gone.Open());
    gone.Close();
    const QString folder = Path() + "home/.local/share/vestarel/";
    ASSERT_NO_FATAL_FAILURE(PrepareWorkstationFolder(folder, {gone.Location("/srv/vestarel/lib1/")}));
    QDir().mkpath(Path() + "work");
    const QString shot = Path() + "shot.png";
    const auto run = testsupport::RunForPicture(bin + "vestarel", Path() + "work", shot,
                                                UserEnvironment(Path() + "home"));
    ASSERT_TRUE(run.Finished) << "the program did not end";
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_FALSE(QFile::exists(shot));
    EXPECT_TRUE(run.Errors.contains("\nerror : The database server 127.0.0.1 cannot be reached.")) << run.Errors.toStdString();
    EXPECT_TRUE(run.Errors.contains("\nMake sure that the Firebird server runs on 127.0.0.1")) << run.Errors.toStdString();
    // A carriage return would print the second line over the first on a terminal.
    EXPECT_FALSE(run.Errors.contains('\r')) << run.Errors.toStdString();
    EXPECT_EQ(FilesBelow(Path() + "work"), QStringList());
}

} // namespace
