// The loans window's record actions over the sample library, offscreen: Edit through a recording
// record editor, Delete, Delete ALL, Move Loan and Move ALL Loans both ways, the moves' failures
// (a refused copy, a row gone meanwhile, a process killed mid-way) and Edit Borrower.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "circulation/loanmover.h"
#include "circulation/loansform.h"
#include "core/dbconnection.h"
#include "core/folders.h"
#include "core/textfile.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/loginform.h"
#include "inventory/tablewindow/deleteall.h"
#include "inventory/tablewindow/moverun.h"
#include "inventory/tablewindow/recordbuttons.h"
#include "support/child_write.h"
#include "support/embedded_db.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/total_count_standins.h"

namespace {

// Answers the login and "Confirm Action" dialogs as they show, and keeps their classes in order.
class DialogAnswers : public QObject {
public:
    DialogAnswers() { qApp->installEventFilter(this); }
    ~DialogAnswers() override { qApp->removeEventFilter(this); }
    bool Login = true;
    bool Confirm = true;
    QStringList shown;
    QStringList prompts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() != QEvent::Show || !dialog ||
            (!qobject_cast<TLoginForm *>(dialog) && !qobject_cast<TConfirmForm *>(dialog)))
            return false;
        QPointer<QDialog> d(dialog);
        QTimer::singleShot(0, this, [this, d] {
            if (!d)
                return;
            shown << d->metaObject()->className();
            if (auto *login = qobject_cast<TLoginForm *>(d.data())) {
                if (!Login) {
                    login->CancelBtn->click();
                    return;
                }
                login->UseridEdit->setText(DM->Adminid);
                login->PassEdit->setText(DM->AdminPass);
                login->OKBtn->click();
            } else if (auto *confirm = qobject_cast<TConfirmForm *>(d.data())) {
                prompts << confirm->Label1->text();
                confirm->CheckBox1->setChecked(Confirm);
                (Confirm ? confirm->OKBtn : confirm->CancelBtn)->click();
            }
        });
        return false;
    }
};

class LoansRecordsTest : public testsupport::SampleLibraryTest {
protected:
    void SetUp() override
    {
        SampleLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        UserDir = Path() + "user/";
        ViewDir = DbDir + "view/";
        for (const QString &d : {UserDir, ViewDir, DbDir})
            QDir().mkpath(d);
        DM->PageSize = 100;
        DM->BrowserWidth = 0;
        WriteTextLines(DbDir + "table.wnd", {"Left=0", "Top=0", "Width=1180", "Height=760", "Maximized=N"});
    }
    void TearDown() override
    {
        form.reset();
        SampleLibraryTest::TearDown();
    }

    TLoansForm &Open(TLoansMode mode)
    {
        form = std::make_unique<TLoansForm>(mode);
        form->SetTotalCount(std::make_unique<testsupport::TInstantTotalCount>(db_));
        form->show();
        form->Timer1Timer();
        QCoreApplication::processEvents();
        return *form;
    }
    // LOAN holds n loans of Dana (BOR_IDNO 4) on copy 200 with IDs 1001.., the first `open` of
    // them not returned, each with its own note.
    void Loans(int n, int open, const QString &table = "LOAN")
    {
        Sql("DELETE FROM LOAN");
        Sql(QString("EXECUTE BLOCK (N INTEGER = ?, O INTEGER = ?) AS DECLARE I INTEGER = 0; BEGIN WHILE (I < N) DO "
                    "BEGIN INSERT INTO %1 (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE, B_BARCODE, LOANDATE, LOANTIME, "
                    "DUEDATE, DUETIME, RETURNDATE, RETURNTIME, NOTES, EXTRA1) VALUES (1001 + :I, 4, 200, 20, 'I00200', "
                    "'B00004', '2024-01-02', '09:15', '2024-01-16', '17:00', IIF(:I < :O, NULL, DATE '2024-01-10'), "
                    "IIF(:I < :O, NULL, '10:30'), 'loan ' || :I, 'x' || :I); I = I + 1; END END")
                .arg(table),
            {n, open});
    }
    int Count(const QString &sql, const QVariantList &params = {}) { return Value(sql, params).toInt(); }
    QStringList LogNotes(const QString &operation)
    {
        QStringList notes;
        for (const QVariantList &r : Rows("SELECT TABLE_NAME || ' ' || COALESCE(NOTES, '') FROM LOG WHERE OPERATION = ? "
                                          "ORDER BY ID",
                                          {operation}))
            notes << r.value(0).toString();
        return notes;
    }
    // The rows of a loan table as text, by their notes (the keys change with a move).
    QStringList Contents(const QString &table)
    {
        QStringList rows;
        for (const QVariantList &r :
             Rows(QString("SELECT BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE, B_BARCODE, LOANDATE, LOANTIME, DUEDATE, "
                          "DUETIME, RETURNDATE, RETURNTIME, NOTES, EXTRA1 FROM %1 ORDER BY NOTES")
                      .arg(table))) {
            QStringList values;
            for (const QVariant &v : r)
                values << v.toString();
            rows << values.join('|');
        }
        return rows;
    }

