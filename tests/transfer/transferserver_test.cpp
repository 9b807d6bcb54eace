// The transfer into a database on a Firebird server: the target is the program folder, whose
// "datadir.txt" names the server's folder and whose "dbauth.ini" holds the server's password, as
// the desktop program finds its database. A refused login is told and writes nothing; a folder
// holding its own "Db.fdb" still goes to that file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcessEnvironment>

#include "core/db/connectionfile.h"
#include "core/db/dbconnection.h"
#include "core/files/credentials.h"
#include "core/files/textfile.h"
#include "support/combo_box.h"
#include "support/file_dialog_recorder.h"
#include "support/firebird_server.h"
#include "support/library_fixture.h"
#include "support/program_run.h"
#include "transfer/transferform.h"
#include "transfer/transferimport_fixture.h"

using namespace transfertest;

namespace {

// The server's SYSDBA password once the test has set it: no built-in default reaches it.
const QString kServerPassword = "Shelf-42-transfer";

// "people.dbf": NAME and PHONE; records P001, P002, ...
SourceTable People(int count)
{
    SourceTable t{"people.dbf", "Borrowers", {{"NAME", 'C', 40, 0}, {"PHONE", 'C', 15, 0}}, {}};
    for (int i = 1; i <= count; ++i)
        t.Rows << QList<QByteArray>{"P" + QByteArray::number(i).rightJustified(3, '0'), "555-" + QByteArray::number(i)};
    return t;
}

QString RefusedText() { return "The database server 127.0.0.1 refused the database user name and password.\r"; }

class TransferServer : public TransferImportTest {
protected:
    void SetUp() override
    {
        TransferImportTest::SetUp();
        // The environment would win over "dbauth.ini", whose reading is what is shown here.
        for (const char *name : {"ISC_USER", "ISC_PASSWORD"}) {
            savedEnv_ << qEnvironmentVariable(name);
            qunsetenv(name);
        }
        // The suite's server, started by its first test; a test that took it away has it again.
        if (!server_) {
            server_ = std::make_unique<testsupport::PrivateFirebirdServer>();
            serverPassword_ = GetDbCredentials().Password;
        }
        ASSERT_TRUE(server_->Valid()) << server_->Error().toStdString();
        ASSERT_TRUE(server_->Start()) << server_->Error().toStdString();
        // A folder and database of the test's own on it.
        serverFolder = server_->DataPath() + QStringLiteral("lib%1/").arg(++folders_);
        ASSERT_TRUE(QDir().mkpath(serverFolder));
        ASSERT_TRUE(QFile::copy(testsupport::SchemaTemplateFile(), serverFolder + "db.fdb"));
        QFile(serverFolder + "db.fdb").setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // The server's password, whatever an earlier test left, is the test's.
        DbConnection admin("admin");
        admin.SetParam("Database", ServerDb());
        admin.SetParam("User_Name", "SYSDBA");
        admin.SetParam("Password", serverPassword_);
        admin.Open();
        admin.Execute("ALTER USER SYSDBA PASSWORD '" + kServerPassword + "'");
        admin.Close();
        serverPassword_ = kServerPassword;
        password_ = kServerPassword;

        // The workstation's program folder, as the README sets one up.
        ASSERT_TRUE(WriteTextLines(app + "datadir.txt", {server_->Location(serverFolder)}));
        WriteCredentials(kServerPassword);
    }
    void TearDown() override
    {
        TransferImportTest::TearDown();
        // Nothing of the test's stays attached to the suite's server.
        server_check_.reset();
        const char *names[] = {"ISC_USER", "ISC_PASSWORD"};
        for (int i = 0; i < savedEnv_.size(); ++i)
            if (!savedEnv_[i].isEmpty())
                qputenv(names[i], savedEnv_[i].toUtf8());
    }

    QString ServerDb() const { return server_->Location(serverFolder + "db.fdb"); }
    void WriteCredentials(const QString &password)
    {
        const QString file = app + "dbauth.ini";
        ASSERT_TRUE(WriteTextLines(file, {"[Database]", "User=SYSDBA", "Password=" + password}));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }
    static void TearDownTestSuite() { server_.reset(); }

