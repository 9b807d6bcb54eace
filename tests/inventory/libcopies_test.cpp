// The inventory window's records with their copies and the pane of copies and loans: deleting a
// record or a copy (and the record its last copy leaves), moving a copy to the lost items all or
// nothing, duplicating a copy, a typed barcode and the copy's print marker, emptying the copy
// table, and the copy writes on their own.
#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/values/clock.h"
#include "core/files/textfile.h"
#include "core/db/transaction.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/loginform.h"
#include "inventory/model/copywrites.h"
#include "inventory/libform.h"
#include "tablewindow/recordbuttons.h"
#include "tablewindow/recordtools.h"
#include "items/editnewlibform.h"
#include "items/registerwindows.h"
#include "libcopies_fixture.h"
#include "support/laptop_screen.h"
#include "support/screenshot.h"
#include "support/settle.h"
#include "support/text_fit.h"

namespace {

using testsupport::AnswerConfirm;
using testsupport::LibCopiesTest;

TEST_F(LibCopiesTest, ThePanesShowTheRecordsCopiesAndItsLoansNewestFirst)
{
    TLibForm &w = OpenLib();
    MoveTo("12");
    ClientDataSet &copies = DM->ClientDataSet4;
    EXPECT_EQ(copies.RecordCount(), 2);
    EXPECT_EQ(copies.FieldByName("ID").AsString(), "12") << "at each copy the pane stands on the row's copy";
    EXPECT_EQ(TabText(w.DBGrid2), "Items (2/2)");
    // Marker first, loaned second; the two keys hidden.
    QHeaderView *header = w.DBGrid2->horizontalHeader();
    EXPECT_EQ(header->logicalIndex(0), copies.FieldIndex("PRINT_ITEM"));
    EXPECT_EQ(header->logicalIndex(1), copies.FieldIndex("LOANED"));
    EXPECT_TRUE(w.DBGrid2->isColumnHidden(copies.FieldIndex("ID")));
    EXPECT_TRUE(w.DBGrid2->isColumnHidden(copies.FieldIndex("IDNO")));
    // Paging is on (100 rows a page): the loans wait for their tab.
    EXPECT_EQ(TabText(w.DBGrid3), "Circulation");
    w.CopiesPageControl->setCurrentWidget(w.DBGrid3);
    ClientDataSet &loans = DM->ClientDataSet5;
    ASSERT_EQ(loans.RecordCount(), 2);
    EXPECT_EQ(loans.TextAt(0, 0), "Ben Carter");
    EXPECT_EQ(loans.TextAt(1, 0), "Anna Berg");
    EXPECT_EQ(TabText(w.DBGrid3), "Circulation (2)");
    EXPECT_EQ(w.Module<TRecordTools>()->Edit1->text(), "B012");

    // A click on the other copy moves the grid to it.
    copies.Locate("ID", {"11"});
    w.DBGrid2Click();
    EXPECT_EQ(w.CurrentKey(), "11");
    EXPECT_EQ(TabText(w.DBGrid2), "Items (1/2)");

    // The menu follows the copy: a record without copies leaves it disabled.
    w.ItemsMenuPopup();
    EXPECT_TRUE(w.DuplicateItem1->isEnabled());
    Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (4, 'Anvil')");
    w.ItemsWithCopiesCB->setChecked(false);
    MoveTo("4");
    EXPECT_EQ(TabText(w.DBGrid2), "Items (0/0)");
    w.ItemsMenuPopup();
    EXPECT_FALSE(w.DuplicateItem1->isEnabled());
    EXPECT_FALSE(w.SetPrintMarker1->isEnabled());
    EXPECT_TRUE(w.CopyAddBtn->isEnabled());
    EXPECT_FALSE(w.CopyDeleteBtn->isEnabled());
    EXPECT_FALSE(w.LostBtn->isEnabled());
}

TEST_F(LibCopiesTest, WithoutPagingTheLoansFollowEveryRecord)
{
    DM->PageSize = 0;
    TLibForm &w = OpenLib();
    MoveTo("11");
    EXPECT_EQ(TabText(w.DBGrid3), "Loans (2)");
    MoveTo("31");
    EXPECT_EQ(TabText(w.DBGrid3), "Loans (0)");
    EXPECT_EQ(DM->ClientDataSet5.RecordCount(), 0);
}

TEST_F(LibCopiesTest, DeletingARecordWithLoansIsRefusedWithoutThemItGoesWithoutAReload)
{
    TLibForm &w = OpenLib();
    MoveTo("12");
    AnswerConfirm();
    w.Module<TRecordButtons>()->BitBtn5->click();
    EXPECT_EQ(messages.texts,
              QStringList{"WARNING! This item cannot be deleted because it has Loan History (Circulation)."});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=1"), 2);

    // Level at each copy: copies and record are gone, the row leaves the page alone.
    MoveTo("32");
    const QString query = w.FOldQuery;
    const int rows = DM->ClientDataSet1.RecordCount();
    AnswerConfirm();
    w.Module<TRecordButtons>()->BitBtn5->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=3"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE IDNO=3"), 0);
    EXPECT_EQ(w.StatusText(), "Item deleted.");
    EXPECT_EQ(Log("Delete Record(s)"), QStringList{"All Copies; IDNO :3"});
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), rows - 1);
    EXPECT_EQ(DM->ClientDataSet1.ChangeCount(), 0) << "the dropped row is no write";
    EXPECT_TRUE(GridColumn("ID").contains("31")) << "the other copies stay until the next load";
    EXPECT_FALSE(GridColumn("ID").contains("32"));
    EXPECT_EQ(w.FOldQuery, query);

    // A refused answer changes nothing.
    MoveTo("21");
    AnswerConfirm(false);
    w.Module<TRecordButtons>()->BitBtn5->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE IDNO=2"), 1);
}