    std::unique_ptr<TLoansForm> form;
    testsupport::MessageRecorder messages;
    DialogAnswers dialogs;
};

TEST_F(LoansRecordsTest, MoveLoanOfAnOpenLoanWarnsAndChangesNothing)
{
    Loans(3, 1);
    TLoansForm &w = Open(TLoansMode::Loans);
    ASSERT_TRUE(w.BitBtn11->isEnabled());
    ASSERT_TRUE(w.LocateKey("1001"));
    w.BitBtn11->click();
    EXPECT_EQ(messages.texts,
              QStringList{"WARNING! This loan transaction is not completed (item not returned) and cannot be moved!"});
    EXPECT_TRUE(dialogs.prompts.isEmpty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OLD_LOANS"), 0);
}

TEST_F(LoansRecordsTest, MoveLoanMovesTheReturnedRowWithItsColumnsUnderANewKey)
{
    Loans(3, 1);
    const QStringList before = Contents("LOAN");
    TLoansForm &w = Open(TLoansMode::Loans);
    ASSERT_TRUE(w.LocateKey("1002"));
    const int row = DM->ClientDataSet1.RecNo();
    w.BitBtn11->click();
    EXPECT_EQ(dialogs.prompts, QStringList{"Are you sure you want to MOVE the selected loan transaction to OLD_LOANS table?"});
    EXPECT_EQ(messages.texts, QStringList{"Loan moved to OLD_LOANS database."});
    EXPECT_EQ(LogNotes("Move Record to OLD_LOANS"), QStringList{"LOAN ID :1002"});
    EXPECT_EQ(Contents("OLD_LOANS"), QStringList{before[1]});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN WHERE ID = 1002"), 0);
    EXPECT_NE(Count("SELECT ID FROM OLD_LOANS"), 1002); // the archive's own generator
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 2);
    EXPECT_EQ(DM->ClientDataSet1.RecNo(), std::min(row, 2));
}

TEST_F(LoansRecordsTest, MoveAllMovesTheReturnedRowsAndPassesOverTheOpenOnes)
{
    Loans(10, 3);
    const QStringList before = Contents("LOAN");
    TLoansForm &w = Open(TLoansMode::Loans);
    ASSERT_EQ(DM->ClientDataSet1.RecordCount(), 10);
    w.BitBtn34->click();
    EXPECT_EQ(dialogs.prompts,
              QStringList{"Are you sure you want to MOVE ALL displayed loan transactions to OLD_LOANS table?\n"
                          "NOTE: Only loan transactions that have ReturnDate set will be moved."});
    EXPECT_EQ(messages.texts, QStringList{"7 loan transactions moved; 0 errors."});
    EXPECT_EQ(LogNotes("Move Records to OLD_LOANS"), QStringList{"LOAN 7 records; 0 errors."});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN WHERE RETURNDATE IS NULL"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN"), 3);
    EXPECT_EQ(Contents("OLD_LOANS") + Contents("LOAN"), QStringList(before.mid(3) + before.mid(0, 3)));
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 3);
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(LoansRecordsTest, OldLoansModeMovesBackIntoLoanAndSaysSo)
{
    Loans(0, 0);
    Loans(4, 0, "OLD_LOANS");
    const QStringList before = Contents("OLD_LOANS");
    TLoansForm &w = Open(TLoansMode::OldLoans);
    w.PageControl1->setCurrentWidget(w.ToolTab(loantabs::MoveLoans));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.MoveLoansLabel->text(), "Reactivate old loans.");
    EXPECT_EQ(w.BitBtn11->toolTip(), "Move to LOAN table");
    EXPECT_EQ(w.BitBtn34->toolTip(), "Move ALL to LOAN table");
    EXPECT_TRUE(w.grab().save(ScreenshotDir() + "loans_old_move.png"));

    w.BitBtn11->click();
    EXPECT_EQ(messages.texts.value(0), "Loan moved to LOAN database.");
    w.BitBtn34->click();
    EXPECT_TRUE(dialogs.prompts.value(1).startsWith("Are you sure you want to MOVE ALL displayed loan transactions to LOAN "
                                                    "table?"));
    EXPECT_EQ(messages.texts.value(1), "3 loan transactions moved; 0 errors.");
    EXPECT_EQ(LogNotes("Move Records to LOAN"), QStringList{"OLD_LOANS 3 records; 0 errors."});
    EXPECT_EQ(Contents("LOAN"), before);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OLD_LOANS"), 0);
}

