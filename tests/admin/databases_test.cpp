// The main window's database tools over real embedded databases: the selector, create and
// rename, delete with its three questions, emptying in one transaction (also under a kill).
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "admin/adminform.h"
#include "admin/databaseactions.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/files/folders.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/loginform.h"
#include "database_actions_fixture.h"
#include "support/child_write.h"
#include "support/schema_db.h"

using testsupport::ChildWrite;
using testsupport::ChildWriteContext;

namespace {

// Empties the database the test gave and stops just before the commit, reporting 1 there.
VESTAREL_CHILD_WRITE(EmptyUntilCommit)
{
    // This body runs in the child process that AKillJustBeforeTheCommitChangesNothing starts, so
    // it makes its own data module and attaches it to the database file handed over in ctx.
    TDM dm;
    DM = &dm;
    testsupport::AttachDataModule(dm, ctx.database, ctx.database);
    // The callback runs inside EmptyDatabaseTables, when the deletions are done but not yet
    // committed. Report has to come before Hold: the parent waits for progress 1 before it kills,
    // and a child already holding could not send it.
    EmptyDatabaseTables(dm, QStringLiteral("Main"), [&ctx] {
        ctx.Report(1);
        ctx.Hold();
    });
}

using testsupport::DialogAnswers;
class DatabaseActionsTest : public testsupport::DatabaseActionsFixture {};

// Listed databases follow Main, so Second is index 1 and Gone index 2. The first switch must move
// index, folder, selector, figures and messages together; the second fails and must leave all of
// that on Second.
TEST_F(DatabaseActionsTest, SwitchFollowsTheNewDatabaseAndAMissingFileKeepsTheOld)
{
    AddListed("Second", "db1.fdb");
    AddListed("Gone", "db2.fdb");
    // The two files differ in their number of sections, one against two, so a StatList count of 2
    // can only come from the folder of the new database.
    WriteFile("data/db/stat.ini", "[Main figures]\nname=Main\n");
    WriteFile("data/db1/stat.ini", "[Second figures]\nname=Second\n[Startup]\nname=Start\n");
    TAdminForm &f = Form();
    f.LoadLibraryCombo();
    EXPECT_TRUE(f.LibraryCombo->isVisibleTo(&f));
    EXPECT_EQ(f.LibraryCombo->count(), 3);

    SwitchDatabase(f, 1);
    EXPECT_EQ(dm->SelectedLibNdx, 1);
    EXPECT_EQ(DbDir, data + "db1/");
    EXPECT_EQ(f.LibraryCombo->currentIndex(), 1);
    ASSERT_EQ(f.StatList->count(), 2);
    EXPECT_EQ(f.StatList->currentItem()->text(), "Startup");
    EXPECT_FALSE(f.MessagesMemo->toPlainText().isEmpty());
    EXPECT_TRUE(f.isEnabled());

    // The file goes only now, after the list was loaded, so the entry can still be chosen but its
    // database can no longer be opened.
    ASSERT_TRUE(QFile::remove(dbs + "db2.fdb"));
    f.LibraryCombo->setCurrentIndex(2); // what the user's choice did to the selector
    messages.texts.clear();
    SwitchDatabase(f, 2);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.kinds[0], MsgKind::Error);
    EXPECT_EQ(dm->SelectedLibNdx, 1);
    EXPECT_EQ(f.LibraryCombo->currentIndex(), 1);
    EXPECT_EQ(DbDir, data + "db1/");
    // Index and folder alone could be right with a dead connection; the query shows that the
    // connection itself still answers from Second.
    EXPECT_EQ(dm->SQLQueryConnection1.QueryValue("SELECT IORECEIPT FROM OPTIONS").toString(), "Second");
    EXPECT_TRUE(f.isEnabled());
}

TEST_F(DatabaseActionsTest, OneDatabaseHidesTheSelector)
{
    TAdminForm &f = Form();
    f.LoadLibraryCombo();
    // isVisibleTo asks about the widget's own hidden state relative to the form, so the result
    // does not hang on whether the form itself is on screen.
    EXPECT_FALSE(f.LibraryCombo->isVisibleTo(&f));
    EXPECT_FALSE(f.LibLabel->isVisibleTo(&f));
}