TEST_F(LibCopiesTest, DeletingOrLosingTheLastCopyRemovesTheRecordAtBothLevels)
{
    TLibForm &w = OpenLib();
    // A loaned copy cannot be deleted ...
    MoveTo("12");
    AnswerConfirm();
    w.CopyDeleteBtn->click();
    EXPECT_EQ(messages.texts.value(0),
              "WARNING! This item cannot be deleted because it has Loan History (Circulation).");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE ID=12"), 1);
    // ... but it can be lost: the lost row has the record's and the copy's values.
    AnswerConfirm();
    w.LostBtn->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE ID=12"), 0);
    const auto lost = Rows("SELECT IDNO, ITEM_ID, ITEM_NAME, MODEL, CUSTOM1, BARCODE, SERIAL, LOANED, DATE_ADDED, "
                           "ID FROM INVENTORY_LOST");
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost[0].value(0).toInt(), 1);
    EXPECT_EQ(lost[0].value(1).toInt(), 12);
    EXPECT_EQ(lost[0].value(2).toString(), "Drill");
    EXPECT_EQ(lost[0].value(3).toString(), "D1");
    EXPECT_EQ(lost[0].value(4).toString(), "red");
    EXPECT_EQ(lost[0].value(5).toString(), "B012");
    EXPECT_EQ(lost[0].value(6).toString(), "SN12");
    EXPECT_EQ(lost[0].value(7).toString(), "Y");
    EXPECT_EQ(lost[0].value(8).toDate(), QDate(2021, 1, 6));
    EXPECT_GT(lost[0].value(9).toInt(), 0);
    EXPECT_EQ(Log("Move Record(s) to LIBRARY_LOST db"), QStringList{""});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE IDNO=1"), 1) << "copy 11 is left";

    // Saw's only copy deleted at each copy: the record goes, the reloaded grid lacks it.
    MoveTo("21");
    AnswerConfirm();
    w.CopyDeleteBtn->click();
    EXPECT_EQ(w.StatusText(), "Copy deleted.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE IDNO=2"), 0);
    EXPECT_FALSE(GridColumn("IDNO").contains("2"));
    EXPECT_EQ(Log("Delete Record(s)"), QStringList{"1 Copy; IDNO :2"});

    // Drill's last copy lost at the record level: the record goes there too.
    w.ItemsWithCopiesCB->setChecked(false);
    MoveTo("1");
    ASSERT_EQ(w.CurrentCopyId(), "11");
    AnswerConfirm();
    w.LostBtn->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE IDNO=1"), 0);
    EXPECT_EQ(GridColumn("IDNO"), QStringList{"3"});
}