TEST_F(LoansRecordsTest, ARefusedCopyLeavesTheLoanWhereItWasAndLogsErrors)
{
    Loans(3, 0);
    Sql("CREATE EXCEPTION NO_ARCHIVE 'the archive is closed'");
    Sql("CREATE TRIGGER OLD_LOANS_REFUSE FOR OLD_LOANS BEFORE INSERT AS BEGIN "
        "IF (NEW.NOTES = 'loan 1') THEN EXCEPTION NO_ARCHIVE; END");
    const QStringList before = Contents("LOAN");
    TLoansForm &w = Open(TLoansMode::Loans);
    ASSERT_TRUE(w.LocateKey("1002"));
    w.BitBtn11->click();
    EXPECT_EQ(messages.texts, QStringList{"ERROR! Could not move selected loan to OLD_LOANS database."});
    EXPECT_EQ(LogNotes("Move Record to OLD_LOANS"), QStringList{"LOAN errors"});
    EXPECT_EQ(Contents("LOAN"), before);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OLD_LOANS"), 0);

    // Move ALL goes on after the refused row.
    messages.texts.clear();
    w.BitBtn34->click();
    EXPECT_EQ(messages.texts, QStringList{"2 loan transactions moved; 1 errors."});
    EXPECT_EQ(Contents("LOAN"), QStringList{before[1]});
}

TEST_F(LoansRecordsTest, ARowGoneMeanwhileCountsAsAnErrorAndTheRunGoesOn)
{
    Loans(5, 0);
    TLoansForm &w = Open(TLoansMode::Loans);
    Sql("DELETE FROM LOAN WHERE ID = 1003"); // another workstation
    w.BitBtn34->click();
    EXPECT_EQ(messages.texts, QStringList{"4 loan transactions moved; 1 errors."});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OLD_LOANS"), 4);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN"), 0);
}

TEST_F(LoansRecordsTest, ARefusedLoginMovesAndDeletesNothing)
{
    Loans(3, 0);
    DM->Adminid = "boss";
    DM->AdminPass = "secret";
    dialogs.Login = false;
    TLoansForm &w = Open(TLoansMode::Loans);
    for (QPushButton *b : {w.BitBtn11, w.BitBtn34, w.RecordButtons->BitBtn5, w.Module<TDeleteAll>()->BitBtn26})
        b->click();
    EXPECT_EQ(dialogs.shown, QStringList(4, "TLoginForm"));
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OLD_LOANS"), 0);
}

TEST_F(LoansRecordsTest, DeletingAnOpenLoanFreesItsCopyUnlessAnotherOpenLoanHoldsIt)
{
    // Copy 100 has two open loans (an old fault left one behind); copy 101 one (Ben's loan 5).
    Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE, DUEDATE) VALUES (77, 4, 100, 10, "
        "'2024-03-01', '2024-03-30')");
    const int ben101 = 5;
    TLoansForm &w = Open(TLoansMode::Loans);
    ASSERT_TRUE(w.LocateKey("77"));
    w.RecordButtons->BitBtn5->click();
    EXPECT_EQ(dialogs.prompts, QStringList{"Are you sure you want to delete selected record?"});
    EXPECT_EQ(messages.texts, QStringList{"Record Deleted."});
    EXPECT_EQ(LogNotes("Delete Record"), QStringList{"LOAN ID :77"});
    EXPECT_EQ(Value("SELECT LOANED FROM ITEMS WHERE ID = 100").toString(), "Y");

    ASSERT_TRUE(w.LocateKey(QString::number(ben101)));
    w.RecordButtons->BitBtn5->click();
    EXPECT_EQ(Value("SELECT LOANED FROM ITEMS WHERE ID = 101").toString(), "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN WHERE ID = ?", {ben101}), 0);

    // A refused confirmation deletes nothing.
    dialogs.Confirm = false;
    const int rows = Count("SELECT COUNT(*) FROM LOAN");
    w.RecordButtons->BitBtn5->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN"), rows);
}

