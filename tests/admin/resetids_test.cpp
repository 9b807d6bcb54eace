// Reset of key generators over a real embedded database: locked rows, skipped values, the update
// in one transaction (also under a kill before its commit) and the keys that follow it.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

#include "admin/resetidform.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "support/child_write.h"
#include "support/library_fixture.h"
#include "support/schema_db.h"
#include "support/screenshot.h"

using testsupport::ChildWrite;

namespace {

// Sets ITEMS_GEN and LOAN_GEN of the test's database and stops just before the commit.
VESTAREL_CHILD_WRITE(ResetIdsUntilCommit)
{
    TDM dm;
    // Code that reaches the data module through the global DM gets this one, so it is set before
    // anything else runs.
    DM = &dm;
    testsupport::AttachDataModule(dm, ctx.database, ctx.database);
    SetEmptyTableGenerators(dm.TmpSQLConnection, {{"ITEMS", "ITEMS_GEN", 7000}, {"LOAN", "LOAN_GEN", 70}}, [&ctx] {
        // The report has to come before the hold: the parent waits for progress 1 and kills the
        // process while it is held here, with both generators set but not committed.
        ctx.Report(1);
        ctx.Hold();
    });
}

// Tests prepare the database with Sql, open the window with Shown and read the outcome back with
// Generator, so they check what is stored and not only what the window displays.
class ResetIdsTest : public testsupport::LibraryTest {
protected:
    qint64 Generator(const QString &name)
    {
        // GEN_ID with a step of 0 reads the generator without advancing it, and RDB$DATABASE holds
        // exactly one row, so the query gives one value. The name is pasted into the SQL and must
        // be a plain identifier.
        return Rows("db.fdb", "SELECT GEN_ID(" + name + ", 0) FROM RDB$DATABASE").value(0).value(0).toLongLong();
    }
    // The window shown, with its generators read.
    std::unique_ptr<TResetIdForm> Shown()
    {
        auto form = std::make_unique<TResetIdForm>();
        form->show();
        return form;
    }
    // isVisibleTo asks whether the label would show if its parent did, so the result does not
    // depend on the window being on screen. A row with both widgets hidden does not count as
    // locked.
    static bool Locked(TResetIdForm::Row *row) { return row->Edit->isHidden() && row->Locked->isVisibleTo(row->Locked->parentWidget()); }
};

TEST_F(ResetIdsTest, RowsFollowTheProductAndTablesWithRowsAreLocked)
{
    Sql("db.fdb", "INSERT INTO LOAN (ID) VALUES (1)");
    // Set after the insert and different from the row's ID of 1, so the "41" expected below can
    // only be the generator's value, not the highest key.
    Sql("db.fdb", "SET GENERATOR LOAN_GEN TO 41");
    dm->UseBaskets = false;
    dm->IsMainCaliSystem = false;
    auto form = Shown();
    QStringList captions;
    for (const auto &row : form->Rows)
        if (row.Shown)
            captions << row.Caption->text();
    EXPECT_EQ(captions, (QStringList{"INVENTORY \"IDNO\" Field :", "INVENTORY_NEW \"ID\" Field :",
                                     "INVENTORY_LOST \"ID\" Field :", "ITEMS \"ID\" Field :",
                                     "BORROWERS \"BOR_IDNO\" Field :", "BORROWERS_NEW \"ID\" Field :",
                                     "BORROWERS_OLD \"ID\" Field :", "LOAN \"ID\" Field :", "FINES \"ID\" Field :",
                                     "RESERVE \"ID\" Field :", "OLD_LOANS \"ID\" Field :"}));
    EXPECT_TRUE(form->RowOf("KITS")->Caption->isHidden());
    EXPECT_TRUE(form->RowOf("MAIN_CAL")->Edit->isHidden());
    EXPECT_TRUE(Locked(form->RowOf("LOAN")));
    EXPECT_EQ(form->RowOf("LOAN")->Locked->text(), "41");
    EXPECT_FALSE(Locked(form->RowOf("FINES")));
}

TEST_F(ResetIdsTest, UnreadableGeneratorShowsErrorAndIsLocked)
{
    // Firebird refuses to drop a generator that a trigger still uses, so the trigger goes first.
    Sql("db.fdb", "DROP TRIGGER RESERVE_BI");
    Sql("db.fdb", "DROP GENERATOR RESERVE_GEN");
    auto form = Shown();
    EXPECT_TRUE(Locked(form->RowOf("RESERVE")));
    EXPECT_EQ(form->RowOf("RESERVE")->Locked->text(), "error");
}

TEST_F(ResetIdsTest, UpdateSetsEmptyTablesAndSkipsWhatIsNoNumber)
{
    Sql("db.fdb", "INSERT INTO LOAN (ID) VALUES (1)");
    Sql("db.fdb", "SET GENERATOR LOAN_GEN TO 41");
    Sql("db.fdb", "SET GENERATOR FINES_GEN TO 12");
    dm->UseBaskets = false;
    // Read beforehand because the test does not set this generator itself; the check is that it
    // stays unchanged.
    const qint64 kits = Generator("KITS_GEN");
    auto form = Shown();
    for (auto &row : form->Rows)
        row.Edit->setText("");
    form->RowOf("ITEMS")->Edit->setText("5000");
    form->RowOf("FINES")->Edit->setText("12"); // its current value still counts
    form->RowOf("RESERVE")->Edit->setText("abc");
    form->RowOf("OLD_LOANS")->Edit->setText("-5");
    form->RowOf("LOAN")->Edit->setText("3"); // locked: hidden, never set
    form->RowOf("KITS")->Edit->setText("9"); // kits off: never set
    // The answer is queued before the click, since click() runs the whole update, question
    // included, before it returns.
    messages.QueueAnswer(MbYes);
    form->UpdateBtn->click();
    // ITEMS and FINES make the 2; the emptied rows, "abc", "-5", the locked LOAN and the hidden
    // KITS are left out.
    EXPECT_EQ(messages.texts, (QStringList{"Are you sure you want to Update IDs?", "2 IDs updated."}));
    EXPECT_EQ(Generator("ITEMS_GEN"), 5000);
    EXPECT_EQ(Generator("FINES_GEN"), 12);
    EXPECT_EQ(Generator("LOAN_GEN"), 41);
    EXPECT_EQ(Generator("KITS_GEN"), kits);
    EXPECT_EQ(form->RowOf("ITEMS")->Edit->text(), "5000");
    // The next copy takes the key after it.
    Sql("db.fdb", "INSERT INTO ITEMS (IDNO) VALUES (1)");
    // The insert gives no ID, so the key comes from the generator: 5000 advances to 5001.
    EXPECT_EQ(Rows("db.fdb", "SELECT ID FROM ITEMS").value(0).value(0).toInt(), 5001);
}

TEST_F(ResetIdsTest, NothingValidOrNoAnswerUpdatesNothing)
{
    auto form = Shown();
    for (auto &row : form->Rows)
        row.Edit->setText("x");
    messages.QueueAnswer(MbYes);
    form->UpdateBtn->click();
    EXPECT_EQ(messages.texts.value(1), "No IDs could be updated!");
    form->RowOf("ITEMS")->Edit->setText("9000");
    messages.QueueAnswer(MbNo);
    form->UpdateBtn->click();
    // The first click gave a question and a result, the refused one only a question: 2 + 1 = 3.
    EXPECT_EQ(messages.texts.size(), 3);
    EXPECT_NE(Generator("ITEMS_GEN"), 9000);
}

TEST_F(ResetIdsTest, ARowAddedAfterShowingLocksThatTable)
{
    auto form = Shown();
    for (auto &row : form->Rows)
        row.Edit->setText("");
    form->RowOf("ITEMS")->Edit->setText("5000");
    form->RowOf("FINES")->Edit->setText("77");
    const qint64 before = Generator("ITEMS_GEN");
    // ITEMS was empty when the window read it, so its edit still holds 5000. The update has to
    // look at the table again, or it would overwrite a generator now in use.
    Sql("db.fdb", "INSERT INTO ITEMS (IDNO) VALUES (1)");
    const qint64 taken = Generator("ITEMS_GEN");
    // The insert itself draws one key, so the value to be preserved is the one after it.
    ASSERT_EQ(taken, before + 1);
    messages.QueueAnswer(MbYes);
    form->UpdateBtn->click();
    EXPECT_EQ(messages.texts.value(1), "1 IDs updated.");
    EXPECT_EQ(Generator("ITEMS_GEN"), taken);
    EXPECT_EQ(Generator("FINES_GEN"), 77);
    EXPECT_TRUE(Locked(form->RowOf("ITEMS")));
}

TEST_F(ResetIdsTest, AFailingGeneratorChangesNoOther)
{
    Sql("db.fdb", "SET GENERATOR ITEMS_GEN TO 400");
    // The valid ITEMS entry comes first, so 7000 is already requested when the missing generator
    // throws; finding 400 afterwards shows that the entries succeed or fail together.
    EXPECT_THROW(SetEmptyTableGenerators(dm->TmpSQLConnection,
                                         {{"ITEMS", "ITEMS_GEN", 7000}, {"LOAN", "NO_SUCH_GEN", 1}}),
                 DbError);
    dm->CloseAllConnections();
    EXPECT_EQ(Generator("ITEMS_GEN"), 400);
}

TEST_F(ResetIdsTest, AKillBeforeTheCommitLeavesEveryGenerator)
{
    Sql("db.fdb", "SET GENERATOR ITEMS_GEN TO 400");
    Sql("db.fdb", "SET GENERATOR LOAN_GEN TO 4");
    // The settings above are the committed starting point, and this process lets go of the
    // database before the child works on the same file.
    dm->CloseAllConnections();
    ChildWrite child("ResetIdsUntilCommit", dbs + "db.fdb");
    child.Start();
    // Without this wait the kill could land before the child had changed anything, and the old
    // values would prove nothing.
    ASSERT_TRUE(child.WaitForProgress(1)) << child.Errors().toStdString();
    child.Kill();
    EXPECT_EQ(Generator("ITEMS_GEN"), 400);
    EXPECT_EQ(Generator("LOAN_GEN"), 4);
}

TEST_F(ResetIdsTest, Screenshot)
{
    // Rows in two tables make the picture show locked rows beside editable ones.
    Sql("db.fdb", "INSERT INTO LOAN (ID) VALUES (1)");
    Sql("db.fdb", "INSERT INTO BORROWERS (BOR_IDNO) VALUES (101)");
    auto form = Shown();
    const QString dir = testsupport::BinDir() + "/../screenshots/";
    QDir().mkpath(dir);
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), dir + "reset_ids.png"));
}

} // namespace