// Saw's only copy is out with Ben, ten days overdue: Lost asks first; No keeps everything, a fine
// the database refuses keeps everything, and Yes closes the loan with its fine and moves the copy
// (and the record it leaves) in one go, so no open loan is left on a copy that is gone.
TEST_F(LibCopiesTest, ALoanedOnlyCopyGoesToLostOnlyWithItsLoanClosedAndFined)
{
    DM->UseFines = true;
    DM->FineAmount = 0.5;
    DM->FineType = 1; // by the day
    Sql("UPDATE ITEMS SET LOANED='Y' WHERE ID=21");
    Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE, LOANDATE, DUEDATE) "
        "VALUES (3, 2, 21, 2, 'B021', '2024-04-10', '2024-04-26')");
    const QString question = "The item is on loan to Ben Carter. Close the loan and move it to Lost?";
    const auto unchanged = [this] {
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE ID=21"), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE IDNO=2"), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_LOST"), 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN WHERE ID=3 AND RETURNDATE IS NULL"), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM FINES"), 0);
    };
    TLibForm &w = OpenLib();
    MoveTo("21");

    AnswerConfirm();
    messages.QueueAnswer(MbNo);
    w.LostBtn->click();
    EXPECT_EQ(messages.texts, QStringList{question});
    unchanged();

    Sql("CREATE EXCEPTION NO_FINE 'no fine'");
    Sql("CREATE TRIGGER NO_FINE FOR FINES BEFORE INSERT AS BEGIN EXCEPTION NO_FINE; END");
    messages.texts.clear();
    AnswerConfirm();
    w.LostBtn->click();
    EXPECT_EQ(messages.texts, (QStringList{question, "ERROR! Could not move selected item to LIBRARY_LOST table."}));
    unchanged();
    Sql("DROP TRIGGER NO_FINE");

    AnswerConfirm();
    messages.QueueAnswer(MbYes);
    w.LostBtn->click();
    EXPECT_EQ(Rows("SELECT RETURNDATE, RETURNTIME FROM LOAN WHERE ID=3"),
              (QList<QVariantList>{{QDate(2024, 5, 6), "10:00"}}));
    EXPECT_EQ(Rows("SELECT BOR_IDNO, FINEDATE, AMOUNT, WHAT, NOTE FROM FINES"),
              (QList<QVariantList>{{2, QDate(2024, 5, 6), -5.0, "fine", "overdue item: B021"}}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE ID=21"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE IDNO=2"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_LOST WHERE ITEM_ID=21"), 1);
    EXPECT_EQ(w.StatusText(), "Copy deleted.");

    // A copy lent after the question is not moved without its loan closed.
    Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE) VALUES (4, 1, 31, 3, '2024-05-06')");
    EXPECT_EQ(MoveCopyToLost("3", "31"), TLostMove::OnLoan);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE ID=31"), 1);
}

TEST_F(LibCopiesTest, ARefusedDeletionLeavesNoLostRowAndTheRecordWhole)
{
    RefuseDeleting(21);
    TLibForm &w = OpenLib();
    MoveTo("21");
    AnswerConfirm();
    w.LostBtn->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_LOST"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE ID=21"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE IDNO=2"), 1);
    EXPECT_EQ(messages.texts, QStringList{"ERROR! Could not move selected item to LIBRARY_LOST table."});
    EXPECT_EQ(Log("Move Record(s) to LIBRARY_LOST db"), QStringList{"errors"});

    EXPECT_FALSE(DeleteItemAndCopies("2"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=2"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE IDNO=2"), 1);
    EXPECT_EQ(DeleteCopy("21", "2"), TCopyDeleted::Failed);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE IDNO=2"), 1);
}