TEST_F(DatabaseActionsTest, CreateAndRenameRefillTheSelector)
{
    TAdminForm &f = Form();
    answers.push_back({true, "Tools", QString()});
    f.RunButton(f.CreateDatabaseBtn);
    ASSERT_EQ(f.LibraryCombo->count(), 2);
    EXPECT_EQ(f.LibraryCombo->itemText(1), "Tools");
    // Creating a database adds it to the selector but does not switch to it: Main at index 0 stays
    // selected.
    EXPECT_EQ(f.LibraryCombo->currentIndex(), 0);
    EXPECT_TRUE(f.LibraryCombo->isVisibleTo(&f));

    // Renaming works on the selected database, so Tools has to be selected first; refilling the
    // selector must then keep index 1.
    SwitchDatabase(f, 1);
    answers.push_back({false, "Hand Tools", QString()});
    f.RunButton(f.ChangeDatabaseNameBtn);
    EXPECT_EQ(f.LibraryCombo->itemText(1), "Hand Tools");
    EXPECT_EQ(f.LibraryCombo->currentIndex(), 1);
}

TEST_F(DatabaseActionsTest, DeleteAsksWarningGateAndConfirmationAndEachNoKeepsTheDatabase)
{
    TAdminForm &f = Form();
    // Main is selected here, and it is refused with a single message before any question, which is
    // why no answer is queued.
    f.RunButton(f.DeleteDatabaseBtn);
    EXPECT_EQ(messages.texts, QStringList{"WARNING! This Database cannot be deleted."});
    EXPECT_TRUE(QFileInfo::exists(dbs + "db.fdb"));

    AddListed("Second", "db1.fdb");
    SwitchDatabase(f, 1);
    const QString warning = "WARNING! This function is EXTREMELY DANGEROUS.\rIt will permanently erase the selected "
                            "Database!!!\rMake sure nobody is currently using it.\rAre you sure you want to Continue?";
    struct Case {
        const char *name;
        bool warningYes, loginOk, confirmOk;
        QStringList dialogs;
    };
    // Each row says no at one step and yes at the later ones, so only that step can have stopped
    // the deletion. The dialogs column shows how far the chain got: a No to the warning opens
    // none, a cancelled gate never reaches TConfirmForm.
    const Case cases[] = {
        {"No to the warning", false, true, true, {}},
        {"gate cancelled", true, false, true, {"TLoginForm"}},
        {"confirmation refused", true, true, false, {"TLoginForm", "TConfirmForm"}},
    };
    dm->Adminid = "boss";
    dm->AdminPass = "secret";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.texts.clear();
        messages.QueueAnswer(c.warningYes ? MbYes : MbNo);
        DialogAnswers dialogs;
        dialogs.Login = c.loginOk;
        dialogs.Confirm = c.confirmOk;
        // Cleared on every pass, so that a login accepted in one case does not carry over into the
        // next.
        dm->IsAdminLoggedIn = false;
        f.RunButton(f.DeleteDatabaseBtn);
        EXPECT_EQ(messages.texts, QStringList{warning});
        EXPECT_EQ(dialogs.shown, c.dialogs);
        EXPECT_TRUE(QFileInfo::exists(dbs + "db1.fdb"));
        EXPECT_EQ(dm->LibDbList.size(), 2);
    }

    messages.texts.clear();
    messages.QueueAnswer(MbYes);
    DialogAnswers dialogs;
    dm->IsAdminLoggedIn = false;
    f.RunButton(f.DeleteDatabaseBtn);
    EXPECT_EQ(dialogs.shown, (QStringList{"TLoginForm", "TConfirmForm"}));
    EXPECT_EQ(dialogs.confirmPrompts, QStringList{"Are you sure you want to delete Second Database?"});
    EXPECT_FALSE(QFileInfo::exists(dbs + "db1.fdb"));
    // Text 0 is the warning, text 1 the result. value(1) gives an empty string if the second
    // message is missing, so the check fails instead of reading past the end.
    EXPECT_EQ(messages.texts.value(1), "Database deleted.");
    // With the selected database gone the selection falls back to Main, and as one database is
    // left the selector hides again.
    EXPECT_EQ(dm->SelectedLibNdx, 0);
    EXPECT_FALSE(f.LibraryCombo->isVisibleTo(&f));
}

