// Every Linux user of a machine can use the programs: two users ("nobody", then "daemon") start
// the desktop program one after the other on folders of their own and on the Firebird server,
// and the second installs a template there; a shared settings folder takes what both write; and
// a start refused by the server starts once "dbauth.ini" is mended and Retry chosen. The tests
// run as root and switch users in child processes; where they cannot, those tests skip.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "admin/databaseactions.h"
#include "admin/program.h"
#include "core/datamodule/datamod.h"
#include "core/db/connectionfault.h"
#include "core/db/connectionfile.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/fbenv.h"
#include "core/files/credentials.h"
#include "core/files/folders.h"
#include "core/files/inifile.h"
#include "core/files/textfile.h"
#include "core/files/zipfolder.h"
#include "core/values/messages.h"
#include "support/child_write.h"
#include "support/firebird_server.h"
#include "support/library_fixture.h"
#include "support/linux_user.h"
#include "support/program_run.h"
#include "support/schema_db.h"
#include "support/temp_dir.h"

namespace {

// "Install Template" of a program started on its program folder (args[0]) with the template zip
// given: the template's database goes where the folder's databases are.
VESTAREL_CHILD_WRITE(InstallTemplateOnProgramFolder)
{
    InitFolders(gFolders, ctx.args.at(0));
    fbenv::PrepareProgramFolder(AppDir);
    DM = new TDM();
    QString why;
    if (UnzipTemplate(ctx.database, &why).isEmpty())
        throw DbError(QStringLiteral("Template installation failed!!!\r") + why);
}

// A user's save into the settings folder of the program folder args[0]: an existing file
// rewritten and a new one made.
VESTAREL_CHILD_WRITE(SaveSettings)
{
    InitFolders(gFolders, ctx.args.at(0));
    TIniFile options(DbDir + QStringLiteral("options.ini"));
    options.WriteString(QStringLiteral("options"), QStringLiteral("default_library"), ctx.database);
    if (!options.UpdateFile())
        throw DbError(QStringLiteral("options.ini could not be written into ") + DbDir);
    if (!WriteTextLines(DbDir + QStringLiteral("dd.txt"), {QStringLiteral("14")}))
        throw DbError(QStringLiteral("dd.txt could not be written into ") + DbDir);
}

// The start of the desktop program on its program folder (args[0]) whose "dbauth.ini" the server
// refuses: it is read by others (its mode), then holds an old password. Each message is answered
// as a user would, mending the file first and choosing Retry. Then, running, the server's password
// changes once more (args[1] the password then, args[2] the next one): a window's Retry after the
// mend reaches the database too.
VESTAREL_CHILD_WRITE(StartWithRefusedLogin)
{
    const QString folder = ctx.args.at(0);
    const QString auth = folder + QLatin1String(kCredentialsFileName);
    const auto writeAuth = [&](const QString &password) {
        QSaveFile f(auth);
        f.open(QIODevice::WriteOnly);
        f.write("[Database]\nUser=SYSDBA\nPassword=" + password.toUtf8() + "\n");
        f.commit();
        QFile::setPermissions(auth, QFile::ReadOwner | QFile::WriteOwner);
    };
    QStringList said;
    SetMessageHandler([&](MsgKind, const QString &text, int buttons) {
        said << text;
        if (said.size() == 1 && text.contains(QLatin1String("was ignored because others than its owner may read it")))
            QFile::setPermissions(auth, QFile::ReadOwner | QFile::WriteOwner);
        else if (said.size() == 2 && text.contains(QLatin1String("Set the server's password")))
            writeAuth(ctx.args.at(1));
        else if (said.size() == 3 && text.contains(QLatin1String("refused the database user name and password")))
            writeAuth(ctx.args.at(2));
        else
            return int(buttons & MbClose ? MbClose : MbCancel);
        return int(MbRetry);
    });
    if (!PrepareInstallation(folder))
        throw DbError(QStringLiteral("The start ended: ") + said.join(QStringLiteral(" | ")));
    if (said.size() != 2)
        throw DbError(QStringLiteral("The start said: ") + said.join(QStringLiteral(" | ")));

    const QString location = gFolders.DatabaseLocation(QStringLiteral("db.fdb"));
    {
        DbConnection admin(QStringLiteral("admin"));
        PointAtDatabase(admin, location);
        admin.Execute(QStringLiteral("ALTER USER SYSDBA PASSWORD '%1'").arg(ctx.args.at(2)));
        admin.Close();
    }
    DbConnection window(QStringLiteral("window"));
    PointAtDatabase(window, location);
    if (!RunWithServerRetry([&] { return location; },
                            [&] {
                                PointAtDatabase(window, location);
                                window.QueryValue(QStringLiteral("SELECT COUNT(*) FROM DBS"));
                            }))
        throw DbError(QStringLiteral("The window gave up: ") + said.join(QStringLiteral(" | ")));
    if (said.size() != 3)
        throw DbError(QStringLiteral("The window said: ") + said.join(QStringLiteral(" | ")));
}

class LinuxUsersTest : public testsupport::TwoUsersTest {
protected:
    QString ProgramFolder(const testsupport::LinuxUser &user, const QString &name, const QStringList &lines)
    {
        const QString folder = testsupport::UserProgramFolder(user, Home(user), name, lines);
        EXPECT_FALSE(folder.isEmpty());
        return folder;
    }

