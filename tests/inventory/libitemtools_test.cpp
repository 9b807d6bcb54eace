// The inventory window's copy and item tools: a copy in the item editor, the print markers of the
// shown records' copies, the action list (the barcode check that passes the copy's own barcode,
// the default barcode, copying a record with a new copy, the item information page) and deleting
// the shown records with their copies.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/values/dates.h"
#include "core/widgets/loginform.h"
#include "inventory/libform.h"
#include "tablewindow/deleteall.h"
#include "tablewindow/recordtools.h"
#include "libcopies_fixture.h"
#include "print/reportpainter.h"
#include "support/pdf_text.h"
#include "support/report_recorder.h"

namespace {

using testsupport::LibCopiesTest;
using testsupport::LibEditorTest;

// These tests open the inventory window on the base fixture's rows: record 1 with copies 11 and
// 12, record 2 with copy 21, record 3 with copies 31 to 33. MoveTo picks a copy by its ID while
// the window lists copies, a tool is run, and the result is read from three places: the captured
// message boxes, the tables and the log. The window's tools are looked up as modules of lib, so
// OpenLib has to run before they are used.
class LibItemToolsTest : public LibCopiesTest {
protected:
    TRecordTools &Tools() { return *lib->Module<TRecordTools>(); }
    // The action of that caption chosen in the list and executed.
    void RunAction(const QString &caption)
    {
        // A failed ASSERT returns from this helper only, so the calling test runs on without the
        // action having been executed.
        const QList<QListWidgetItem *> found = Tools().ActionLB->findItems(caption, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << caption.toStdString();
        Tools().ActionLB->setCurrentItem(found.first());
        Tools().BitBtn29->click();
    }
    TDeleteAll &DeleteAll() { return *lib->Module<TDeleteAll>(); }
};

TEST_F(LibItemToolsTest, TheActionListIsTheInventoryWindowsOwn)
{
    OpenLib();
    QStringList captions;
    for (int i = 0; i < Tools().ActionLB->count(); ++i)
        captions << Tools().ActionLB->item(i)->text();
    // The list comparison covers the order too, so a moved, added or renamed action fails here.
    // RunAction finds actions by these exact captions.
    EXPECT_EQ(captions, (QStringList{"Number of Items by Item Name", "Copy Selected Item", "Print Item Info",
                                     "Barcode Verify", "Barcode Set Default"}));
    MoveTo("32");
    RunAction("Number of Items by Item Name");
    EXPECT_EQ(messages.texts, QStringList{"There are 3 instances of this Item in INVENTORY table."});
}

TEST_F(LibItemToolsTest, BarcodeVerifyPassesTheCopysOwnBarcodeOnly)
{
    OpenLib();
    // The current copy decides which barcode counts as its own: at copy 31 that is B031, while
    // B032 belongs to copy 32 of the same record and is therefore taken.
    MoveTo("31");
    struct Case {
        QString typed;
        QString message;
    };
    // An empty message stands for no message box at all, as with the empty barcode in the last
    // row.
    const std::vector<Case> cases = {
        {"B031", "Barcode B031 can be used."},
        {"B032", "WARNING! Barcode B032 cannot be used. It already exists."},
        {"FREE-1", "Barcode FREE-1 can be used."},
        {"!!B031", "Barcode !!B031 is marked with !! characters as a duplicate barcode. Try to use a different one."},
        {"", ""},
    };
    for (const Case &c : cases) {
        // The captured texts pile up from one action to the next, so each case starts with an
        // empty list.
        messages.texts.clear();
        Tools().Edit1->setText(c.typed);
        RunAction("Barcode Verify");
        EXPECT_EQ(messages.texts, c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.typed.toStdString();
    }
    // Another copy carrying the same barcode makes it taken for the own copy too.
    Sql("UPDATE ITEMS SET BARCODE='B031' WHERE ID=33");
    messages.texts.clear();
    Tools().Edit1->setText("B031");
    // The window is not reloaded by the test after the UPDATE, so the check has to find copy 33's
    // new barcode in the table. Being the current copy's own barcode no longer helps once a second
    // copy carries it.
    RunAction("Barcode Verify");
    EXPECT_EQ(messages.texts, QStringList{"WARNING! Barcode B031 cannot be used. It already exists."});
}

TEST_F(LibItemToolsTest, BarcodeSetDefaultOnACopyThatHasItOnlySaysSo)
{
    // The barcode is written before the window opens, so the window loads it with the row. Taking
    // it from CreateItemBarcode keeps the test independent of the barcode's format.
    Sql("UPDATE ITEMS SET BARCODE=? WHERE ID=31", {DM->CreateItemBarcode(31)});
    OpenLib();
    MoveTo("31");
    RunAction("Barcode Set Default");
    EXPECT_EQ(messages.texts, QStringList{"This item already uses the Default Barcode."});
    EXPECT_TRUE(Log("Create Default Barcode").isEmpty());
}

TEST_F(LibItemToolsTest, CopySelectedItemGivesANewRecordWithEveryColumnAndOneNewCopy)
{
    // The notes hold a line feed, a backslash and braces, characters that any escaping or
    // conversion on the way would change. The column comparison below shows that they arrive
    // unaltered.
    Sql("UPDATE INVENTORY SET MODELNR='D-100', NOTES='first line' || ASCII_CHAR(10) || 'second {\\b x}' WHERE IDNO=1");
    TLibForm &w = OpenLib();
    // Copy 12 is the one that is out on loan, which matters for the LOANED check on the new copy
    // below.
    MoveTo("12");
    RunAction("Copy Selected Item");
    EXPECT_EQ(messages.texts, QStringList{"Item copied successfully."});
    ASSERT_EQ(Count("SELECT COUNT(*) FROM INVENTORY"), 4);
    const QString idno = Value("SELECT MAX(IDNO) FROM INVENTORY");
    // The queries below name record 101 directly, so the number the new record gets is pinned
    // first.
    EXPECT_EQ(idno, "101");
    // Selecting every column brings a column added to the table later into the comparison without
    // a change here.
    const QVariantList source = Rows("SELECT * FROM INVENTORY WHERE IDNO=1").first();
    const QVariantList copied = Rows("SELECT * FROM INVENTORY WHERE IDNO=101").first();
    // The loop reads both rows by the same index, so unequal lengths must stop the test before it.
    ASSERT_EQ(source.size(), copied.size());
    EXPECT_EQ(copied.at(0).toInt(), 101);
    // Counting starts at 1 because column 0 is IDNO, the one value that has to differ.
    for (int c = 1; c < source.size(); ++c)
        EXPECT_EQ(copied.at(c), source.at(c)) << "column " << c;
    // One new copy with its generated barcode; the source keeps its two.
    const auto copies = Rows("SELECT ID, BARCODE, PRINT_ITEM, LOANED FROM ITEMS WHERE IDNO=101");
    ASSERT_EQ(copies.size(), 1);
    // The expected barcode is built from the new copy's own ID, so a barcode taken over from copy
    // 12 would fail.
    EXPECT_EQ(copies[0].value(1).toString(), DM->CreateItemBarcode(copies[0].value(0).toInt()));
    EXPECT_EQ(copies[0].value(2).toString(), "Y");
    // The loan flag is not carried over from copy 12: the new copy starts as not loaned.
    EXPECT_EQ(copies[0].value(3).toString(), "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=1"), 2);
    EXPECT_EQ(w.CurrentIdno(), "101") << "the window goes to the new record";
}

TEST_F(LibItemToolsTest, ACopyRefusedLeavesNoNewRecordAndARecordGoneIsReported)
{
    Sql("CREATE EXCEPTION NO_COPY 'no copy'");
    // The trigger refuses copies only for records above 100. The three existing records stay below
    // that and the new one gets a number above it, so just the insert of the new record's copy
    // fails.
    Sql("CREATE TRIGGER NO_NEW_COPY FOR ITEMS BEFORE INSERT AS BEGIN IF (NEW.IDNO > 100) THEN EXCEPTION NO_COPY; END");
    TLibForm &w = OpenLib();
    MoveTo("21");
    RunAction("Copy Selected Item");
    EXPECT_EQ(messages.texts, QStringList{"ERROR! Item could not be copied."});
    // Still three records: a record whose copy is refused must not stay behind without one.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), 6);

    // The record deleted meanwhile: the status bar and the log say so, no box.
    MoveTo("21");
    // The rows are deleted by SQL behind the window's back, so the action starts from a row that
    // is still shown but no longer in the tables.
    Sql("DELETE FROM ITEMS WHERE IDNO=2");
    Sql("DELETE FROM INVENTORY WHERE IDNO=2");
    messages.texts.clear();
    RunAction("Copy Selected Item");
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(w.StatusText(), "ERROR! Item could not be copied.");
    EXPECT_EQ(Log("Copy Item"), QStringList{"errors"});
}

TEST_F(LibItemToolsTest, ItemInfoListsTheCopiesAndOpenLoansAndPrintsNotesAsTyped)
{
    Sql("UPDATE INVENTORY SET MODELNR='D-100' WHERE IDNO=1");
    Sql("UPDATE ITEMS SET ITEM_NOTES='{\\b x}' WHERE ID=11");
    // Overdue depends on the current date. Loan 2 is due on 3 May and loan 3 on 20 May, and only
    // the first is expected as overdue, so the page below holds while the program's date lies
    // between those two days of 2024.
    Sql("UPDATE LOAN SET DUEDATE='2024-05-03' WHERE ID=2");
    // Only LOAN gets a row here; the LOANED column of copy 11 is not set. The page therefore
    // prints copy 11 with an empty LOANED although its loan is listed under LOANED OUT.
    Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE, LOANTIME, DUEDATE) VALUES "
        "(3, 1, 11, 1, '2024-05-04', '08:00', '2024-05-20')");
    // The recorder must exist before the action runs, since it catches the preview the action
    // opens.
    testsupport::ReportRecorder reports;
    OpenLib();
    MoveTo("11");
    RunAction("Print Item Info");
    ASSERT_EQ(reports.previews.size(), 1u);
    const ReportDocument &doc = reports.previews[0];
    ASSERT_EQ(doc.PageCount(), 1);
    // Dates go through the program's own formatting, so the expected lines follow its short date
    // format.
    const auto day = [](int d) { return DateToShortStr(QDate(2024, 5, d)); };
    const QStringList expected = {
        "Item Information",
        "ITEM_NAME : Drill",
        "TYPE : Power",
        "MODEL : D1",
        "MODELNR : D-100",
        "Total Number of Loans : 3",
        "   ITEMS :",
        "     1) BARCODE : B011   SERIAL : SN11   ITEM_NOTES : {\\b x}   LOANED :",
        "     2) BARCODE : B012   SERIAL : SN12   ITEM_NOTES :    LOANED : Y",
        "   LOANED OUT :",
        "     1) LOANDATE : " + day(4) + "   DUEDATE : " + day(20),
        "     2) LOANDATE : " + day(1) + "   DUEDATE : " + day(3) + "   (overdue)",
    };
    // The whole page is compared line by line. The total of 3 loans exceeds the two lines under
    // LOANED OUT because that list holds open loans only, and the later loan date comes first.
    EXPECT_EQ(doc.PageText(0), expected);
    EXPECT_DOUBLE_EQ(doc.setup.margins.left(), 0.5);
    EXPECT_DOUBLE_EQ(doc.setup.margins.top(), 1);
    EXPECT_DOUBLE_EQ(doc.setup.margins.bottom(), 0.8);