TEST_F(LibCopiesTest, ALostCopyOfARecordGoneMeanwhileIsNotFound)
{
    TLibForm &w = OpenLib();
    MoveTo("31");
    Sql("DELETE FROM ITEMS WHERE ID=31");
    AnswerConfirm();
    w.LostBtn->click();
    EXPECT_EQ(w.StatusText(), "ERROR! Item not found.");
    EXPECT_EQ(Log("Move Record (s) to LIBRARY_LOST db"), QStringList{"errors - item not found"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_LOST"), 0);
}

TEST_F(LibCopiesTest, ADuplicateGetsItsOwnBarcodeTodayAndTheMarkerAndIsNotLoaned)
{
    // A marker row of an older run must stay as it is.
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (50, 2, '!!new barcode!!')");
    DM->ItemBarcodePrefix = "T";
    DM->ItemBarcodeLength = 6;
    TLibForm &w = OpenLib();
    MoveTo("12");
    const QString expected = DM->CreateItemBarcode(101); // the generator's next key
    w.DuplicateItem1->trigger();
    const auto rows = Rows("SELECT ID, BARCODE, DATE_ADDED, PRINT_ITEM, COALESCE(LOANED, ''), SERIAL, CALL "
                           "FROM ITEMS WHERE IDNO=1 AND ID>100");
    ASSERT_EQ(rows.size(), 1);
    const int id = rows[0].value(0).toInt();
    EXPECT_EQ(id, 101);
    EXPECT_EQ(rows[0].value(1).toString(), expected);
    EXPECT_TRUE(expected.startsWith("T"));
    EXPECT_EQ(rows[0].value(2).toDate(), QDate(2024, 5, 6));
    EXPECT_EQ(rows[0].value(3).toString(), "Y");
    EXPECT_EQ(rows[0].value(4).toString(), "");
    EXPECT_EQ(rows[0].value(5).toString(), "SN12");
    EXPECT_EQ(rows[0].value(6).toString(), "C12");
    EXPECT_EQ(Value("SELECT BARCODE FROM ITEMS WHERE ID=50"), "!!new barcode!!");
    EXPECT_EQ(Value("SELECT IDNO FROM ITEMS WHERE ID=50"), "2");
    EXPECT_EQ(DM->ClientDataSet4.RecordCount(), 3);
}

// A refused duplicate keeps nothing and says why in the status bar: the barcode's own message
// where the barcode was refused, the database's reason where the copy was.
TEST_F(LibCopiesTest, ARefusedDuplicateKeepsNothingAndSaysWhy)
{
    Sql("CREATE EXCEPTION NO_DUPLICATE 'No more copies of this item'");
    const struct {
        const char *trigger, *status;
    } cases[] = {
        {"CREATE TRIGGER NO_DUPLICATE FOR ITEMS BEFORE UPDATE AS BEGIN "
         "IF (NEW.BARCODE IS DISTINCT FROM OLD.BARCODE) THEN EXCEPTION NO_DUPLICATE; END",
         "ERROR! Barcode could not be created."},
        {"CREATE TRIGGER NO_DUPLICATE FOR ITEMS BEFORE INSERT AS BEGIN EXCEPTION NO_DUPLICATE; END",
         "No more copies of this item"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        Sql(c.trigger);
        TLibForm &w = OpenLib();
        MoveTo("12");
        w.DuplicateItem1->trigger();
        EXPECT_TRUE(w.StatusText().contains(c.status)) << w.StatusText().toStdString();
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=1"), 2);
        EXPECT_EQ(DM->ClientDataSet4.RecordCount(), 2);
        lib.reset();
        Sql("DROP TRIGGER NO_DUPLICATE");
    }
}

TEST_F(LibCopiesTest, ATypedBarcodeIsSavedOnTheCopy)
{
    TLibForm &w = OpenLib();
    MoveTo("31");
    TRecordTools &tools = *w.Module<TRecordTools>();
    // Another copy's barcode: refused before any question.
    tools.Edit1->setText("B032");
    tools.BitBtn7->click();
    EXPECT_EQ(messages.texts, QStringList{"WARNING! This Barcode cannot be used. It already exists."});
    // Its own: nothing.
    messages.texts.clear();
    tools.Edit1->setText("B031");
    tools.BitBtn7->click();
    EXPECT_TRUE(messages.texts.isEmpty());
    // One with a quote is stored as typed.
    tools.Edit1->setText("O'Hara-1");
    tools.BitBtn7->click();
    EXPECT_EQ(messages.texts, (QStringList{"Are you sure you want to Save a new barcode?", "Barcode O'Hara-1 Saved."}));
    EXPECT_EQ(Value("SELECT BARCODE FROM ITEMS WHERE ID=31"), "O'Hara-1");
    EXPECT_EQ(Log("Change Barcode"), QStringList{"ID :31"});
    EXPECT_EQ(GridColumn("BARCODE").at(GridColumn("ID").indexOf("31")), "O'Hara-1");
    EXPECT_EQ(DM->ClientDataSet1.ChangeCount(), 0);
}

TEST_F(LibCopiesTest, TheCopysPrintMarkerIsWrittenAndShownWithoutAWriteOfTheGrid)
{
    TLibForm &w = OpenLib();
    MoveTo("31");
    w.SetPrintMarker1->trigger();
    EXPECT_EQ(Value("SELECT PRINT_ITEM FROM ITEMS WHERE ID=31"), "Y");
    EXPECT_TRUE(w.PrintItemCB->isChecked());
    EXPECT_EQ(DM->ClientDataSet4.ChangeCount(), 0);
    w.PrintItemCB->setChecked(false);
    EXPECT_EQ(Value("SELECT PRINT_ITEM FROM ITEMS WHERE ID=31"), "");
    EXPECT_EQ(DM->ClientDataSet4.FieldByName("PRINT_ITEM").AsString(), "");
}

TEST_F(LibCopiesTest, EmptyingTheCopyTableAsksTheLoginAndTheQuestion)
{
    DM->Adminid = "admin";
    DM->AdminPass = "secret";
    TLibForm &w = OpenLib();
    // Refused at the login.
    QTimer::singleShot(0, [] {
        if (LoginForm)
            LoginForm->CancelBtn->click();
    });
    w.BitBtn9->click();
    EXPECT_TRUE(messages.texts.isEmpty());
    DM->Adminid.clear();
    // Refused at the question.
    messages.QueueAnswer(MbNo);
    w.BitBtn9->click();
    EXPECT_EQ(messages.texts, QStringList{"Are you sure you want to Empty LIB_COPIES table?"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), 6);
    // Accepted: no copy left, every record stays.
    w.BitBtn9->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY"), 3);
    EXPECT_EQ(w.StatusText(), "All Copies deleted.");
    EXPECT_EQ(messages.texts.last(), "All copies deleted.");
    EXPECT_EQ(Log("Delete ALL COPIES"), QStringList{"database is emptied"});
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 0);
}

TEST_F(LibCopiesTest, ARefusedEmptyingKeepsEveryCopyAndGivesTheWindowBack)
{
    RefuseDeleting(21);
    TLibForm &w = OpenLib();
    EXPECT_THROW(w.BitBtn9Click(), DbError);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), 6);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 6);
    EXPECT_TRUE(Log("Delete ALL COPIES").isEmpty());
}

