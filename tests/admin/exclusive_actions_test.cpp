// Restore, empty and delete of the selected database while the main window is open with the
// program's own figure workers, which keep attachments on it between readings: on the embedded
// engine and on the test program's Firebird server. The actions need the database to
// themselves, so the workers let go first and read again afterwards.
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "admin/model/mainfigures.h"
#include "core/db/dbconnection.h"
#include "core/db/serverdb.h"
#include "core/widgets/childwindows.h"
#include "database_actions_fixture.h"
#include "support/database_location.h"
#include "support/file_dialog_recorder.h"
#include "support/firebird_server.h"
#include "support/kept_attachments.h"
#include "support/screenshot.h"

namespace {

using testsupport::DialogAnswers;

class ExclusiveActionsTest : public testsupport::DatabaseActionsFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        DatabaseActionsFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (QStandardPaths::findExecutable("gbak").isEmpty())
            GTEST_SKIP() << "gbak not installed";
        Clock::SetFixedNow(QDateTime(QDate(2025, 3, 5), QTime(7, 5)));
        QDir().mkpath(RestoreDir);
        AddListed("Tools", "db1.fdb");
        QDir().mkpath(data + "db1");
        Sql("db1.fdb", "INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (1, 'Drill set')");
        if (OnServer()) {
            ASSERT_TRUE(testsupport::FirebirdServerListening()) << testsupport::FirebirdServerError().toStdString();
            // The installation's databases from now on lie on the test program's server, in a
            // folder of the test's open to the server's own user.
            dm->CloseAllConnections();
            testsupport::ReleaseKeptAttachments();
            srv_ = QDir(srvTmp_.path()).absolutePath() + "/";
            ASSERT_TRUE(QFile(srv_).setPermissions(kAll));
            for (const QString &file : QDir(dbs).entryList({"*.fdb"}, QDir::Files)) {
                ASSERT_TRUE(QFile::copy(dbs + file, srv_ + file)) << file.toStdString();
                ASSERT_TRUE(QFile(srv_ + file).setPermissions(kAll & ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)));
            }
            testsupport::UseDatabaseLocation(Path(), app, data, testsupport::ServerLocation(srv_));
            ASSERT_FALSE(IsEmbedded);
        }
    }
    bool OnServer() const { return GetParam(); }
    // A database of the installation as the program reaches it.
    QString Location(const QString &file) const { return OnServer() ? testsupport::ServerLocation(srv_ + file) : dbs + file; }
    QVariant Value(const QString &file, const QString &sql)
    {
        DbConnection c("check");
        testsupport::PointAt(c, Location(file));
        return c.QueryValue(sql);
    }
    bool Exists(const QString &file)
    {
        QString server, path;
        gFolders.GetServerName(server, path);
        return OnServer() ? F_DBEXISTS(server, path, file) == 1 : QFileInfo::exists(dbs + file);
    }
    // Waits until the window has its counters and start messages read by its workers, which then
    // keep their attachments open.
    bool FiguresRead(TAdminForm &f)
    {
        QSignalSpy refreshed(&f, &TAdminForm::StatisticsRefreshed);
        f.MessagesMemo->clear();
        SetWindowTag(f.Timer4, 0);
        f.ShowStartMessages();
        f.RefreshStatistics();
        return refreshed.wait(60000) &&
               QTest::qWaitFor([&] { return !f.MessagesMemo->toPlainText().isEmpty(); }, 60000) &&
               QTest::qWaitFor([&] { return !static_cast<TWorkerMainFigures *>(f.Figures())->Busy(); }, 60000);
    }

    // The program's own figures source: worker threads with attachments of their own.
    testsupport::MainFiguresScope workers_{[] { return std::make_unique<TWorkerMainFigures>(); }};
    testsupport::FileDialogRecorder files;

private:
    static constexpr QFile::Permissions kAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
        QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QTemporaryDir srvTmp_;
    QString srv_;
};

TEST_P(ExclusiveActionsTest, RestoreEmptyAndDeleteTheSelectedDatabaseWhileTheWindowsWorkersHoldIt)
{
    TAdminForm &f = Form();
    SwitchDatabase(f, 1);
    ASSERT_EQ(dm->SelectedLibNdx, 1);
    ASSERT_TRUE(FiguresRead(f));
    messages.texts.clear();

    messages.QueueAnswer(MbYes);
    f.RunButton(f.BackupDatabaseBtn);
    const QString backup = BackupDir + "db1_20250305.fdb";
    ASSERT_TRUE(QFileInfo::exists(backup)) << messages.texts.join("|").toStdString();
    ASSERT_TRUE(FiguresRead(f));

    {
        DbConnection c("desk");
        testsupport::PointAt(c, Location("db1.fdb"));
        c.Execute("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (2, 'Saw set')");
    }
    messages.texts.clear();
    messages.QueueAnswer(MbYes);
    files.QueueAnswer(backup);
    f.RunButton(f.RestoreDatabaseBtn);
    // Only the confirmation: no "in use", no failure.
    EXPECT_EQ(messages.texts.size(), 1) << messages.texts.join("|").toStdString();
    EXPECT_EQ(Value("db1.fdb", "SELECT COUNT(*) FROM KITS").toInt(), 1);
    // The workers read the restored database again.
    ASSERT_TRUE(FiguresRead(f));
    EXPECT_EQ(f.TotalItemsLabel->text(), "0");

    messages.texts.clear();
    {
        DialogAnswers dialogs;
        messages.QueueAnswer(MbYes);
        f.RunButton(f.EmptyDatabaseBtn);
    }
    EXPECT_EQ(messages.texts.value(1), "DATABASE has been emptied.") << messages.texts.join("|").toStdString();
    EXPECT_EQ(Value("db1.fdb", "SELECT COUNT(*) FROM LOG").toInt(), 1);
    ASSERT_TRUE(FiguresRead(f));

    messages.texts.clear();
    {
        DialogAnswers dialogs;
        messages.QueueAnswer(MbYes);
        f.RunButton(f.DeleteDatabaseBtn);
    }
    EXPECT_EQ(messages.texts.value(1), "Database deleted.") << messages.texts.join("|").toStdString();
    EXPECT_FALSE(Exists("db1.fdb"));
    EXPECT_EQ(dm->SelectedLibNdx, 0);
    // Back on the main database, read by the same workers.
    ASSERT_TRUE(FiguresRead(f));
    EXPECT_EQ(messages.texts.size(), 2) << messages.texts.join("|").toStdString();
    const QString shot = testsupport::BinDir() + "/../screenshots/mainwindow-after-delete-" +
                         (OnServer() ? "server" : "embedded") + ".png";
    QDir().mkpath(QFileInfo(shot).path());
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), shot));
}

INSTANTIATE_TEST_SUITE_P(EmbeddedAndServer, ExclusiveActionsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Server" : "Embedded"; });

} // namespace
