// "Kits Maintenance": default kit barcodes, choosing copies by barcode and lookup, adding (a loaned
// copy after a forced return), moving and deleting copies, adding, editing and deleting kits, and
// the search with a quote.
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QCheckBox>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/widgets/childwindows.h"
#include "items/basketsform.h"
#include "support/library_fixture.h"
#include "support/message_recorder.h"
#include "support/screenshot.h"

namespace {

// Seeds two kits and three copies: copy 10 is in no kit, copy 11 is in kit 201, and copy 12 is out
// on loan. The tests drive the form by calling its slots directly and then check both the form and
// the database.
class KitsTest : public testsupport::SchemaDataModuleTest {
protected:
    void SetUp() override
    {
        // The base class comes first because the lines after it already work on DM.
        SchemaDataModuleTest::SetUp();
        // With this prefix and length a kit's standard code is K and its key padded to five
        // digits, so kit 200 has K00200. The seeded barcodes follow the same rule.
        DM->BasketBarcodePrefix = "K";
        DM->BasketBarcodeLength = 5;
        // Copy 12 has two loans: number 1 has no return date and is still open, number 2 is
        // closed. The forced return must touch the first and leave the second alone.
        for (const char *sql : {
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Oscilloscope')",
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (2, 'Signal Probe')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (10, 1, 'C10')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, KIT_ID) VALUES (11, 2, 'C11', 201)",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (12, 2, 'C12', 'Y')",
                 "INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE) VALUES (200, 'Bench kit', 'K00200')",
                 "INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE) VALUES (201, 'Bob''s field kit', 'K00201')",
                 "INSERT INTO LOAN (ID, ITEM_ID, LOANDATE, NOTES) VALUES (1, 12, '2026-12-01', 'lent')",
                 "INSERT INTO LOAN (ID, ITEM_ID, LOANDATE, RETURNDATE, RETURNTIME, NOTES) "
                 "VALUES (2, 12, '2026-11-01', '2026-11-02', '10:00', 'back')",
             })
            DM->DeleteOrUpdateQuery(QString::fromUtf8(sql));
    }

    // The form has its kits loaded and counted when this returns, so a test inserts extra kits
    // before calling it. The caller owns the form, which is destroyed at the end of the test body,
    // before the fixture is torn down.
    std::unique_ptr<TEditBasketsForm> Open()
    {
        auto f = std::make_unique<TEditBasketsForm>();
        f->show();
        return f;
    }

    QVariant Value(const QString &sql) { return DM->SQLConnection1.QueryValue(sql); }
    // Moves the kits dataset itself rather than clicking in the grid; the form follows the
    // dataset, and its counter and copies list change with it.
    void GoToKit(TEditBasketsForm &f, int kit) { DM->ClientDataSet7.Locate("KIT_ID", {kit}); }
    // Sets the text one character longer at a time, so the edit's change handling runs for partial
    // barcodes too, as with a scanner that types. The copy is not looked up yet; that happens when
    // the timer fires or the test calls Timer1Timer.
    void Scan(TEditBasketsForm &f, const QString &barcode)
    {
        f.Edit1->clear();
        for (QChar c : barcode)
            f.Edit1->setText(f.Edit1->text() + c);
    }
};