    // Changes the server's password; the test's own look uses the new one.
    void ChangeServerPassword(const QString &password)
    {
        Server().Execute("ALTER USER SYSDBA PASSWORD '" + password + "'");
        server_check_.reset();
        password_ = password;
        serverPassword_ = password;
    }
    // The test's own look at the server's database, with the server's password.
    DbConnection &Server()
    {
        if (!server_check_) {
            server_check_ = std::make_unique<DbConnection>("check");
            server_check_->SetParam("Database", ServerDb());
            server_check_->SetParam("User_Name", "SYSDBA");
            server_check_->SetParam("Password", password_);
        }
        server_check_->Open();
        return *server_check_;
    }
    QStringList ServerNames()
    {
        QStringList names;
        for (const QVariantList &row : Server().QueryRows("SELECT NAME FROM BORROWERS_NEW WHERE NAME STARTING WITH 'P' "
                                                          "ORDER BY NAME"))
            names << row.value(0).toString();
        return names;
    }
    // The older program's borrowers chosen as the source, BORROWERS_NEW as the target, NAME and
    // PHONE mapped.
    void ChooseBorrowers(int count)
    {
        Form().ProFolderEd->setText(WriteSource({People(count)}));
        ChooseSource("Borrowers");
        ChooseTarget("BORROWERS_NEW");
        Form().FieldMapLB->addItems({"Name=>NAME", "Phone=>PHONE"});
    }

    // One server for the suite: each test has a database of its own in a folder of its own there,
    // and sets the server's password it starts from.
    static inline std::unique_ptr<testsupport::PrivateFirebirdServer> server_;
    static inline QString serverPassword_; // the server's SYSDBA password now
    static inline int folders_ = 0;
    QString serverFolder;

private:
    std::unique_ptr<DbConnection> server_check_;
    QString password_;
    QStringList savedEnv_;
};

TEST_F(TransferServer, RecordsArriveOnTheServerThroughTheProgramFolder)
{
    TTransferForm &form = Form();
    form.FormShow();
    // Without a saved target the program folder is chosen: its desktop program works on the server.
    EXPECT_EQ(form.LibFolderEd->text(), app);
    EXPECT_TRUE(testsupport::Entries(form.LibDbCB).contains("BORROWERS_NEW"));
    EXPECT_EQ(form.SQLConnection1.AttachedDatabase(), ServerDb());
    EXPECT_EQ(form.LibDatabaseLbl->text(), "Database: " + ServerDb());
    ChooseBorrowers(3);
    StartImport();
    EXPECT_EQ(messages.texts, QStringList({"Are you sure you want to start Import?"}));
    EXPECT_EQ(StatusText(), "3 records copied; 0 errors.");
    EXPECT_EQ(ServerNames(), QStringList({"P001", "P002", "P003"}));
    EXPECT_EQ(Server().QueryValue("SELECT PHONE FROM BORROWERS_NEW WHERE NAME = 'P003'").toString(), "555-3");

    // Closing keeps the program folder as the target; the next start goes there again.
    form.Button3Click();
    EXPECT_EQ(ReadTextLines(app + "pallumet.txt").value(1), app);
    TTransferForm again(app);
    again.FormShow();
    EXPECT_EQ(again.LibFolderEd->text(), app);
    EXPECT_TRUE(testsupport::Entries(again.LibDbCB).contains("BORROWERS_NEW"));
    EXPECT_EQ(messages.texts.size(), 1) << messages.texts.join(" | ").toStdString();
}

TEST_F(TransferServer, AWrongPasswordIsToldAndRetryReadsTheMendedFile)
{
    WriteCredentials("not-the-password");
    // "Select Folder" chooses the program folder; Cancel: the target lists nothing and stays
    // unconnected.
    testsupport::FileDialogRecorder dialogs;
    dialogs.QueueAnswer(Path() + "app");
    messages.QueueAnswer(MbCancel);
    Form().Button2Click();
    EXPECT_EQ(Form().LibFolderEd->text(), app);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.kinds.value(0), MsgKind::Error);
    EXPECT_TRUE(messages.texts[0].startsWith(RefusedText())) << messages.texts[0].toStdString();
    EXPECT_TRUE(messages.texts[0].contains("\"dbauth.ini\" of the program folder " + app + ", then choose Retry."))
        << messages.texts[0].toStdString();
    EXPECT_EQ(Form().LibDbCB->count(), 0);
    EXPECT_EQ(Form().LibDatabaseLbl->text(), "");
    EXPECT_FALSE(Form().SQLConnection1.Connected());

    // The same folder again; the file is mended while the message is up, and Retry goes in.
    ClearMessages();
    QStringList told;
    const MessageHandler previous = SetMessageHandler([&](MsgKind, const QString &text, int buttons) {
        told << text;
        WriteCredentials(kServerPassword);
        return (buttons & MbRetry) ? int(MbRetry) : int(MbOK);
    });
    dialogs.QueueAnswer(Path() + "app"); // the same folder again is read again
    Form().Button2Click();
    SetMessageHandler(previous);
    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_TRUE(told[0].startsWith(RefusedText()));
    EXPECT_TRUE(testsupport::Entries(Form().LibDbCB).contains("BORROWERS_NEW"));
}