TEST_F(LibCopiesTest, TheNewCopyWriterJoinsItsCallersTransaction)
{
    OpenLib();
    {
        TransactionScope scope(DM->SQLQueryConnection1);
        DM->ExecQueryTmp("SELECT * FROM ITEMS ROWS 0");
        DM->TmpClientDataSet.Append();
        DM->TmpClientDataSet.FieldByName("ID").SetAsInteger(-1);
        ASSERT_TRUE(WriteNewCopy(DM->TmpClientDataSet, "2"));
        EXPECT_EQ(DM->SQLQueryConnection1.QueryValue("SELECT COUNT(*) FROM ITEMS WHERE IDNO=2").toInt(), 2);
        // The caller gives up: the copy and its barcode go with its other writes.
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=2"), 1);
}

TEST_F(LibCopiesTest, TheNewCopyWriterDropsATakenBarcodeAndGeneratesOne)
{
    OpenLib();
    for (const QString &typed : {QString("B031"), QString("FRESH-1")}) {
        DM->ExecQueryTmp("SELECT * FROM ITEMS ROWS 0");
        DM->TmpClientDataSet.Append();
        DM->TmpClientDataSet.FieldByName("ID").SetAsInteger(-1);
        DM->TmpClientDataSet.FieldByName("BARCODE").SetAsString(typed);
        DM->TmpClientDataSet.FieldByName("LOANED").SetAsString("Y");
        ASSERT_TRUE(WriteNewCopy(DM->TmpClientDataSet, "2"));
    }
    const auto rows = Rows("SELECT ID, BARCODE, DATE_ADDED, PRINT_ITEM, LOANED FROM ITEMS WHERE IDNO=2 ORDER BY ID");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].value(1).toString(), DM->CreateItemBarcode(rows[1].value(0).toInt()));
    EXPECT_NE(rows[1].value(1).toString(), "B031");
    EXPECT_EQ(rows[2].value(1).toString(), "FRESH-1");
    EXPECT_EQ(rows[1].value(2).toDate(), QDate(2024, 5, 6));
    EXPECT_EQ(rows[1].value(3).toString(), "Y");
    EXPECT_EQ(rows[1].value(4).toString(), "");
}

} // namespace

