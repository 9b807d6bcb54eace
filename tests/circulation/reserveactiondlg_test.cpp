// The reservation dialog over the sample library, offscreen: the list of an item against that of
// a kit, the borrower panel and its e-mail button, deleting checked rows, what its choices write,
// the returned-item alert, and that Escape does not close it.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "circulation/reserveactiondlg.h"
#include "core/values/dates.h"
#include "core/widgets/radiogroup.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"
#include "support/text_fit.h"

namespace {

using testsupport::kSampleToday;

// The fixture puts four reservations of item 40 over the sample data: rows 10, 11 and 12 belong to
// the item alone, while row 13 is the same borrower's as 11 and 12 but carries kit 101. The tests
// open a dialog on one of these two scopes and read back its widgets or the RESERVE table.
class ReserveActionDlgTest : public testsupport::SampleLibraryTest {
protected:
    void SetUp() override
    {
        SampleLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        // Gives borrower 1, Anna, the address parts that the panel test expects as "Storgatan 1"
        // and "Lund, SK 22100"; the town itself comes from the sample data.
        Sql("UPDATE BORROWERS SET ADDRESS1 = 'Storgatan 1', STATE = 'SK', ZIP = '22100', PHONE = '046-1234' WHERE BOR_IDNO = 1");
        // The camera's own reservations (no kit) and one more of the kit.
        Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, DAYS, NOTES) "
            "VALUES (10, 40, 1, '2024-03-10', '2024-03-19', '2024-03-26', 7, 'yesterday')");
        // Available from 20 March, which is the sample's today, while row 10 began a day earlier;
        // the test of the written choice depends on that difference.
        Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, DAYS, NOTES) "
            "VALUES (11, 40, 4, '2024-03-11', '2024-03-20', '2024-03-27', 7, 'today')");
        Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS, NOTES) VALUES (12, 40, 4, '2024-03-12', 7, 'again')");
        // Same item and borrower as rows 11 and 12, so only KIT_ID keeps this row out of the
        // item's list and out of its deletion.
        Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS, NOTES, KIT_ID) VALUES (13, 40, 4, '2024-03-13', 7, 'kit too', 101)");
    }
    // Without a kit the dialog is opened for the item, otherwise for the kit with an empty item
    // number. The scope fields are set before AddItems fills the list, and show() rather than
    // exec() returns at once so that the test can drive the widgets. The caller owns the dialog.
    std::unique_ptr<TReserveActionDlg> Open(const QString &idno, const QString &kit = {})
    {
        auto dlg = std::make_unique<TReserveActionDlg>();
        dlg->ItemIdNo = idno;
        dlg->BasketId = kit;
        dlg->BorrowerIdNo = "4";
        dlg->Edit1->setText(kit.isEmpty() ? "Camera" : "Camera kit");
        dlg->AddItems();
        dlg->show();
        return dlg;
    }
    // Reads the rows from top to bottom, so comparing the result checks their order and number as
    // well as their text.
    static QStringList Column(const TReserveActionDlg &dlg, int column)
    {
        QStringList texts;
        for (int i = 0; i < dlg.ListView1->topLevelItemCount(); ++i)
            texts << dlg.ListView1->topLevelItem(i)->text(column);
        return texts;
    }
    // Ticks the box in column 0 without making the row current; the borrower panel follows the
    // current row, not the ticks.
    static void Check(TReserveActionDlg &dlg, int row)
    {
        dlg.ListView1->topLevelItem(row)->setCheckState(0, Qt::Checked);
    }
    testsupport::MessageRecorder messages;
};

