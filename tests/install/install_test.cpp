// The programs as a user gets them: installed from this build into a DESTDIR under /usr, and the
// Debian package made by cpack and unpacked with dpkg-deb. The installed desktop program starts
// with a fresh HOME and keeps everything it makes in the user's data folder, nothing beside the
// programs; every program answers --help and --version without a display; the menu entries and
// the package pass their checkers.

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <csignal>
#include <unistd.h>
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

// What readelf says of a program's hardening: loaded at a random address (a position-independent
// executable), relocations read-only after the start (RELRO with BIND_NOW), the stack protector in
// use, and no formatted output or string copy of the C library without its checked form (a copy
// of unknown length, memcpy and the like, stays unchecked in any build). "" when all hold, else
// what is missing.
QString HardeningGaps(const QString &program)
{
    QString gaps;
    const Command header = RunCommand("readelf", {"-hW", program});
    if (!header.Output.contains("DYN (Position-Independent Executable"))
        gaps += " PIE";
    if (!RunCommand("readelf", {"-lW", program}).Output.contains("GNU_RELRO"))
        gaps += " GNU_RELRO";
    if (!RunCommand("readelf", {"-dW", program}).Output.contains(QRegularExpression("\\(FLAGS\\)\\s+BIND_NOW")))
        gaps += " BIND_NOW";
    const QString symbols = RunCommand("readelf", {"-sW", "--dyn-syms", program}).Output;
    if (!symbols.contains(" __stack_chk_fail@"))
        gaps += " __stack_chk_fail";
    const QRegularExpression unchecked(" (v?[fs]?n?printf|strn?cpy|stpcpy|strn?cat|gets)@");
    for (auto it = unchecked.globalMatch(symbols); it.hasNext();)
        gaps += " " + it.next().captured(1);
    return gaps.trimmed();
}

// The C library's checked functions a program calls (__printf_chk and the like).
QStringList CheckedFunctions(const QString &program)
{
    QStringList found;
    const QString symbols = RunCommand("readelf", {"-sW", "--dyn-syms", program}).Output;
    for (auto it = QRegularExpression(" (__[a-z0-9_]+_chk)@").globalMatch(symbols); it.hasNext();)
        found << it.next().captured(1);
    found.removeDuplicates();
    return found;
}

// The systemd settings a unit gives, one "Key=value" each, without its comments.
QStringList UnitSettings(const QString &text)
{
    QStringList settings;
    for (const QString &line : text.split('\n'))
        if (!line.startsWith('#') && line.contains('='))
            settings << line.trimmed();
    return settings;
}

