// The programs as a user gets them: installed from this build into a DESTDIR under /usr, and the
// Debian package made by cpack and unpacked with dpkg-deb. The installed desktop program starts
// with a fresh HOME and keeps everything it makes in the user's data folder, nothing beside the
// programs; every program answers --help and --version without a display; the menu entries and
// the package pass their checkers.

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "support/program_run.h"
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

// A user's session on this machine: a HOME of its own with no XDG variables, offscreen.
QProcessEnvironment UserEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "FIREBIRD",
                             "VESTAREL_BIN_DIR", "DISPLAY", "WAYLAND_DISPLAY"})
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

    // Runs the installed desktop program with "--grab" as a user whose HOME is Path() + "home",
    // from an empty working folder; checks that it showed its main window.
    void StartInstalledProgram(const QStringList &extra, const QString &screenshot)
    {
        QDir().mkpath(Path() + "home");
        QDir().mkpath(Path() + "work");
        const QStringList before = FilesBelow(root);
        const QString shot = Path() + "shot.png";
        const auto run = testsupport::RunForPicture(bin + "vestarel", Path() + "work", shot,
                                                    UserEnvironment(Path() + "home"), extra);
        ASSERT_TRUE(testsupport::EndedWithPicture(run, shot));
        EXPECT_TRUE(testsupport::KeepScreenshot(shot, screenshot));
        QFile::remove(shot);
        // Nothing beside the installed programs, nothing in the working folder.
        EXPECT_EQ(FilesBelow(root), before);
        EXPECT_EQ(FilesBelow(Path() + "work"), QStringList());
    }

    QString root;
    QString bin;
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

} // namespace