// The candidates are tried in a fixed order: prefix and digits, first character replaced by 9,
// first two replaced by 99, then that last form with a digit added from 0 upwards. A code counts
// as taken whether a kit or a copy carries it.
TEST_F(KitsTest, DefaultKitBarcode)
{
    // The codes are spread over KITS and ITEMS on purpose, so that a check of one table alone
    // would hand out a code in use. The keys 300 to 305 have nothing to do with the numbers in
    // their barcodes.
    DM->DeleteOrUpdateQuery("INSERT INTO KITS (KIT_ID, KIT_BARCODE) VALUES (300, 'K00123')");
    DM->DeleteOrUpdateQuery("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (20, 1, '900124')");
    DM->DeleteOrUpdateQuery("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (21, 1, 'K00125')");
    DM->DeleteOrUpdateQuery("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (22, 1, '900125')");
    DM->DeleteOrUpdateQuery("INSERT INTO KITS (KIT_ID, KIT_BARCODE) VALUES (301, '990125')");
    DM->DeleteOrUpdateQuery("INSERT INTO KITS (KIT_ID, KIT_BARCODE) VALUES (302, 'K00126')");
    DM->DeleteOrUpdateQuery("INSERT INTO KITS (KIT_ID, KIT_BARCODE) VALUES (303, '900126')");
    DM->DeleteOrUpdateQuery("INSERT INTO KITS (KIT_ID, KIT_BARCODE) VALUES (304, '990126')");
    DM->DeleteOrUpdateQuery("INSERT INTO KITS (KIT_ID, KIT_BARCODE) VALUES (305, '9901260')");
    // Zero and negative keys belong to no kit and give an empty code instead of a padded one.
    const struct {
        int kit;
        const char *barcode;
    } cases[] = {
        {0, ""},
        {-3, ""},
        {5, "K00005"},
        {300, "K00300"},     // free
        {123, "900123"},     // K00123 is kit 300's: first character to 9
        {124, "K00124"},     // free; 900124 is taken but not needed
        {125, "9901250"},    // K00125, 900125 (copies) and 990125 (a kit) taken: the suffix
        {1234567, "K34567"}, // a longer key keeps its last digits
        {126, "9901261"},    // K00126, 900126, 990126, 9901260 taken: the first free suffix
    };
    for (const auto &c : cases)
        EXPECT_EQ(DefaultKitBarcode(c.kit), QString::fromLatin1(c.barcode)) << c.kit;
    // The kit being edited does not count against its own code.
    DM->DeleteOrUpdateQuery("INSERT INTO KITS (KIT_ID, KIT_BARCODE) VALUES (7, 'K00007')");
    EXPECT_EQ(DefaultKitBarcode(7), "K00007");
    // The second argument is the kit whose own row is left out of the check. K00007 is therefore
    // free for kit 7 and taken for kit 8, while C10 is refused because a copy carries it.
    EXPECT_TRUE(IsKitBarcodeFree("K00007", 7));
    EXPECT_FALSE(IsKitBarcodeFree("K00007", 8));
    EXPECT_FALSE(IsKitBarcodeFree("C10", 7));
}

TEST_F(KitsTest, OpensWithKitsAndTheirCopies)
{
    auto f = Open();
    EXPECT_EQ(f->windowTitle(), "Kits Maintenance");
    EXPECT_EQ(f->RecCount, 2);
    EXPECT_EQ(f->RecNoLabel->text(), "1/2");
    EXPECT_EQ(f->FieldFindCB->count(), 6);
    EXPECT_EQ(f->ItemFieldFindCB->itemText(0), "ITEM_NAME");
    GoToKit(*f, 201);
    EXPECT_EQ(f->RecNoLabel->text(), "2/2");
    ASSERT_TRUE(DM->ClientDataSet8.Active());
    // The copies list follows the current kit: kit 201 holds just copy 11.
    EXPECT_EQ(DM->ClientDataSet8.RecordCount(), 1);
    EXPECT_EQ(DM->ClientDataSet8.FieldByName("ID").AsInteger(), 11);
    // Without a designer registered the lists are there but disabled.
    EXPECT_EQ(f->ReportCB->itemText(0), "NEW REPORT");
    EXPECT_EQ(f->LabelsCB->itemText(0), "NEW LABELS");

    QDir().mkpath(testsupport::BinDir() + "/../screenshots");
    f->Edit1->setText("C10");
    // Calls the timer's slot directly, so the copy is looked up without waiting for the interval
    // and the picture shows the result.
    f->Timer1Timer();
    testsupport::SaveScreenshot(f->grab(), testsupport::BinDir() + "/../screenshots/kits.png");
}