// The package's maintainer scripts run with every command that would change this machine answered
// by a stand-in that writes down how it was called; on a system that runs systemd or not (a
// private /run in a mount namespace of their own, where this machine lets the tests make one,
// else the system as it is). deb-systemd-helper's stand-in says the unit was never installed.
class MaintainerScripts {
public:
    MaintainerScripts(const QString &controlFolder, const QString &folder) : control_(controlFolder), folder_(folder)
    {
        QDir().mkpath(folder_ + "stand-ins");
        for (const char *command : {"deb-systemd-helper", "deb-systemd-invoke", "systemctl", "adduser", "getent",
                                    "install", "rm", "chown", "chmod"}) {
            QFile file(folder_ + "stand-ins/" + command);
            file.open(QIODevice::WriteOnly);
            file.write(QString("#!/bin/sh\necho \"%1 $*\" >> \"%2\"\n"
                               "[ \"%1 $1\" = \"deb-systemd-helper debian-installed\" ] && exit 1\nexit 0\n")
                           .arg(command, folder_ + "calls.log")
                           .toUtf8());
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        namespaces_ = geteuid() == 0 && Succeeded(RunCommand("unshare", {"-m", "true"}));
    }
    // Whether a system with systemd and one without can both be tried; else only this one.
    bool BothSystems() const { return namespaces_; }
    static bool ThisSystemRunsSystemd() { return QFileInfo("/run/systemd/system").isDir(); }

    // The calls of one script run with the arguments dpkg gives it.
    QStringList Calls(const QString &script, const QStringList &arguments, bool systemd) const
    {
        QFile::remove(folder_ + "calls.log");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", folder_ + "stand-ins:" + env.value("PATH"));
        env.remove("DPKG_ROOT");
        Command c;
        if (namespaces_) {
            const QString prepare = systemd ? "mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/system"
                                            : "mount -t tmpfs tmpfs /run";
            c = RunCommand(
                "unshare",
                QStringList{"-m", "sh", "-c", prepare + " && exec \"$0\" \"$@\"", control_ + script} + arguments, env);
        } else {
            c = RunCommand(control_ + script, arguments, env);
        }
        EXPECT_TRUE(Succeeded(c)) << script.toStdString();
        QFile log(folder_ + "calls.log");
        log.open(QIODevice::ReadOnly);
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString control_;
    QString folder_;
    bool namespaces_ = false;
};

// What the scripts do with the unit on one system, as dh_installsystemd's snippets do it.
void CheckMaintainerScripts(const MaintainerScripts &scripts, bool systemd)
{
    SCOPED_TRACE(systemd ? "with systemd" : "without systemd");
    const QString unit = "zEZ_Eraver.service";
    // A first install records the unit's links (so that a purge finds them) but neither enables
    // nor starts it; an upgrade restarts it when it runs.
    QStringList calls = scripts.Calls("postinst", {"configure"}, systemd);
    EXPECT_TRUE(calls.contains("deb-systemd-helper update-state " + unit)) << calls.join('\n').toStdString();
    EXPECT_TRUE(calls.filter(QRegularExpression("deb-systemd-helper enable|deb-systemd-invoke")).isEmpty())
        << calls.join('\n').toStdString();
    calls = scripts.Calls("postinst", {"configure", "2.2"}, systemd);
    EXPECT_EQ(calls.contains("deb-systemd-invoke try-restart " + unit), systemd) << calls.join('\n').toStdString();
    EXPECT_EQ(calls.contains("systemctl --system daemon-reload"), systemd) << calls.join('\n').toStdString();
    // A removal stops it before its program goes and then reloads systemd; an upgrade does not.
    EXPECT_EQ(scripts.Calls("prerm", {"remove"}, systemd),
              systemd ? QStringList({"deb-systemd-invoke stop " + unit}) : QStringList());
    EXPECT_EQ(scripts.Calls("prerm", {"upgrade", "2.4"}, systemd), QStringList());
    EXPECT_EQ(scripts.Calls("postrm", {"remove"}, systemd),
              systemd ? QStringList({"systemctl --system daemon-reload"}) : QStringList());
    // A purge removes its links, also those made by hand, and the service's folder.
    EXPECT_EQ(scripts.Calls("postrm", {"purge"}, systemd),
              QStringList({"deb-systemd-helper purge " + unit, "rm -rf /var/lib/vestarel"}));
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
        testsupport::UntilReadyOrEnded(process_, [&] {
            if (!first)
                first = client.Get("/");
            return bool(first);
        });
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
    EXPECT_TRUE(QFile::exists(share + "metainfo/example.brevant.vestarel.metainfo.xml"));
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

    // The software centre's description names the maker's site, the licence and a picture, and
    // passes its checker without an error or a warning (its id the reversed domain).
    QFile metainfo(share + "metainfo/example.brevant.vestarel.metainfo.xml");
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    const QString info = QString::fromUtf8(metainfo.readAll());
    for (const char *part : {"<id>example.brevant.vestarel</id>", "<url type=\"homepage\">https://www.brevant.example/</url>",
                             "<project_license>LicenseRef-proprietary</project_license>",
                             "<screenshot type=\"default\">", "<image>https://www.brevant.example/screenshots/"})
        EXPECT_TRUE(info.contains(part)) << part;
    const QString appstream = QStandardPaths::findExecutable("appstreamcli");
    ASSERT_FALSE(appstream.isEmpty()) << "appstreamcli (appstream) is missing";
    const Command validation = RunCommand(appstream,
                                          {"validate", "--no-net", share + "metainfo/example.brevant.vestarel.metainfo.xml"});
    ASSERT_TRUE(validation.Ran);
    EXPECT_FALSE(validation.Output.contains(QRegularExpression("^[EW]: ", QRegularExpression::MultilineOption)))
        << validation.Output.toStdString();

    // The web search server's manual page has the synopsis and the options of its --help.
    const Command page = RunCommand("sh", {"-c", "zcat \"$0\"", share + "man/man1/quorbis.1.gz"});
    ASSERT_TRUE(Succeeded(page));
    for (const char *part : {".SH SYNOPSIS\n.B quorbis\n", ".SH OPTIONS\n", "\\fB\\-\\-listen\\fR", "0.0.0.0"})
        EXPECT_TRUE(page.Output.contains(part)) << part << "\n" << page.Output.toStdString();
    // And the installer's, from its "Usage:" line.
    const Command installerPage = RunCommand("sh", {"-c", "zcat \"$0\"", share + "man/man1/ovintrop-install.1.gz"});
    ASSERT_TRUE(Succeeded(installerPage));
    EXPECT_TRUE(installerPage.Output.contains(".SH SYNOPSIS\n.B ovintrop-install\n")) << installerPage.Output.toStdString();

    // The web search server's unit runs the installed program on the service's fixed folder, in
    // systemd's sandbox.
    const QString unitPath = root + "/usr/lib/systemd/system/zEZ_Eraver.service";
    QFile unit(unitPath);
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(unit.readAll());
    EXPECT_TRUE(text.contains("\nExecStart=/usr/bin/quorbis --program-folder /var/lib/vestarel ")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nWorkingDirectory=/var/lib/vestarel\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nUser=vestarel\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("/opt/")) << text.toStdString();
    const QStringList settings = UnitSettings(text);
    for (const char *setting : {"StateDirectory=vestarel",
                                "StateDirectoryMode=0750",
                                "UMask=0007",
                                "NoNewPrivileges=true",
                                "PrivateTmp=true",
                                "ProtectSystem=strict",
                                "ProtectHome=true",
                                "PrivateDevices=true",
                                "ProtectKernelTunables=true",
                                "ProtectKernelModules=true",
                                "ProtectKernelLogs=true",
                                "ProtectControlGroups=true",
                                "ProtectClock=true",
                                "ProtectHostname=true",
                                "ProtectProc=invisible",
                                "ProcSubset=pid",
                                "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX",
                                "RestrictNamespaces=true",
                                "RestrictRealtime=true",
                                "RestrictSUIDSGID=true",
                                "LockPersonality=true",
                                "MemoryDenyWriteExecute=true",
                                "RemoveIPC=true",
                                "PrivateMounts=true",
                                "CapabilityBoundingSet=",
                                "SystemCallArchitectures=native",
                                "SystemCallFilter=@system-service",
                                "SystemCallErrorNumber=EPERM"})
        EXPECT_TRUE(settings.contains(setting)) << setting;
    // No folder but its own is writable.
    EXPECT_TRUE(settings.filter(QRegularExpression("^ReadWritePaths=")).isEmpty()) << text.toStdString();

    // systemd's own rating of the sandbox, where its analyser is installed.
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    ASSERT_FALSE(analyze.isEmpty()) << "systemd-analyze (systemd) is missing";
    const Command security = RunCommand(analyze, {"security", "--offline=true", "--no-pager", unitPath});
    const QRegularExpressionMatch level =
        QRegularExpression("Overall exposure level for zEZ_Eraver.service: (\\d+\\.\\d) (\\S+)").match(security.Output);
    ASSERT_TRUE(level.hasMatch()) << security.Output.toStdString();
    EXPECT_LE(level.captured(1).toDouble(), 4.0) << security.Output.toStdString();
    EXPECT_EQ(level.captured(2), "OK") << security.Output.toStdString();
    std::printf("systemd-analyze security: %s %s\n", qPrintable(level.captured(1)), qPrintable(level.captured(2)));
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
    // Every program as shipped carries Debian's hardening, and the programs that print their help
    // call the checked forms of printf. (A package of the sanitizer build's programs is never
    // shipped: the sanitizers put their own functions in place of the checked ones.)
#ifdef __SANITIZE_ADDRESS__
    constexpr bool shipped = false;
#else
    constexpr bool shipped = true;
#endif
    for (const QString &program : kPrograms)
        EXPECT_TRUE(!shipped || HardeningGaps(bin + program).isEmpty())
            << program.toStdString() << ": " << HardeningGaps(bin + program).toStdString();
    for (const char *program : {"quorbis", "ovintrop-install"})
        EXPECT_TRUE(!shipped || CheckedFunctions(bin + program).contains("__printf_chk")) << program;

    // The maintainer scripts stop, disable and purge the web search server's unit.
    ASSERT_TRUE(Succeeded(RunCommand("dpkg-deb", {"-e", deb, Path() + "control"})));
    const MaintainerScripts scripts(Path() + "control/", Path() + "scripts/");
    if (scripts.BothSystems()) {
        CheckMaintainerScripts(scripts, true);
        CheckMaintainerScripts(scripts, false);
    } else {
        CheckMaintainerScripts(scripts, MaintainerScripts::ThisSystemRunsSystemd());
    }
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