    ::testing::AssertionResult Start(const testsupport::LinuxUser &user, const QString &folder, const QString &shot)
    {
        const auto started = StartedAs(user, folder);
        if (started)
            testsupport::KeepScreenshot(Home(user) + "start.png", shot);
        return started;
    }

    // Runs a registered child as user; true when it succeeded (its words in *errors).
    bool RunChild(const char *name, const testsupport::LinuxUser &user, const QString &database,
                  const QStringList &args, QString *errors)
    {
        testsupport::ChildWrite child(name, database, args);
        RunAs(child, user);
        child.Start();
        const bool done = child.WaitForEnd();
        *errors = child.Errors();
        return done;
    }
};

TEST_F(LinuxUsersTest, TheSecondUsersFirstStartAndTemplateSucceedAfterTheFirstUsers)
{
    testsupport::ServerOwnedFolder srv;
    ASSERT_TRUE(srv.Valid()) << testsupport::FirebirdServerError().toStdString();
    for (const testsupport::LinuxUser *user : {&*first, &*second}) {
        SCOPED_TRACE(user->Name.toStdString());
        // Folders of the user's own, and the databases of the server.
        EXPECT_TRUE(Start(*user, ProgramFolder(*user, "local", {}), "users-" + user->Name + "-local.png"));
        EXPECT_TRUE(Start(*user, ProgramFolder(*user, "server", {testsupport::ServerLocation(srv.Path())}),
                          "users-" + user->Name + "-server.png"));
    }

    // The template's database goes to the server through gbak, which the second user runs.
    const QString src = Path() + "template/";
    QDir().mkpath(src + "db");
    ASSERT_TRUE(QFile::copy(testsupport::SchemaTemplateFile(), src + "db.fdb"));
    const QString zip = Path() + "template.zip";
    ASSERT_TRUE(ZipFolder(src, zip, {}));
    ::chmod(QFile::encodeName(zip).constData(), 0644);
    QString errors;
    EXPECT_TRUE(RunChild("InstallTemplateOnProgramFolder", *second, zip, {Home(*second) + "server/"}, &errors))
        << errors.toStdString();
    EXPECT_TRUE(QDir(srv.Path()).entryList(QDir::Files).contains("db1.fdb"));
}

TEST_F(LinuxUsersTest, TwoUsersWriteTheSharedSettingsFolder)
{
    // The shared settings folder as the README sets it up: a group's, with the setgid bit.
    const QString settings = Path() + "settings/";
    ASSERT_TRUE(QDir().mkpath(settings));
    ASSERT_EQ(::chown(QFile::encodeName(settings).constData(), 0, shareGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 02775), 0);

    const QString firstFolder = ProgramFolder(*first, "vestarel", {Home(*first) + "vestarel/db/", settings});
    const QString secondFolder = ProgramFolder(*second, "vestarel", {Home(*second) + "vestarel/db/", settings});
    ASSERT_TRUE(Start(*first, firstFolder, "users-settings-first.png"));
    // What the first start made there (the shipped settings copied in among it) the group may write.
    QDirIterator it(settings, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    int made = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IWGRP) << path.toStdString();
        EXPECT_EQ(st.st_gid, shareGroup) << path.toStdString();
        ++made;
    }
    EXPECT_GT(made, 5);
    EXPECT_TRUE(QFile::exists(settings + "db/stat.ini"));

    ASSERT_TRUE(Start(*second, secondFolder, "users-settings-second.png"));
    QString errors;
    EXPECT_TRUE(RunChild("SaveSettings", *second, "Second", {secondFolder}, &errors)) << errors.toStdString();
    EXPECT_TRUE(RunChild("SaveSettings", *first, "First", {firstFolder}, &errors)) << errors.toStdString();
    EXPECT_EQ(TIniFile(settings + "db/options.ini").ReadString("options", "default_library"), "First");
}

TEST(RefusedStartTest, RetryAfterMendingDbauthIniStarts)
{
    testsupport::PrivateFirebirdServer server;
    ASSERT_TRUE(server.Valid()) << server.Error().toStdString();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = tmp.path() + "/program/";
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(testsupport::BinDir() + "/db.ini", folder + "db.ini"));
    QDir().mkpath(server.DataPath() + "lib/");
    ASSERT_TRUE(WriteTextLines(folder + "datadir.txt", {server.Location(server.DataPath() + "lib/")}));

    // The server's password is no longer the installation's default.
    const DbCredentials installed = GetDbCredentials();
    const QString admin = server.Location(server.DataPath() + "admin.fdb");
    DbConnection::CreateDatabase(admin, installed.User, installed.Password, false);
    {
        DbConnection c("admin");
        c.SetParam("Database", admin);
        c.SetParam("User_Name", installed.User);
        c.SetParam("Password", installed.Password);
        c.Execute("ALTER USER SYSDBA PASSWORD 'Mended-1'");
        c.Close();
    }
    // Others may read it, and it holds a password of old.
    QFile auth(folder + "dbauth.ini");
    ASSERT_TRUE(auth.open(QIODevice::WriteOnly));
    auth.write("[Database]\nUser=SYSDBA\nPassword=Old-0\n");
    auth.close();
    ASSERT_TRUE(auth.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    testsupport::ChildWrite child("StartWithRefusedLogin", "-", {folder, "Mended-1", "Mended-2"});
    child.Start();
    EXPECT_TRUE(child.WaitForEnd()) << child.Errors().toStdString();
}

} // namespace