// Labels and reports alike open with the current kit's key, so that "From Current" prints the
// kit shown.
TEST_F(KitsTest, TheDesignersOpenWithTheCurrentKitsKey)
{
    TChildModes designed;
    // Stands in for both designers: it records the modes it was opened with and returns a dialog
    // that closes itself. The zero timer fires once an event loop runs, so a modal call returns
    // instead of waiting for a user.
    const ChildOpener designer = [&designed](QWidget *, const TChildModes &m) {
        designed = m;
        auto *d = new QDialog;
        QTimer::singleShot(0, d, &QDialog::reject);
        return d;
    };
    // RegisterChildWindow hands back the opener it replaces. The destructor puts both back, also
    // when an ASSERT leaves the test early, so no later test meets a lambda whose captured
    // variable is gone.
    struct Restore {
        ChildOpener labels, reports;
        ~Restore()
        {
            RegisterChildWindow(ChildWindow::TLabelForm, labels);
            RegisterChildWindow(ChildWindow::TPrintForm, reports);
        }
    } restore{RegisterChildWindow(ChildWindow::TLabelForm, designer), RegisterChildWindow(ChildWindow::TPrintForm, designer)};
    // The form opens after the designers are registered, since without them the two lists are
    // disabled and the ASSERT below would stop the test.
    auto f = Open();
    GoToKit(*f, 201);
    for (const bool labels : {true, false}) {
        SCOPED_TRACE(labels ? "labels" : "report");
        // Cleared on both passes, so values left by the labels pass cannot satisfy the report
        // checks.
        designed = {};
        QComboBox *list = labels ? f->LabelsCB : f->ReportCB;
        ASSERT_TRUE(list->isEnabled());
        // Entry 0 is the "NEW LABELS" or "NEW REPORT" line, so no saved design is needed.
        list->setCurrentIndex(0);
        labels ? f->LabelsCBClick() : f->ReportCBClick();
        EXPECT_EQ(designed.KeyField, "KIT_ID");
        EXPECT_EQ(designed.KeyValue, "201");
        // The category travels in a different field for each designer, though the value is the
        // same.
        EXPECT_EQ(labels ? designed.LabelCategory : designed.ReportCategory, "KITS");
    }
    // Coming back from the designers must leave kit 201 current, not reload the list at its first
    // row.
    EXPECT_EQ(f->RecNoLabel->text(), "2/2");
}

// The navigator's first and last go to that kit with its copies; its pages scroll the kits grid
// without changing the kit.
TEST_F(KitsTest, TheNavigatorGoesFirstAndLastAndItsPagesOnlyScroll)
{
    // Sixty more kits make the list longer than the grid, as the scroll bar needs a range for
    // paging to show. Keys 1 to 60 stay clear of 200 and 201, and the total is 62.
    for (int k = 1; k <= 60; ++k)
        DM->DeleteOrUpdateQuery("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (?, ?)", {k, QStringLiteral("Kit %1").arg(k)});
    auto f = Open();
    ASSERT_EQ(f->RecCount, 62);
    QScrollBar *scroll = f->DBGrid1->verticalScrollBar();
    f->DBNavigator1->NavLast->click();
    EXPECT_EQ(f->RecNoLabel->text(), "62/62");
    const int lastKit = f->CurrentKitId();
    f->DBNavigator1->NavFirst->click();
    EXPECT_EQ(f->RecNoLabel->text(), "1/62");
    const int firstKit = f->CurrentKitId();
    EXPECT_NE(firstKit, lastKit);
    EXPECT_EQ(scroll->value(), 0);
    f->DBNavigator1->NavNext->click();
    // A page moves the view alone. The current kit and the counter must stay put, because the
    // copies list and the edit buttons work on the current kit and not on the rows in view.
    EXPECT_GT(scroll->value(), 0);
    EXPECT_EQ(f->CurrentKitId(), firstKit);
    EXPECT_EQ(f->RecNoLabel->text(), "1/62");
    f->DBNavigator1->NavPrior->click();
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_EQ(f->CurrentKitId(), firstKit);
    QCoreApplication::processEvents(); // the counter's new width laid out
    testsupport::SaveScreenshot(f->grab(), testsupport::BinDir() + "/../screenshots/kits-navigator.png");
}

// The text matches part of the name without regard to case: "bob's" finds "Bob's field kit". The
// quote has to reach the database as data, otherwise it would end the SQL string early.
TEST_F(KitsTest, SearchTextWithQuoteFindsItsKit)
{
    auto f = Open();
    f->FindCB->setEditText("bob's");
    f->FieldFindCB->setCurrentText("KIT_NAME");
    f->BitBtn7Click();
    EXPECT_EQ(f->RecCount, 1);
    EXPECT_EQ(f->CurrentKitId(), 201);
    // A search that was run is put at the top of the drop-down list, where it stays available
    // after the box is cleared.
    EXPECT_EQ(f->FindCB->itemText(0), "bob's");
    f->BitBtn13Click();
    EXPECT_EQ(f->FindCB->currentText(), "");
    EXPECT_EQ(f->RecCount, 1); // Clear does not reload
}