    // The PDF beside the screenshots, read back.
    const QString pdf = ScreenshotDir() + "inventory-iteminfo.pdf";
    ASSERT_TRUE(SaveReportPdf(doc, pdf));
    const QString text = testsupport::PdfText(pdf);
    EXPECT_TRUE(text.contains("ITEM_NOTES : {\\b x}"));
    // Text read back from a PDF may have different spacing, so runs of blanks are collapsed before
    // the search; that is why one blank is expected before "(overdue)" here and three on the page.
    EXPECT_TRUE(text.simplified().contains("DUEDATE : " + day(3) + " (overdue)")) << text.toStdString();
    EXPECT_TRUE(RenderReportPage(doc, 0, 60).save(ScreenshotDir() + "inventory-iteminfo.png"));
}

TEST_F(LibItemToolsTest, DeleteAllItemsDeletesEachShownRecordOnceWithItsCopies)
{
    Sql("CREATE TABLE GONE (IDNO INTEGER)");
    // The trigger notes each INVENTORY row really deleted, which gives a count apart from what the
    // window reports.
    Sql("CREATE TRIGGER NOTE_GONE FOR INVENTORY AFTER DELETE AS BEGIN INSERT INTO GONE (IDNO) VALUES (OLD.IDNO); END");
    DM->Adminid = "admin";
    DM->AdminPass = "secret";
    TLibForm &w = OpenLib();
    // Refused at the login, then at the question.
    QTimer::singleShot(0, [] {
        if (LoginForm)
            LoginForm->CancelBtn->click();
    });
    DeleteAll().BitBtn26->click();
    // A cancelled login ends the deletion before the question is asked.
    EXPECT_TRUE(messages.texts.isEmpty());
    // With no administrator set the login is skipped, and the next click goes straight to the
    // question.
    DM->Adminid.clear();
    messages.QueueAnswer(MbNo);
    DeleteAll().BitBtn26->click();
    const QString question = "Are you sure you want to DELETE ALL displayed/selected Items?";
    EXPECT_EQ(messages.texts, QStringList{question});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), 6);

    // At each copy the six rows are three records: each deleted once, with all its copies.
    messages.texts.clear();
    // No answer is queued this time. The queued No served one question only, and an unqueued
    // question is answered so that the deletion goes ahead.
    DeleteAll().BitBtn26->click();
    EXPECT_EQ(messages.texts, (QStringList{question, "Selected items deleted."}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GONE"), 3);
    // The log counts the shown rows, one per copy, so it says 6 where three records were deleted.
    EXPECT_EQ(Log("Delete Selected Items"), QStringList{"6 records deleted"});
    EXPECT_EQ(w.StatusText(), "Selected items deleted.");
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 0);
    // The window must accept input again once the run is over.
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(LibItemToolsTest, ARecordRefusedStaysWholeTheOthersGo)
{
    // Copy 32 is one of the three copies of record 3. Refusing it must also keep copies 31 and 33,
    // so a record and its copies are deleted together or not at all.
    RefuseDeleting(32);
    TLibForm &w = OpenLib();
    DeleteAll().BitBtn26Click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=3"), 3) << "the refused record keeps every copy";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), 3);
    // The error count goes by records: record 3 fills three rows but counts as one.
    EXPECT_EQ(w.StatusText(), "ERROR!1 records could not be deleted.");
    EXPECT_EQ(Log("Delete ALL Records"), QStringList{"1 errors"});
    EXPECT_TRUE(Log("Delete Selected Items").isEmpty());
    // The rows left are the three copies of the refused record.
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 3);
}

