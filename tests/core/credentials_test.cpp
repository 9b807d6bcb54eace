/*
 * Checks where the database login comes from: the environment first, then a settings file that
 * outsiders cannot read, then a built-in default. Some tests call ReadDbCredentials with a path
 * and get a fresh answer, while others set a folder and go through GetDbCredentials, which keeps
 * its first answer until ResetDbCredentials is called. The fixture clears the two environment
 * variables before a test and puts them back afterwards, so the developer's own settings do not
 * decide the results. The last test follows an ignored file into the message shown when the server
 * refuses the login.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <ibase.h>
#include <unistd.h>

#include "core/datamodule/schema.h"
#include "core/db/dberror.h"
#include "core/files/credentials.h"
#include "support/temp_dir.h"

using testsupport::TempDirTest;

// Keeps the process's ISC_USER / ISC_PASSWORD as they were.
class CredentialsTest : public TempDirTest {
protected:
    // The values are saved before they are cleared. The separate flags are needed because qgetenv
    // returns an empty array both for an unset variable and for one set to nothing.
    void SetUp() override
    {
        user_ = qgetenv("ISC_USER");
        password_ = qgetenv("ISC_PASSWORD");
        hadUser_ = qEnvironmentVariableIsSet("ISC_USER");
        hadPassword_ = qEnvironmentVariableIsSet("ISC_PASSWORD");
        qunsetenv("ISC_USER");
        qunsetenv("ISC_PASSWORD");
    }
    // The kept login is dropped last, so that a later test does not get the one this test has
    // loaded.
    void TearDown() override
    {
        hadUser_ ? qputenv("ISC_USER", user_) : qunsetenv("ISC_USER");
        hadPassword_ ? qputenv("ISC_PASSWORD", password_) : qunsetenv("ISC_PASSWORD");
        ResetDbCredentials();
    }
    QString WriteSettings(QFile::Permissions perms)
    {
        const QString path = WriteFile("dbauth.ini", "[Database]\nUser=OWNER\nPassword=fromfile\n");
        // Permissions are set after writing, since a newly created file gets its mode from the
        // process's umask.
        QFile::setPermissions(path, perms);
        return path;
    }

private:
    QByteArray user_, password_;
    bool hadUser_ = false, hadPassword_ = false;
};

// No settings file is written here, so the path names a missing file and the built-in login is the
// only source left.
TEST_F(CredentialsTest, DefaultWhenNothingIsSet)
{
    const DbCredentials c = ReadDbCredentials(Path() + "dbauth.ini");
    EXPECT_EQ(c.User, "SYSDBA");
    EXPECT_EQ(c.Password, "quibernot");
}

TEST_F(CredentialsTest, OwnerOnlyFileIsUsedAndOthersReadableFileIgnored)
{
    const QString path = WriteSettings(QFile::ReadOwner | QFile::WriteOwner);
    DbCredentials c = ReadDbCredentials(path);
    EXPECT_EQ(c.User, "OWNER");
    EXPECT_EQ(c.Password, "fromfile");

    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    c = ReadDbCredentials(path);
    EXPECT_EQ(c.User, "SYSDBA");
    EXPECT_EQ(c.Password, "quibernot");
}

TEST_F(CredentialsTest, EnvironmentWinsAndIsReadOnce)
{
    WriteSettings(QFile::ReadOwner | QFile::WriteOwner);
    qputenv("ISC_USER", "ENVUSER");
    qputenv("ISC_PASSWORD", "envpass");
    SetCredentialsFolder(Path());
    // The first call loads the login and keeps it. The file in the same folder would give OWNER,
    // so ENVUSER shows that the environment comes first.
    EXPECT_EQ(GetDbCredentials().User, "ENVUSER");
    EXPECT_EQ(GetDbCredentials().Password, "envpass");

    // A change after the first read has no effect until the reset below. With the variables gone
    // by then, the next read falls through to the file.
    qputenv("ISC_PASSWORD", "changed");
    EXPECT_EQ(GetDbCredentials().Password, "envpass");
    qunsetenv("ISC_USER");
    qunsetenv("ISC_PASSWORD");
    ResetDbCredentials();
    EXPECT_EQ(GetDbCredentials().User, "OWNER");
}

TEST_F(CredentialsTest, ARefusedLoginNamesASettingsFileThatWasIgnoredAndWhy)
{
    const QString path = WriteSettings(QFile::ReadOwner | QFile::WriteOwner);
    SetCredentialsFolder(Path());
    const DbError refused("Your user name and password are not defined.", 0, isc_login);
    const QString ignored = path + " was ignored because others than its owner may read it.";
    const bool root = ::geteuid() == 0;
    const struct {
        const char *what;
        QFile::Permissions perms;
        bool rootOwns; // else a user's (when the tests run as root, "nobody"'s)
        // Whether the message should say that the file was ignored; otherwise it should tell the
        // user where to set the login.
        bool named;
    } cases[] = {
        {"owner only: its password was refused", QFile::ReadOwner | QFile::WriteOwner, false, false},
        {"readable by all", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther, false, true},
        {"readable by the group", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, false, true},
        // A service's secret as administrators keep it (root:<service group> 0640) is read.
        {"root's, readable by its group", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, true, false},
        {"root's, readable by all", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther, true,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOwns && !root)
            continue; // only root can give a file to root
        if (root) {
            // A group of -1 leaves the group unchanged. The owner is set for each case because the
            // cases share one file and would otherwise inherit the owner of the case before.
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), c.rootOwns ? 0 : 65534, gid_t(-1)), 0);
        }
        QFile::setPermissions(path, c.perms);
        // Without the reset the login kept from the previous case would be used, and the new
        // permissions would not be looked at.
        ResetDbCredentials();
        const QString text = ServerStartFaultText("192.168.0.5", "/srv/library/", refused);
        EXPECT_TRUE(text.startsWith("The database server 192.168.0.5 refused the database user name and password.\r"));
        // This text and the two hints checked below exclude each other: a file that was ignored is
        // named with the reason, and a file that was read leads to the advice on changing the
        // login.
        EXPECT_EQ(text.contains(ignored), c.named) << text.toStdString();
        EXPECT_EQ(text.contains("ISC_USER/ISC_PASSWORD"), !c.named) << text.toStdString();
        // Which installation's file is meant: a machine may hold several program folders.
        EXPECT_EQ(text.contains("\"dbauth.ini\" of the program folder " + QFileInfo(path).absolutePath() +
                                "/, then choose Retry."),
                  !c.named)
            << text.toStdString();
    }
    SetCredentialsFolder(QString());
}