TEST_F(ReserveActionDlgTest, AnItemListsOnlyItsOwnRowsAndAKitOnlyItsKitsRows)
{
    auto item = Open("40");
    EXPECT_EQ(Column(*item, 0), (QStringList{"Anna Berg", "Dana Evans", "Dana Evans"}));
    EXPECT_EQ(Column(*item, 4), (QStringList{"yesterday", "today", "again"}));
    EXPECT_EQ(Column(*item, 2).value(0), DateToShortStr(QDate(2024, 3, 19)));
    EXPECT_FALSE(item->ListView1->isColumnHidden(5));
    EXPECT_TRUE(item->Edit2->isHidden()); // no copies given

    auto kit = Open({}, "101");
    EXPECT_EQ(Column(*kit, 0), (QStringList{"Dana Evans", "Ben Carter"})); // by reserved-on
    EXPECT_EQ(Column(*kit, 5), (QStringList{"101", "101"}));
    QCoreApplication::processEvents();
    // Every column's title and dates whole ("Available From", "Reserved Until"), the dialog
    // within a laptop's screen of 1366 x 768.
    EXPECT_EQ(testsupport::CutTextReport(item.get()), "");
    EXPECT_EQ(testsupport::CutTextReport(kit.get()), "");
    // The frame's size is placed at the origin, so the check concerns how large the window is,
    // title bar included, and not where it stands.
    EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(QRect(QPoint(), kit->frameGeometry().size())));
    EXPECT_TRUE(testsupport::SaveScreenshot(kit->grab(), ScreenshotDir() + "reserve-dialog-checkout.png"));
}

// The list's titles and dates in the form's font, the large one too, whatever the dialog's width: a
// dialog stretched over a desktop of 1920 and one as wide as a laptop's screen of 1366.
TEST_F(ReserveActionDlgTest, TheListsTitlesAndDatesShowWholeInTheLargeFontAt1920And1366)
{
    for (const bool large : {false, true}) {
        // Set before Open builds the dialog, so that the new dialog takes its font from it.
        DM->FontLarge = large;
        for (const int width : {1920, 1366}) {
            SCOPED_TRACE(testing::Message() << (large ? "large font, " : "") << width);
            auto dlg = Open({}, "101");
            dlg->resize(width, 700);
            QCoreApplication::processEvents();
            // Proves that the font really switched, 10 points against 11; otherwise the large pass
            // could succeed on the small font.
            EXPECT_EQ(dlg->font().pointSize(), large ? 11 : 10);
            EXPECT_EQ(testsupport::CutTextReport(dlg.get()), "");
            if (large) {
                EXPECT_TRUE(testsupport::SaveScreenshot(dlg->grab(),
                                                        ScreenshotDir() + QString("reserve-dialog-large-font-%1.png").arg(width)));
            }
        }
    }
    DM->FontLarge = false;
}

TEST_F(ReserveActionDlgTest, TheSelectedRowsBorrowerIsShownAndOnlyAnAddressEnablesEmail)
{
    auto dlg = Open("40");
    // The first row is Anna's: her details, e-mail possible.
    EXPECT_EQ(dlg->StatusLabel->text(), "Active");
    const QStringList lines = dlg->Memo1->toPlainText().split('\n');
    EXPECT_EQ(lines.value(0), "Anna Berg");
    EXPECT_EQ(lines.value(1), "STAFF");
    EXPECT_EQ(lines.value(2), "Storgatan 1");
    EXPECT_EQ(lines.value(3), "Lund, SK 22100");
    EXPECT_EQ(lines.value(5), "anna@example.org");
    EXPECT_TRUE(dlg->BitBtn10->isEnabled());
    // Dana has no address: disabled, although Anna's row is checked.
    Check(*dlg, 0);
    dlg->ListView1->setCurrentItem(dlg->ListView1->topLevelItem(1));
    EXPECT_EQ(dlg->Memo1->toPlainText().split('\n').value(0), "Dana Evans");
    EXPECT_FALSE(dlg->BitBtn10->isEnabled());
}