TEST_F(LibItemToolsTest, ClearingTheMarkersOfAllShownRecordsLeavesTheOthers)
{
    Sql("UPDATE ITEMS SET PRINT_ITEM='Y'");
    // Two records to a page leave one of the three off the page, the one whose markers must
    // survive.
    DM->PageSize = 2;
    TLibForm &w = OpenLib();
    // Without copies in the list each row is a record, so the page holds two records rather than
    // two copies.
    w.ItemsWithCopiesCB->setChecked(false);
    // The numbers shown are read from the grid, so the test does not depend on the sort order.
    const QStringList shown = GridColumn("IDNO");
    ASSERT_EQ(shown.size(), 2);
    messages.QueueAnswer(MbNo);
    w.ClearPrintMarkerforAllCopiesforAllItems1->trigger();
    EXPECT_EQ(messages.texts,
              QStringList{"Are you sure you want to Clear PRINT COPY marker for all copies for ALL ITEMS?"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE PRINT_ITEM='Y'"), 6);

    w.ClearPrintMarkerforAllCopiesforAllItems1->trigger();
    // A shown record must end with no marked copy, any other with all of its copies marked: if
    // record 3 is the one off the page, 3 is expected for it and 0 for records 1 and 2.
    for (const QString idno : {"1", "2", "3"})
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE PRINT_ITEM='Y' AND IDNO=?", {idno}),
                  shown.contains(idno) ? 0 : Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=?", {idno}))
            << idno.toStdString();
    EXPECT_EQ(DM->ClientDataSet4.FieldByName("PRINT_ITEM").AsString(), "") << "the copies pane shows them cleared";
}

TEST_F(LibEditorTest, EditCopyOpensTheCopyAloneAndComesBackToIt)
{
    TLibForm &w = OpenLib();
    MoveTo("32");
    ASSERT_TRUE(w.CopyEditBtn->isEnabled());
    // It starts as true so that the test also fails if the editor never opens and the handler
    // below never runs.
    bool loanedWritable = true;
    testsupport::OnNextDialog<TEditNewLibForm>([&loanedWritable](TEditNewLibForm *f) {
        auto *loaned = f->findChild<QLineEdit *>("Ed_LOANED");
        loanedWritable = loaned && !loaned->isReadOnly();
        auto *serial = f->findChild<QLineEdit *>("Ed_SERIAL");
        ASSERT_NE(serial, nullptr);
        serial->setText("SN32-b");
        f->SaveBtn->click();
    });
    w.CopyEditBtn->click();
    EXPECT_FALSE(loanedWritable) << "the loaned flag is shown, never written";
    EXPECT_EQ(Value("SELECT SERIAL FROM ITEMS WHERE ID=32"), "SN32-b");
    // While copies are listed, the row's key is the copy's ID, so both values are 32. With records
    // listed, as further down, the key is the record's IDNO and the two differ: 3 and 33.
    EXPECT_EQ(w.CurrentKey(), "32");
    EXPECT_EQ(w.CurrentCopyId(), "32");

    // At the records, from the copies' pop-up: back on the record and on the copy edited.
    w.ItemsWithCopiesCB->setChecked(false);
    MoveTo("3");
    // The copies pane is set to copy 33 explicitly, so coming back to the record alone is not
    // enough: the copy has to be found again as well.
    DM->ClientDataSet4.Locate("ID", {"33"});
    // The answer is prepared before the menu item is triggered, because the editor opens within
    // that call.
    AnswerEditor({{"Ed_SERIAL", "SN33"}}, true);
    w.EditCopy1->trigger();
    EXPECT_EQ(Value("SELECT SERIAL FROM ITEMS WHERE ID=33"), "SN33");
    EXPECT_EQ(w.CurrentKey(), "3");
    EXPECT_EQ(w.CurrentCopyId(), "33");
}

} // namespace