TEST_F(TransferServer, ACredentialFileOthersMayReadIsIgnoredAndNamed)
{
    // The right password, in a user's file the group may read: not used, so the built-in one is
    // refused. (Root's file readable by its group is a service's secret and is read.)
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(app + "dbauth.ini").constData(), 65534, gid_t(-1)), 0);
    }
    QFile::setPermissions(app + "dbauth.ini", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    Form().LibFolderEd->setText(app);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], RefusedText() + app + "dbauth.ini was ignored because others than its owner may "
                                                       "read it. Make it readable by its owner only (chmod 600), "
                                                       "then choose Retry.");
    EXPECT_EQ(Form().LibDbCB->count(), 0);
}

TEST_F(TransferServer, ALoginRefusedWhenTheImportReconnectsWritesNothing)
{
    Form().LibFolderEd->setText(app);
    ChooseBorrowers(4);
    ASSERT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
    // Meanwhile the server's password changed and the server restarted: the window's attachment
    // is gone, and "dbauth.ini" still holds the old password.
    ChangeServerPassword("Changed-pw-7");
    ASSERT_TRUE(server_->Kill());
    ASSERT_TRUE(server_->Start()) << server_->Error().toStdString();
    // The lost attachment is said first; Retry attaches again and meets the refusal; Cancel.
    messages.QueueAnswer(MbYes);
    messages.QueueAnswer(MbRetry);
    messages.QueueAnswer(MbCancel);
    Form().Button8Click();
    ASSERT_EQ(messages.texts.size(), 3) << messages.texts.join(" | ").toStdString();
    EXPECT_EQ(messages.texts[1], "The database server 127.0.0.1 cannot be reached.");
    EXPECT_TRUE(messages.texts[2].startsWith(RefusedText())) << messages.texts[2].toStdString();
    EXPECT_TRUE(messages.texts[2].endsWith("then choose Retry.")) << messages.texts[2].toStdString();
    // Nothing began: no status window, no summary, no row.
    EXPECT_TRUE(Form().StatusForm.isNull());
    EXPECT_EQ(StatusText(), "");
    EXPECT_TRUE(ServerNames().isEmpty());

    // With the new password in the file the next run copies every record once.
    WriteCredentials("Changed-pw-7");
    ClearMessages();
    StartImport();
    EXPECT_EQ(messages.texts, QStringList({"Are you sure you want to start Import?"}));
    EXPECT_EQ(StatusText(), "4 records copied; 0 errors.");
    EXPECT_EQ(ServerNames(), QStringList({"P001", "P002", "P003", "P004"}));
}

TEST_F(TransferServer, AFolderHoldingItsOwnDatabaseStillGoesToThatFile)
{
    // The program folder names the server, yet the folder chosen holds a local database.
    TTransferForm &form = Open(WriteSource({People(2)}), "Borrowers", "BORROWERS_NEW");
    form.FieldMapLB->addItems({"Name=>NAME"});
    EXPECT_EQ(form.SQLConnection1.AttachedDatabase(), dbFile);
    EXPECT_EQ(form.LibDatabaseLbl->text(), "Database: " + dbFile);
    StartImport();
    EXPECT_EQ(StatusText(), "2 records copied; 0 errors.");
    EXPECT_EQ(Column("SELECT NAME FROM BORROWERS_NEW WHERE NAME STARTING WITH 'P' ORDER BY NAME"),
              QStringList({"P001", "P002"}));
    EXPECT_TRUE(ServerNames().isEmpty());
}

TEST_F(TransferServer, TheProgramStartsOnTheServerBesideAnotherAttachment)
{
    const QString binDir = testsupport::BinDir();
    ASSERT_TRUE(testsupport::LinkOrCopy(binDir + "/pallumet", app + "pallumet"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("ISC_USER");
    env.remove("ISC_PASSWORD");
    ASSERT_TRUE(Server().Connected()); // another workstation's attachment stays open meanwhile

    const QString shot = Path() + "pallumet-server.png";
    const auto run = testsupport::RunForPicture(app + "pallumet", Path(), shot, env);
    EXPECT_TRUE(testsupport::EndedWithPicture(run, shot));
    EXPECT_TRUE(testsupport::KeepScreenshot(shot, "pallumet-server.png"));

    // A wrong password keeps its message open: the picture is not taken (exit code 3).
    WriteCredentials("not-the-password");
    const auto refused = testsupport::RunForPicture(app + "pallumet", Path(), Path() + "refused.png", env);
    EXPECT_TRUE(refused.Finished);
    EXPECT_EQ(refused.ExitCode, 3) << refused.Errors.toStdString();
    EXPECT_TRUE(ServerNames().isEmpty());
}

} // namespace