// Case is ignored for accented and Cyrillic letters as well as for plain ones, so "ÉLAN" has to
// find "Élan". Both search boxes get the same text, which checks the kit search and the copy
// search alike.
TEST_F(KitsTest, KitAndCopySearchesFindEveryLetterAsTyped)
{
    // Kit 200 and item 1 get the same name. Item 1 has a single copy, number 10, so one typed word
    // should give one row in either list.
    DM->DeleteOrUpdateQuery(QString::fromUtf8("UPDATE KITS SET KIT_NAME='Größe Élan Дрель' WHERE KIT_ID=200"));
    DM->DeleteOrUpdateQuery(QString::fromUtf8("UPDATE INVENTORY SET ITEM_NAME='Größe Élan Дрель' WHERE IDNO=1"));
    auto f = Open();
    struct Case {
        const char *typed;
        int kit;
        // Zero means that no copy may be found: Bob's name is on a kit but on no item.
        int copy;
    } cases[] = {{"größe", 200, 10}, {"ÉLAN", 200, 10}, {"дрель", 200, 10}, {"BOB'S", 201, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        f->FindCB->setEditText(QString::fromUtf8(c.typed));
        f->FieldFindCB->setCurrentText("KIT_NAME");
        f->BitBtn7Click();
        EXPECT_EQ(f->RecCount, 1);
        EXPECT_EQ(f->CurrentKitId(), c.kit);
        f->ItemFieldFindCB->setCurrentText("ITEM_NAME");
        f->ItemFindCB->setEditText(QString::fromUtf8(c.typed));
        f->BitBtn6Click();
        ASSERT_EQ(DM->ClientDataSet9.RecordCount(), c.copy ? 1 : 0);
        if (c.copy) {
            EXPECT_EQ(DM->ClientDataSet9.FieldByName("ID").AsInteger(), c.copy);
        }
    }
}

TEST_F(KitsTest, AutoAddingAddsOnceAfterTheTimer)
{
    auto f = Open();
    GoToKit(*f, 200);
    // With this box checked, the timer's handler adds the copy to the kit as well as looking it
    // up.
    f->CheckBox1->setChecked(true);
    Scan(*f, "C10");
    EXPECT_TRUE(f->Timer1->isActive());
    EXPECT_TRUE(f->Timer1->isSingleShot());
    EXPECT_EQ(f->Timer1->interval(), 1000);
    EXPECT_TRUE(f->ItemId.isEmpty()); // nothing before the timer fires
    testsupport::MessageRecorder msgs;
    // QTimer's timeout signal is private and cannot be emitted from here directly, so it is
    // invoked by name and the form's own connection runs. Invoking it does not stop a running
    // timer; the inactive timer checked next shows that the handler stops it.
    QMetaObject::invokeMethod(f->Timer1, "timeout");
    EXPECT_FALSE(f->Timer1->isActive());
    EXPECT_EQ(f->Label4->text(), "Oscilloscope");
    EXPECT_EQ(Value("SELECT KIT_ID FROM ITEMS WHERE ID=10").toInt(), 200);
    EXPECT_EQ(DM->ClientDataSet8.RecordCount(), 1);
    // Adding a copy that is neither loaned nor in a kit asks and reports nothing.
    EXPECT_TRUE(msgs.texts.isEmpty());
    // Adding it again warns and changes nothing.
    f->BitBtn2Click();
    ASSERT_EQ(msgs.texts.size(), 1);
    EXPECT_EQ(msgs.texts[0], "Item Oscilloscope is already in this kit.");
    EXPECT_EQ(DM->ClientDataSet8.RecordCount(), 1);
    // An unknown barcode clears the choice.
    Scan(*f, "NONE");
    f->Timer1Timer();
    // An empty ItemId means that no copy is chosen. Keeping the old one would let the next add put
    // the previous copy into the kit.
    EXPECT_TRUE(f->ItemId.isEmpty());
    EXPECT_TRUE(f->Label4->text().isEmpty());
}

TEST_F(KitsTest, CopyOfAnotherKitMovesAndLookupSelects)
{
    auto f = Open();
    GoToKit(*f, 200);
    f->ItemFieldFindCB->setCurrentText("ITEM_NAME");
    f->ItemFindCB->setEditText("probe");
    f->BitBtn6Click();
    // "probe" matches item 2, "Signal Probe", which has copies 11 and 12. The row is then located
    // by ID, so the test does not depend on their order.
    ASSERT_EQ(DM->ClientDataSet9.RecordCount(), 2);
    DM->ClientDataSet9.Locate("ID", {11});
    f->BitBtn8Click();
    EXPECT_EQ(f->Edit1->text(), "C11");
    EXPECT_FALSE(f->Timer1->isActive()); // Select does not start the timer
    // Select fills in the barcode and chooses the copy at once, so the add below needs no timer.
    EXPECT_EQ(f->ItemId, "11");
    f->BitBtn2Click();
    // A copy's kit is the one KIT_ID in its row, so adding copy 11 to kit 200 takes it out of kit
    // 201 in the same step.
    EXPECT_EQ(Value("SELECT KIT_ID FROM ITEMS WHERE ID=11").toInt(), 200);
    // Removing it from the kit asks first.
    testsupport::MessageRecorder msgs;
    // The answer is queued before the click because the question is asked and answered inside it.
    msgs.QueueAnswer(MbYes);
    f->BitBtn3Click();
    EXPECT_EQ(msgs.texts.value(0), "Are you sure you want to delete selected item from the kit?");
    // Removal empties KIT_ID and keeps the copy's row.
    EXPECT_TRUE(Value("SELECT KIT_ID FROM ITEMS WHERE ID=11").isNull());
}

TEST_F(KitsTest, LoanedCopyIsReturnedOnYesAndAdded)
{
    // The forced return stamps the current date and time, so the clock is fixed to make them
    // predictable. The seconds are not stored: 09:41:30 is expected back as "09:41".
    Clock::SetFixedNow(QDateTime(QDate(2026, 12, 14), QTime(9, 41, 30)));
    auto f = Open();
    GoToKit(*f, 200);
    Scan(*f, "C12");
    testsupport::MessageRecorder msgs;
    // The first answer is No, and the copy must then stay out of the kit.
    msgs.QueueAnswer(MbNo);
    f->Timer1Timer();
    f->BitBtn2Click();
    EXPECT_TRUE(Value("SELECT KIT_ID FROM ITEMS WHERE ID=12").isNull());
    EXPECT_EQ(msgs.texts.value(0), "This item is marked as LOANED and cannot be added to a kit until it is returned.\n"
                                   "Do you want to force the return of this item?");
    msgs.QueueAnswer(MbYes);
    // Nothing is scanned again between the two attempts: a refused return keeps the copy chosen,
    // so the same button can ask once more.
    f->BitBtn2Click();
    EXPECT_EQ(Value("SELECT KIT_ID FROM ITEMS WHERE ID=12").toInt(), 200);
    // An empty or null LOANED both read as an empty string here, and either means not on loan.
    EXPECT_EQ(Value("SELECT LOANED FROM ITEMS WHERE ID=12").toString(), "");
    const auto rows = DM->SQLConnection1.QueryRows("SELECT ID, RETURNDATE, RETURNTIME, NOTES FROM LOAN ORDER BY ID");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][1].toDate(), QDate(2026, 12, 14));
    EXPECT_EQ(rows[0][2].toString(), "09:41");
    // The return note replaces the loan's own text "lent" rather than being added to it.
    EXPECT_EQ(rows[0][3].toString(), "fixed return");
    EXPECT_EQ(rows[1][3].toString(), "back"); // a closed loan stays as it was
    // The form keeps its own loaned mark for the chosen copy. It has to be cleared with the
    // database, or the next add would ask for a return again.
    EXPECT_TRUE(f->ItemIsLoaned.isEmpty());
    Clock::SetNowSource({});
}