TEST_F(ReserveActionDlgTest, DeletingTheCheckedRowsOfOneBorrowerTakesAllHerRowsOfTheItemOnly)
{
    auto dlg = Open("40");
    Check(*dlg, 1);
    Check(*dlg, 2);
    // One entry per ticked row, not per borrower: Dana's two rows give her number twice.
    EXPECT_EQ(dlg->CheckedBorrowers(), (QStringList{"4", "4"}));
    dlg->BitBtn2->click();
    EXPECT_EQ(Column(*dlg, 0), QStringList{"Anna Berg"});
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RESERVE WHERE BOR_IDNO = 4 AND KIT_ID IS NULL").toInt(), 0);
    EXPECT_TRUE(Value("SELECT 1 FROM RESERVE WHERE ID = 13").isValid()); // her kit reservation
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(ReserveActionDlgTest, TheChoiceIsWrittenByTheOpenerAndLeavingPutsOnlyTodaysBackToWaiting)
{
    auto dlg = Open("40");
    dlg->RadioGroup1->SetItemIndex(1);
    dlg->BitBtn1->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->Choice(), 1);
    EXPECT_EQ(Value("SELECT AVAILABLEFROM FROM RESERVE WHERE ID = 11").toDate(), kSampleToday); // not yet written
    // ChoiceWrite only builds a function for the opener to run on a connection of its own; nothing
    // changes until it is called. The result can be empty, so it is asserted before the call.
    const auto write = TReserveActionDlg::ChoiceWrite(dlg->Scope(), dlg->Choice(), {}, kSampleToday);
    ASSERT_TRUE(write);
    write(*own_);
    // With today at 20 March, row 10, available since the 19th, keeps its date, while row 11,
    // available from the 20th, loses both AVAILABLEFROM and RESERVEDUNTIL but keeps the day it was
    // reserved on.
    EXPECT_EQ(Value("SELECT AVAILABLEFROM FROM RESERVE WHERE ID = 10").toDate(), QDate(2024, 3, 19));
    EXPECT_FALSE(Value("SELECT AVAILABLEFROM FROM RESERVE WHERE ID = 11").isValid());
    EXPECT_FALSE(Value("SELECT RESERVEDUNTIL FROM RESERVE WHERE ID = 11").isValid());
    EXPECT_EQ(Value("SELECT RESERVEDON FROM RESERVE WHERE ID = 11").toDate(), QDate(2024, 3, 11));
    // Choice 0 yields nothing to run even with a borrower given, and choice 2 yields nothing when
    // the borrower list is empty.
    EXPECT_FALSE(TReserveActionDlg::ChoiceWrite(dlg->Scope(), 0, {"4"}, kSampleToday));
    EXPECT_FALSE(TReserveActionDlg::ChoiceWrite(dlg->Scope(), 2, {}, kSampleToday));
}

TEST_F(ReserveActionDlgTest, AfterAReturnTheAlertShowsAndTheChoiceIsHiddenAndEscapeDoesNotClose)
{
    // Built by hand because Open does not set IsItemReturned and CopiesAvail, which go in before
    // AddItems and show().
    auto dlg = std::make_unique<TReserveActionDlg>();
    dlg->ItemIdNo = "40";
    dlg->IsItemReturned = true;
    dlg->CopiesAvail = 2;
    dlg->Edit1->setText("Camera");
    dlg->AddItems();
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), "ALERT! The returned item is Reserved.");
    EXPECT_TRUE(dlg->Label3->text().startsWith("ALERT! The item that was returned is Reserved. \n"));
    EXPECT_TRUE(dlg->Label3->isVisible());
    EXPECT_FALSE(dlg->RadioGroup1->isVisible());
    EXPECT_EQ(dlg->Edit2->text(), "2");
    EXPECT_FALSE(dlg->windowFlags() & Qt::WindowCloseButtonHint);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &escape);
    EXPECT_TRUE(dlg->isVisible());
    QCoreApplication::processEvents(); // the layout after the alert was shown
    EXPECT_TRUE(testsupport::SaveScreenshot(dlg->grab(), ScreenshotDir() + "reserve-dialog-returned.png"));
    dlg->BitBtn1->click();
    EXPECT_FALSE(dlg->isVisible());
    // The hidden choice stays at 0, for which ChoiceWrite has nothing to write.
    EXPECT_EQ(dlg->Choice(), 0);
}

TEST_F(ReserveActionDlgTest, WithoutKitsTheKitColumnIsGoneAndTheBorrowerStillKept)
{
    DM->UseBaskets = false;
    auto dlg = Open("40");
    EXPECT_TRUE(dlg->ListView1->isColumnHidden(5));
    Check(*dlg, 0);
    // The borrower number is still found for the ticked row although the kit column is hidden;
    // Anna's row is first, hence 1.
    EXPECT_EQ(dlg->CheckedBorrowers(), QStringList{"1"});
}

} // namespace