namespace {

using testsupport::LibEditorTest;

TEST_F(LibEditorTest, EditComesBackToTheCopyAtEachCopyAndToTheRecordAtTheRecords)
{
    TLibForm &w = OpenLib();
    MoveTo("32");
    AnswerEditor({{"Ed_MODEL", "L3-b"}, {"CopyEd_SERIAL", "SN32"}}, true);
    Buttons().BitBtn4->click();
    EXPECT_EQ(Value("SELECT MODEL FROM INVENTORY WHERE IDNO=3"), "L3-b");
    EXPECT_EQ(Value("SELECT SERIAL FROM ITEMS WHERE ID=32"), "SN32");
    EXPECT_EQ(w.CurrentKey(), "32");
    EXPECT_EQ(w.CurrentCopyId(), "32");

    w.ItemsWithCopiesCB->setChecked(false);
    MoveTo("3");
    DM->ClientDataSet4.Locate("ID", {"33"});
    AnswerEditor({{"CopyEd_SERIAL", "SN33"}}, true);
    Buttons().BitBtn4->click();
    EXPECT_EQ(Value("SELECT SERIAL FROM ITEMS WHERE ID=33"), "SN33");
    EXPECT_EQ(w.CurrentKey(), "3");
    EXPECT_EQ(w.CurrentCopyId(), "33") << "the copies grid returns to the edited copy";

    // A record gone meanwhile: no editor, the status and the log say so.
    MoveTo("2");
    Sql("DELETE FROM ITEMS WHERE IDNO=2");
    Sql("DELETE FROM INVENTORY WHERE IDNO=2");
    Buttons().BitBtn4->click();
    EXPECT_EQ(w.StatusText(), "ERROR! Changes could not be saved.");
    EXPECT_EQ(Log("Edit Record").last(), "errors");
    EXPECT_FALSE(GridColumn("IDNO").contains("2"));
}

TEST_F(LibEditorTest, AddCancelledKeepsTheRowAndSavedGoesToTheNewRecord)
{
    TLibForm &w = OpenLib();
    MoveTo("32");
    AnswerEditor({{"Ed_ITEM_NAME", "Chisel"}}, false);
    Buttons().BitBtn21->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY"), 3);
    EXPECT_EQ(w.CurrentKey(), "32");

    AnswerEditor({{"Ed_ITEM_NAME", "Chisel"}, {"CopyEd_SERIAL", "SN-CH"}}, true);
    Buttons().BitBtn21->click();
    const QString idno = Value("SELECT IDNO FROM INVENTORY WHERE ITEM_NAME='Chisel'");
    EXPECT_EQ(Value("SELECT SERIAL FROM ITEMS WHERE IDNO=?", {idno}), "SN-CH");
    EXPECT_EQ(w.CurrentIdno(), idno);
    EXPECT_EQ(w.CurrentValue("ITEM_NAME"), "Chisel");
}

// A new record that sorts far below the first screen, with paging off (the rows read on a worker,
// the new one in a batch after the first screen's), on a page holding every row, and with pages of
// 50 rows, where its page is shown ("Display Page Size" 50).
TEST_F(LibEditorTest, ANewRecordFarDownTheGridIsTheCurrentRowAfterSaving)
{
    AddHammers();
    struct Case {
        int pageSize;
        const char *name;
    };
    for (const Case c : {Case{0, "Hammer 140a"}, Case{200, "Hammer 141a"}, Case{50, "Hammer 142a"}}) {
        SCOPED_TRACE(c.name);
        DM->PageSize = c.pageSize;
        TLibForm &w = OpenLib();
        w.resize(1280, 760);
        MoveTo("12");
        AnswerEditor({{"Ed_ITEM_NAME", c.name}, {"CopyEd_SERIAL", "SN-H"}}, true);
        Buttons().BitBtn21->click();
        WaitForRows(w);
        ExpectShownOnItsPage(w, c.name, "FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO", c.pageSize);
        if (c.pageSize == 0) {
            EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "inventory-new-record-saved.png"));
        }
        lib.reset();
    }
}

