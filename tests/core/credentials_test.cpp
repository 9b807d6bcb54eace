#include <gtest/gtest.h>

#include <QFile>

#include "core/files/credentials.h"
#include "support/temp_dir.h"

using testsupport::TempDirTest;

// Keeps the process's ISC_USER / ISC_PASSWORD as they were.
class CredentialsTest : public TempDirTest {
protected:
    void SetUp() override
    {
        user_ = qgetenv("ISC_USER");
        password_ = qgetenv("ISC_PASSWORD");
        hadUser_ = qEnvironmentVariableIsSet("ISC_USER");
        hadPassword_ = qEnvironmentVariableIsSet("ISC_PASSWORD");
        qunsetenv("ISC_USER");
        qunsetenv("ISC_PASSWORD");
    }
    void TearDown() override
    {
        hadUser_ ? qputenv("ISC_USER", user_) : qunsetenv("ISC_USER");
        hadPassword_ ? qputenv("ISC_PASSWORD", password_) : qunsetenv("ISC_PASSWORD");
        ResetDbCredentials();
    }
    QString WriteSettings(QFile::Permissions perms)
    {
        const QString path = WriteFile("dbauth.ini", "[Database]\nUser=OWNER\nPassword=fromfile\n");
        QFile::setPermissions(path, perms);
        return path;
    }

private:
    QByteArray user_, password_;
    bool hadUser_ = false, hadPassword_ = false;
};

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
    EXPECT_EQ(GetDbCredentials().User, "ENVUSER");
    EXPECT_EQ(GetDbCredentials().Password, "envpass");

    qputenv("ISC_PASSWORD", "changed");
    EXPECT_EQ(GetDbCredentials().Password, "envpass");
    qunsetenv("ISC_USER");
    qunsetenv("ISC_PASSWORD");
    ResetDbCredentials();
    EXPECT_EQ(GetDbCredentials().User, "OWNER");
}