class EmptyTest : public DatabaseActionsTest {
protected:
    // The values are chosen to differ from what emptying leaves: two LOG rows against one, and
    // generators at 555 and 4444 against 100 and 1000.
    void Fill(const QString &file)
    {
        Sql(file, "INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (1, 'Drill set')");
        Sql(file, "INSERT INTO BORROWERS (BOR_IDNO) VALUES (7)");
        Sql(file, "INSERT INTO LOG (ID, OPERATION) VALUES (1, 'one')");
        Sql(file, "INSERT INTO LOG (ID, OPERATION) VALUES (2, 'two')");
        Sql(file, "SET GENERATOR BORROWERS_GEN TO 555");
        Sql(file, "SET GENERATOR ITEMS_GEN TO 4444");
    }
    // Rows of the tables and generators Empty touches, and of those it leaves.
    QStringList State(const QString &file)
    {
        QStringList s;
        for (const char *t : {"KITS", "DBS", "BORROWERS", "LOG"})
            s << QString(t) + "=" + Rows(file, QString("SELECT COUNT(*) FROM ") + t).value(0).value(0).toString();
        // GEN_ID with a step of 0 reads a generator without advancing it, so taking the state
        // twice gives equal lists if nothing else changed.
        for (const char *g : {"BORROWERS_GEN", "ITEMS_GEN"})
            s << QString(g) + "=" + Rows(file, QString("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(g)).value(0).value(0).toString();
        return s;
    }
};

TEST_F(EmptyTest, EmptyKeepsKitsAndDbsAndStartsTheKeysAgain)
{
    Fill("db.fdb");
    TAdminForm &f = Form();
    DialogAnswers dialogs;
    messages.QueueAnswer(MbYes);
    f.RunButton(f.EmptyDatabaseBtn);
    EXPECT_EQ(dialogs.confirmPrompts, QStringList{"Are you sure you want to Empty all tables in Main database?"});
    EXPECT_EQ(messages.texts.value(1), "DATABASE has been emptied.");
    // LOG goes from 2 rows to 1, not to 0: the old rows are deleted and the emptying itself is
    // then logged, as the next check shows.
    EXPECT_EQ(State("db.fdb"), (QStringList{"KITS=1", "DBS=1", "BORROWERS=0", "LOG=1", "BORROWERS_GEN=100", "ITEMS_GEN=1000"}));
    EXPECT_EQ(LogOperations(), QStringList{"DATABASE EMPTIED|Main"});
}

// A trigger that raises an exception makes the deletion from LOAN fail midway; whatever was
// deleted before it must come back with the rollback.
TEST_F(EmptyTest, AFailingStatementChangesNothing)
{
    Fill("db.fdb");
    Sql("db.fdb", "CREATE EXCEPTION NO_DELETE 'kept'");
    Sql("db.fdb", "CREATE TRIGGER LOAN_BD FOR LOAN BEFORE DELETE AS BEGIN EXCEPTION NO_DELETE; END");
    // The trigger fires per deleted row, so without this row the deletion from LOAN would succeed
    // and nothing would fail.
    Sql("db.fdb", "INSERT INTO LOAN (ID) VALUES (1)");
    const QStringList before = State("db.fdb");
    EXPECT_THROW(EmptyDatabaseTables(*dm, "Main"), DbError);
    dm->CloseAllConnections();
    EXPECT_EQ(State("db.fdb"), before);
}

TEST_F(EmptyTest, AKillJustBeforeTheCommitChangesNothing)
{
    Fill("db.fdb");
    // The test lets go of the database before the child process attaches to it.
    dm->CloseAllConnections();
    const QStringList before = State("db.fdb");
    ChildWrite child("EmptyUntilCommit", dbs + "db.fdb");
    child.Start();
    // Killing before this point could hit a child that has deleted nothing yet, and the comparison
    // below would then pass without proving anything.
    ASSERT_TRUE(child.WaitForProgress(1)) << child.Errors().toStdString();
    child.Kill();
    // The killed child never committed, so the engine must treat its deletions as rolled back when
    // the file is opened again.
    EXPECT_EQ(State("db.fdb"), before);
}

} // namespace