// On a laptop (1366 x 768), the inventory as it opens (maximized) with pages of 50 rows ("Display
// Page Size" 50), at the record level and at each copy: a new item saved in the editor is shown on
// its page as the current row, the counter telling its place in the whole result.
TEST_F(LibEditorTest, DISABLED_OnALaptopANewItemIsShownOnItsPageAtBothLevels)
{
    ASSERT_TRUE(testsupport::OnTheLaptopScreen());
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    AddHammers();
    DM->PageSize = 50;
    struct Case {
        bool eachCopy;
        const char *from, *name;
    };
    for (const Case c : {Case{false, "1", "Hammer 120a"}, Case{true, "12", "Hammer 141a"}}) {
        SCOPED_TRACE(c.name);
        TLibForm &w = OpenLib();
        if (w.ItemsWithCopiesCB->isChecked() != c.eachCopy) {
            w.ItemsWithCopiesCB->setChecked(c.eachCopy);
            WaitForRows(w);
        }
        testsupport::SettleLayouts(w);
        EXPECT_TRUE(w.isMaximized());
        EXPECT_TRUE(room.contains(w.frameGeometry()));
        MoveTo(c.from);
        AnswerEditor({{"Ed_ITEM_NAME", c.name}, {"CopyEd_SERIAL", "SN-H"}}, true);
        Buttons().BitBtn21->click();
        WaitForRows(w);
        ExpectShownOnItsPage(w, c.name, c.eachCopy ? "FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO" : "FROM INVENTORY B",
                             50);
        testsupport::SettleLayouts(w);
        // The strips under the tool tabs below them, not over them.
        EXPECT_GE(w.ReportStrip->y(), w.PageControl1->geometry().bottom());
        EXPECT_EQ(testsupport::CutTextReport(&w), "");
        if (c.eachCopy) {
            EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "inventory-laptop-new-item.png"));
        }
        lib.reset();
    }
}

TEST(InventoryOnALaptop, ANewItemIsShownOnItsPageAtBothLevels)
{
    EXPECT_TRUE(testsupport::PassesOnALaptopScreen("LibEditorTest.DISABLED_OnALaptopANewItemIsShownOnItsPageAtBothLevels"));
}

TEST_F(LibEditorTest, ACopyAddedToTheRecordShowsInTheReloadedPage)
{
    TLibForm &w = OpenLib();
    MoveTo("21");
    AnswerEditor({{"Ed_SERIAL", "SN-22"}}, true);
    w.CopyAddBtn->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=2"), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ITEMS WHERE IDNO=2 AND SERIAL='SN-22'"), "1");
    EXPECT_EQ(w.CurrentKey(), "21");
    EXPECT_EQ(DM->ClientDataSet4.RecordCount(), 2);
    EXPECT_EQ(GridColumn("IDNO").count("2"), 2);
}