TEST_F(LoansRecordsTest, TheRecordButtonsFollowTheMode)
{
    struct Case {
        TLoansMode mode;
        bool edit, del, moveTab;
    } cases[] = {
        {TLoansMode::Loans, true, true, true},           {TLoansMode::OldLoans, true, true, true},
        {TLoansMode::Fines, true, true, false},          {TLoansMode::Reservations, true, true, false},
        {TLoansMode::ManageLoans, false, false, false},  {TLoansMode::ManageReservations, false, true, false},
        {TLoansMode::ManageFines, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        TLoansForm &w = Open(c.mode);
        EXPECT_EQ(!w.RecordButtons->BitBtn4->isHidden(), c.edit);
        EXPECT_EQ(!w.RecordButtons->BitBtn5->isHidden(), c.del);
        EXPECT_TRUE(w.RecordButtons->BitBtn21->isHidden());
        EXPECT_EQ(w.ToolTab(loantabs::MoveLoans) != nullptr, c.moveTab);
        EXPECT_EQ(w.Module<TDeleteAll>()->BitBtn26->text(), "Delete ALL Records");
        form.reset();
    }
}

// ---- Edit and Edit Borrower with recording editors -------------------------------------------

class LoansEditTest : public LoansRecordsTest {
protected:
    void SetUp() override
    {
        LoansRecordsTest::SetUp();
        previousEditor_ = RegisterChildWindow(ChildWindow::TEditNewLibForm, {});
        previousPatron_ = RegisterChildWindow(ChildWindow::TPatronForm, {});
    }
    void TearDown() override
    {
        RegisterChildWindow(ChildWindow::TEditNewLibForm, previousEditor_);
        RegisterChildWindow(ChildWindow::TPatronForm, previousPatron_);
        LoansRecordsTest::TearDown();
    }
    std::vector<TChildModes> modes;

private:
    ChildOpener previousEditor_, previousPatron_;
};

TEST_F(LoansEditTest, EditWithSaveAndNextTwiceReturnsToTheRowShownLast)
{
    Loans(5, 2);
    // The editor saves a note, then walks its grid two rows on as "Save && Next" does.
    RegisterChildWindow(ChildWindow::TEditNewLibForm, [this](QWidget *owner, const TChildModes &m) {
        modes.push_back(m);
        auto *d = new QDialog(owner);
        QTimer::singleShot(0, d, [d, m] {
            ClientDataSet *row = m.ADataset;
            row->Edit();
            row->FieldByName("NOTES").SetAsString("edited");
            row->Post();
            ClientDataSet *shown = row;
            for (int step = 0; step < 2; ++step) {
                m.GridDS->Next();
                DM->ExecQuery11("SELECT * FROM LOAN WHERE ID = ?", {m.GridDS->FieldByName("ID").AsString()});
                shown = &DM->ClientDataSet11;
            }
            ChildResultOf(d).ADataset = shown;
            d->accept();
        });
        return d;
    });
    TLoansForm &w = Open(TLoansMode::Loans);
    EXPECT_TRUE(w.RecordButtons->BitBtn4->isEnabled());
    DM->ClientDataSet1.SetRecNo(1);
    const QString first = w.CurrentKey();
    DM->ClientDataSet1.SetRecNo(3);
    const QString third = w.CurrentKey();
    DM->ClientDataSet1.SetRecNo(1);
    w.RecordButtons->BitBtn4->click();

    ASSERT_EQ(modes.size(), 1u);
    const TChildModes &m = modes[0];
    EXPECT_EQ(m.Caption, "Edit Loan");
    EXPECT_EQ(m.DbName, "LOAN");
    EXPECT_TRUE(m.IsLoansFinesOrReservationsDb);
    EXPECT_FALSE(m.IsLibDb);
    EXPECT_EQ(m.GridDS, &DM->ClientDataSet1);
    EXPECT_EQ(m.GridKeyField, "ID");
    EXPECT_EQ(m.ReadOnlyFields, QStringList({"ID", "ITEM_ID", "ITEM_IDNO", "BOR_IDNO", "I_BARCODE", "B_BARCODE"}));
    EXPECT_EQ(m.ADataset, &DM->ClientDataSet3);
    EXPECT_EQ(w.StatusText(), "Changes saved.");
    EXPECT_EQ(Value("SELECT NOTES FROM LOAN WHERE ID = ?", {first}).toString(), "edited");
    EXPECT_EQ(w.CurrentKey(), third);
}

TEST_F(LoansEditTest, EachTableHasItsEditorCaptionAndReadOnlyColumns)
{
    RegisterChildWindow(ChildWindow::TEditNewLibForm, [this](QWidget *owner, const TChildModes &m) {
        modes.push_back(m);
        auto *d = new QDialog(owner);
        QTimer::singleShot(0, d, [d] { d->reject(); });
        return d;
    });
    Open(TLoansMode::Fines).RecordButtons->BitBtn4->click();
    Open(TLoansMode::Reservations).RecordButtons->BitBtn4->click();
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].Caption, "Edit Fine");
    EXPECT_EQ(modes[0].ReadOnlyFields, QStringList({"ID", "BOR_IDNO"}));
    EXPECT_EQ(modes[1].Caption, "Edit Reservation");
    EXPECT_EQ(modes[1].ReadOnlyFields, QStringList({"ID", "IDNO", "BOR_IDNO"}));
    EXPECT_EQ(form->StatusText(), ""); // cancelled: nothing reported
}