TEST_F(KitsTest, AddEditAndDeleteKits)
{
    auto f = Open();
    // A new kit with the barcode left empty gets its default one; the copies list stays closed.
    f->ExecKitDialog = [](TBasketEditForm &d) {
        EXPECT_EQ(d.IsNewBasket, 1);
        d.Edit1->setText("Camera kit");
        d.Memo1->setPlainText("two bodies");
        d.Edit3->setText("u1");
        return int(QDialog::Accepted);
    };
    f->BitBtn21Click();
    const int kit = f->CurrentKitId();
    EXPECT_EQ(kit, 101); // the first number of the kit generator
    EXPECT_EQ(DM->ClientDataSet7.FieldByName("KIT_NAME").AsString(), "Camera kit");
    // The key has to exist before the barcode, since the default is built from it: key 101 gives
    // K00101.
    EXPECT_EQ(DM->ClientDataSet7.FieldByName("KIT_BARCODE").AsString(), DefaultKitBarcode(kit));
    EXPECT_EQ(DM->ClientDataSet7.FieldByName("KIT_USER1").AsString(), "u1");
    EXPECT_FALSE(DM->ClientDataSet8.Active());
    EXPECT_EQ(f->RecCount, 3);

    // A typed barcode a copy carries gives way to the default one, also when adding.
    f->ExecKitDialog = [](TBasketEditForm &d) {
        d.Edit1->setText("Scope kit");
        // C10 belongs to a copy. Kits and copies share one set of barcodes, so the kit cannot have
        // it.
        d.Edit2->setText("C10");
        return int(QDialog::Accepted);
    };
    f->BitBtn21Click();
    EXPECT_EQ(DM->ClientDataSet7.FieldByName("KIT_BARCODE").AsString(), DefaultKitBarcode(f->CurrentKitId()));

    // Editing without touching the barcode keeps it.
    GoToKit(*f, 201);
    f->ExecKitDialog = [](TBasketEditForm &d) {
        // When editing, the dialog comes filled with the kit's present values, so a field left
        // alone is saved as it was.
        EXPECT_EQ(d.Edit1->text(), "Bob's field kit");
        d.Edit1->setText("Field kit");
        return int(QDialog::Accepted);
    };
    f->BitBtn4Click();
    EXPECT_EQ(Value("SELECT KIT_NAME FROM KITS WHERE KIT_ID=201").toString(), "Field kit");
    EXPECT_EQ(Value("SELECT KIT_BARCODE FROM KITS WHERE KIT_ID=201").toString(), "K00201");
    // Taking another kit's barcode is refused.
    f->ExecKitDialog = [](TBasketEditForm &d) {
        // K00200 belongs to kit 200 and is not free for kit 201, whose code stays K00201. That is
        // also what the default rule gives for key 201.
        d.Edit2->setText("K00200");
        return int(QDialog::Accepted);
    };
    f->BitBtn4Click();
    EXPECT_EQ(Value("SELECT KIT_BARCODE FROM KITS WHERE KIT_ID=201").toString(), "K00201");

    // Deleting a kit frees its copies.
    GoToKit(*f, 201);
    testsupport::MessageRecorder msgs;
    msgs.QueueAnswer(MbYes);
    f->BitBtn5Click();
    // The question names the kit as it is now, after the edit above changed "Bob's field kit" to
    // "Field kit".
    EXPECT_EQ(msgs.texts.value(0), "Are you sure you want to DELETE kit :Field kit ?");
    // The copy itself survives; just its link to the kit is emptied, so it can go into another
    // kit.
    EXPECT_TRUE(Value("SELECT KIT_ID FROM ITEMS WHERE ID=11").isNull());
    EXPECT_EQ(Value("SELECT COUNT(*) FROM KITS WHERE KIT_ID=201").toInt(), 0);
    // Two seeded kits and two added ones, less the deleted one, leave three.
    EXPECT_EQ(f->RecCount, 3);
}

TEST_F(KitsTest, KitDialogScreenshot)
{
    TBasketEditForm d;
    // Set before show(), so the dialog appears as the one for adding and has the title "Add Kit".
    d.IsNewBasket = 1;
    d.Edit1->setText("Camera kit");
    d.Memo1->setPlainText("Two bodies, three lenses");
    d.show();
    EXPECT_EQ(d.windowTitle(), "Add Kit");
    // mkpath also succeeds when the folder already exists, so the screenshot tests can run in any
    // order.
    QDir().mkpath(testsupport::BinDir() + "/../screenshots");
    testsupport::SaveScreenshot(d.grab(), testsupport::BinDir() + "/../screenshots/kit-dialog.png");
}

} // namespace