TEST_F(LibEditorTest, Screenshot)
{
    TLibForm &w = OpenLib();
    w.resize(1280, 760);
    MoveTo("12");
    w.CopiesPageControl->setCurrentWidget(w.DBGrid3);
    w.CopiesPageControl->setCurrentWidget(w.DBGrid2);
    EXPECT_EQ(TabText(w.DBGrid3), "Circulation (2)");
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "inventory-copies.png"));
}

} // namespace

namespace {

TEST_F(LibCopiesTest, SetDefaultBarcodeGivesTheCopyItsAutomaticBarcodeOnce)
{
    TLibForm &w = OpenLib();
    MoveTo("31");
    const QString expected = DM->CreateItemBarcode(31);
    ASSERT_FALSE(expected.isEmpty());
    w.SetDefaultBarcode1->trigger();
    EXPECT_EQ(messages.texts, QStringList{"Default Barcode Created and Saved : " + expected + "."});
    EXPECT_EQ(Value("SELECT BARCODE FROM ITEMS WHERE ID=31"), expected);
    EXPECT_EQ(w.Module<TRecordTools>()->Edit1->text(), expected);
    EXPECT_EQ(GridColumn("BARCODE").at(GridColumn("ID").indexOf("31")), expected);
    EXPECT_EQ(Log("Create Default Barcode"), QStringList{"ID :31"});
    // A copy that has it already is only told so.
    messages.texts.clear();
    w.SetDefaultBarcode1Click();
    EXPECT_EQ(messages.texts, QStringList{"This item already uses the Default Barcode."});
    EXPECT_EQ(Log("Create Default Barcode"), QStringList{"ID :31"});
}

TEST_F(LibCopiesTest, KitsButtonFollowsTheKitsWindow)
{
    RegisterItemsWindows();
    TLibForm &w = OpenLib();
    EXPECT_EQ(w.KitsBtn->isVisible(), DM->UseBaskets);
    EXPECT_TRUE(w.KitsBtn->isEnabled());
}

} // namespace

namespace {

TEST_F(LibCopiesTest, PrintMarkersForAllCopiesOfTheRecord)
{
    // The marker is a grid column too: the grid's rows of the record's copies show it.
    ASSERT_TRUE(WriteTextLines(DbDir + "LIB_GRIDFIELDS2.txt", {"BARCODE", "PRINT_ITEM"}));
    TLibForm &w = OpenLib();
    MoveTo("32");
    messages.QueueAnswer(MbNo);
    w.SetPrintMarkerforAllCopies1->trigger();
    EXPECT_EQ(messages.texts, QStringList{"Are you sure you want to Set PRINT COPY marker for all copies of the selected item?"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE PRINT_ITEM='Y'"), 0);
    messages.QueueAnswer(MbYes);
    w.SetPrintMarkerforAllCopies1->trigger();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE PRINT_ITEM='Y' AND IDNO=3"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE PRINT_ITEM='Y'"), 3);
    ClientDataSet &copies = DM->ClientDataSet4;
    const int column = copies.FieldIndex("PRINT_ITEM");
    ASSERT_EQ(copies.RecordCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(copies.TextAt(row, column), "Y") << row;
    const QStringList idnos = GridColumn("IDNO"), markers = GridColumn("PRINT_ITEM");
    ASSERT_EQ(markers.size(), 6);
    for (int row = 0; row < idnos.size(); ++row)
        EXPECT_EQ(markers.at(row), idnos.at(row) == "3" ? "Y" : "") << row;
    EXPECT_EQ(DM->ClientDataSet1.ChangeCount(), 0) << "the grid's rows show it without a write of their own";
    messages.QueueAnswer(MbYes);
    w.ClearPrintMarkerforAllCopies1->trigger();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE PRINT_ITEM='Y'"), 0);
    EXPECT_EQ(copies.TextAt(2, column), "");
}

} // namespace