TEST_F(LoansEditTest, EditBorrowerAppliesTheEditorsRowAndLogsIt)
{
    RegisterChildWindow(ChildWindow::TPatronForm, [this](QWidget *owner, const TChildModes &m) {
        modes.push_back(m);
        auto *d = new QDialog(owner);
        QTimer::singleShot(0, d, [d, m] {
            m.ADataset->Edit();
            m.ADataset->FieldByName("NAME").SetAsString("Ben O'Carter");
            m.ADataset->Post();
            d->accept();
        });
        return d;
    });
    TLoansForm &w = Open(TLoansMode::ManageLoans);
    ASSERT_TRUE(DM->ClientDataSet1.Locate("BOR_IDNO", {2}));
    const QString loan = w.CurrentKey();
    w.Actions.value("Edit Borrower")();
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_TRUE(modes[0].IsPatronDb);
    EXPECT_EQ(Value("SELECT NAME FROM BORROWERS WHERE BOR_IDNO = 2").toString(), "Ben O'Carter");
    EXPECT_EQ(LogNotes("Edit Record"), QStringList{"BORROWERS BOR_IDNO: 2"});
    EXPECT_EQ(w.CurrentBorrower(), "2");
    EXPECT_EQ(w.CurrentKey(), loan);
}

// ---- a move killed mid-way ---------------------------------------------------------------------

// Moves every returned loan of LOAN into OLD_LOANS as Move ALL does, reporting each row.
VESTAREL_CHILD_WRITE(MoveAllLoans)
{
    const std::unique_ptr<DbConnection> own = testsupport::ConnectTo(ctx.database);
    DbConnection &conn = *own;
    ClientDataSet rows("Rows");
    rows.SetConnection(&conn);
    rows.Open("SELECT ID, RETURNDATE FROM LOAN ORDER BY ID");
    TLoanMover mover(conn, "LOAN", "OLD_LOANS", "RETURNDATE", [&rows] {
        return std::pair{rows.FieldByName("ID").Value(), rows.FieldByName("RETURNDATE").Value()};
    });
    mover.CountsDownKeys = true;
    TMoveRun run(conn);
    run.BatchRows = 1;
    run.RowDone = [&ctx](int done) { ctx.Report(done); };
    TGridRowSource source = TGridRowSource::AllRows(rows);
    run.Run(source, mover);
}

TEST_F(LoansRecordsTest, AMoveKilledMidWayNeitherLosesNorDoublesALoan)
{
    Loans(20000, 0);
    const QStringList before = Contents("LOAN");
    own_->Close();
    DM->CloseAllConnections();
    testsupport::ChildWrite child("MoveAllLoans", db_);
    child.Start();
    ASSERT_TRUE(child.WaitForProgress(3000)) << child.Errors().toStdString();
    child.Kill();
    const int moved = Count("SELECT COUNT(*) FROM OLD_LOANS");
    EXPECT_GE(moved, 2999); // the row reported last may still have been in its transaction
    EXPECT_LT(moved, 20000);
    QStringList after = Contents("LOAN") + Contents("OLD_LOANS");
    after.sort();
    QStringList expected = before;
    expected.sort();
    EXPECT_EQ(after, expected);
}

} // namespace
