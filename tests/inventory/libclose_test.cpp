// Closing the inventory window over Quick Edit changes the user typed and did not save: Escape,
// "Close" and the close box ask the one question; Cancel keeps the window and what was typed, No
// closes without writing, Yes saves (a save that fails keeps the window). Without changes the
// window closes as ever, with no question.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include "core/datamodule/datamod.h"
#include "core/db/clientdataset.h"
#include "core/widgets/dbeditgrid.h"
#include "core/widgets/messageboxes.h"
#include "inventory/libform.h"
#include "tablewindow/quickpanes.h"
#include "libform_fixture.h"
#include "support/screenshot.h"
#include "support/text_fit.h"

namespace {

using testsupport::LibWindowTest;

const QString kQuestion = "Quick Edit has changes that are not saved.\rDo you want to save the changes before closing?";
const QString kRowQuestion =
    "Quick Edit has changes that are not saved.\rDo you want to save the changes before another row is shown?";

enum class CloseBy { Escape, CloseButton, CloseBox };

class LibCloseTest : public LibWindowTest {
protected:
    void SetUp() override
    {
        LibWindowTest::SetUp();
        Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODEL) VALUES (1, 'Drill', 'D1')");
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL) VALUES (11, 1, 'B011', 'SN11')");
    }

    TDbEditGrid *Panel() { return lib->Module<TQuickPanes>()->EditDbEdit; }
    // The Quick Edit box of that column (record columns first, then the copy's).
    QWidget *Box(const QString &column, bool copyLevel = false)
    {
        TDbEditGrid *panel = Panel();
        for (int i = copyLevel ? panel->FirstCopyEditNdx() : 0; i < panel->RowCount(); ++i)
            if (panel->GetLabel(i) == column)
                return panel->Editor(i);
        ADD_FAILURE() << "no box " << column.toStdString();
        return nullptr;
    }
    // Typed as a user types: the box's text selected and replaced key by key.
    void TypeInto(QWidget *box, const QString &text)
    {
        auto *edit = qobject_cast<QLineEdit *>(box);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // A click of the mouse on the row of that copy.
    void ClickRow(QTableView *grid, ClientDataSet &rows, const QString &id)
    {
        const int column = rows.FieldIndex("ID");
        for (int row = 0; row < rows.RecordCount(); ++row)
            if (rows.TextAt(row, column) == id) {
                const QModelIndex index = grid->model()->index(row, 0);
                grid->scrollTo(index);
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
                return;
            }
        ADD_FAILURE() << "no row of copy " << id.toStdString();
    }
    QString CurrentCopy() { return lib->CurrentCopyId(); }
    void Close(CloseBy how, QWidget *focus)
    {
        switch (how) {
        case CloseBy::Escape:
            QTest::keyClick(focus, Qt::Key_Escape);
            break;
        case CloseBy::CloseButton:
            QTest::mouseClick(lib->BitBtn1, Qt::LeftButton);
            break;
        case CloseBy::CloseBox: {
            QCloseEvent event;
            QCoreApplication::sendEvent(lib.get(), &event);
            break;
        }
        }
        QCoreApplication::processEvents();
    }
    // Quick Edit with a new model on the record and a new serial on its copy.
    void TypeChanges()
    {
        OpenLib();
        MoveTo("11");
        TypeInto(Box("MODEL"), "D1-mk2");
        TypeInto(Box("SERIAL", true), "SN11-new");
        messages.texts.clear();
    }
};

TEST_F(LibCloseTest, EscapeWithNothingChangedClosesWithoutAQuestion)
{
    OpenLib();
    MoveTo("11");
    QTest::keyClick(Box("MODEL"), Qt::Key_Escape);
    EXPECT_FALSE(lib->isVisible());
    EXPECT_EQ(messages.texts, QStringList());
}

// Each way of closing meets the same question; what the answer does is the same for each.
TEST_F(LibCloseTest, EachWayOfClosingAsksAndTheAnswerDecides)
{
    struct Case {
        CloseBy how;
        int answer;
        bool staysOpen;
        bool saved;
    };
    const Case cases[] = {
        {CloseBy::Escape, MbCancel, true, false},     {CloseBy::Escape, MbNo, false, false},
        {CloseBy::Escape, MbYes, false, true},        {CloseBy::CloseButton, MbCancel, true, false},
        {CloseBy::CloseButton, MbYes, false, true},   {CloseBy::CloseBox, MbCancel, true, false},
        {CloseBy::CloseBox, MbNo, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "close " << int(c.how) << ", answer " << c.answer);
        Sql("UPDATE INVENTORY SET MODEL='D1'");
        Sql("UPDATE ITEMS SET SERIAL='SN11'");
        TypeChanges();
        messages.QueueAnswer(c.answer);
        Close(c.how, Box("SERIAL", true));
        EXPECT_EQ(messages.texts, QStringList{kQuestion});
        EXPECT_EQ(lib->isVisible(), c.staysOpen);
        EXPECT_EQ(Value("SELECT MODEL FROM INVENTORY WHERE IDNO=1"), c.saved ? "D1-mk2" : "D1");
        EXPECT_EQ(Value("SELECT SERIAL FROM ITEMS WHERE ID=11"), c.saved ? "SN11-new" : "SN11");
        if (c.staysOpen) {
            // What was typed is still there, and the next Escape asks again.
            EXPECT_EQ(qobject_cast<QLineEdit *>(Box("MODEL"))->text(), "D1-mk2");
            EXPECT_EQ(qobject_cast<QLineEdit *>(Box("SERIAL", true))->text(), "SN11-new");
            EXPECT_TRUE(lib->QuickEditChanged());
            messages.QueueAnswer(MbNo);
            Close(CloseBy::Escape, Box("MODEL"));
            EXPECT_FALSE(lib->isVisible());
            EXPECT_EQ(messages.texts.size(), 2);
        }
        lib.reset();
    }
}

TEST_F(LibCloseTest, YesSavesTheRecordAndItsCopyAsSaveDoes)
{
    TypeChanges();
    messages.QueueAnswer(MbYes);
    Close(CloseBy::Escape, Box("MODEL"));
    EXPECT_FALSE(lib->isVisible());
    EXPECT_EQ(Value("SELECT MODEL FROM INVENTORY WHERE IDNO=1"), "D1-mk2");
    EXPECT_EQ(Value("SELECT SERIAL FROM ITEMS WHERE ID=11"), "SN11-new");
    EXPECT_EQ(Value("SELECT NOTES FROM LOG WHERE OPERATION='Change Item'"), "IDNO: 1");
}

TEST_F(LibCloseTest, ASaveThatIsRefusedKeepsTheWindowAndWhatWasTyped)
{
    OpenLib();
    MoveTo("11");
    auto *title = qobject_cast<QLineEdit *>(Box("ITEM_NAME"));
    ASSERT_NE(title, nullptr);
    title->selectAll();
    QTest::keyClick(title, Qt::Key_Backspace);
    TypeInto(Box("MODEL"), "D1-mk2");
    messages.texts.clear();
    messages.QueueAnswer(MbYes);
    Close(CloseBy::Escape, Box("MODEL"));
    EXPECT_EQ(messages.texts, (QStringList{kQuestion, "WARNING! The TITLE field cannot be empty."}));
    EXPECT_TRUE(lib->isVisible());
    EXPECT_EQ(qobject_cast<QLineEdit *>(Box("MODEL"))->text(), "D1-mk2");
    EXPECT_EQ(Value("SELECT MODEL FROM INVENTORY WHERE IDNO=1"), "D1");
}

// A refused barcode: told, nothing written, and the window keeps what was typed to be mended.
TEST_F(LibCloseTest, ASaveTheDatabaseRefusesKeepsTheWindowAndWhatWasTyped)
{
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL) VALUES (12, 1, 'B012', 'SN12')");
    DM->UpgradeIndexes();
    OpenLib();
    MoveTo("11");
    TypeInto(Box("MODEL"), "D1-mk2");
    TypeInto(Box("BARCODE", true), "b012");
    messages.texts.clear();
    messages.QueueAnswer(MbYes);
    Close(CloseBy::Escape, Box("BARCODE", true));
    ASSERT_EQ(messages.texts.size(), 2);
    EXPECT_EQ(messages.texts[0], kQuestion);
    EXPECT_TRUE(messages.texts[1].startsWith("The barcode \"b012\" cannot be used: copy 12 holds \"B012\""));
    EXPECT_TRUE(lib->isVisible());
    EXPECT_EQ(lib->StatusText(), "ERROR! Item changes could not be saved.");
    EXPECT_EQ(Value("SELECT MODEL FROM INVENTORY WHERE IDNO=1"), "D1");
    EXPECT_EQ(qobject_cast<QLineEdit *>(Box("MODEL"))->text(), "D1-mk2");
    EXPECT_EQ(qobject_cast<QLineEdit *>(Box("BARCODE", true))->text(), "b012");

    // Mended and saved by "Save": nothing is left to ask about.
    TypeInto(Box("BARCODE", true), "B013");
    lib->Module<TQuickPanes>()->BitBtn20->click();
    EXPECT_EQ(lib->StatusText(), "Item Changes saved.");
    EXPECT_EQ(Value("SELECT BARCODE FROM ITEMS WHERE ID=11"), "B013");
    EXPECT_EQ(Value("SELECT MODEL FROM INVENTORY WHERE IDNO=1"), "D1-mk2");
    messages.texts.clear();
    Close(CloseBy::Escape, Box("MODEL"));
    EXPECT_FALSE(lib->isVisible());
    EXPECT_EQ(messages.texts, QStringList());
}

TEST_F(LibCloseTest, TheQuestionAsShownHasItsThreeAnswersUncut)
{
    for (const auto &[question, picture] : {std::pair{kQuestion, "inventory-close-question.png"},
                                            std::pair{kRowQuestion, "inventory-row-question.png"}}) {
        const auto box = CreateMessageBox(MsgKind::Confirmation, question, MbYes | MbNo | MbCancel, nullptr);
        box->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->text(), QString(question).replace('\r', '\n'));
        EXPECT_EQ(box->buttons().size(), 3);
        EXPECT_EQ(testsupport::CutTextReport(box.get()), "");
        EXPECT_TRUE(testsupport::SaveScreenshot(box->grab(), ScreenshotDir() + picture));
    }
}

// Another row or copy chosen with the mouse over typed changes (saved and refused, or never
// saved): the question comes first. Cancel keeps the row and what was typed, No shows the other
// row with nothing written, Yes saves and then shows it.
TEST_F(LibCloseTest, ChoosingAnotherRowAsksBeforeTypedChangesGo)
{
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL) VALUES (12, 1, 'B012', 'SN12')");
    Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODEL) VALUES (2, 'Saw', 'S1')");
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL) VALUES (21, 2, 'B021', 'SN21')");
    DM->UpgradeIndexes();
    struct Case {
        const char *what;
        bool copiesGrid;   // the copy chosen in the copies grid, else the row in the main grid
        bool refusedFirst; // a save refused (a barcode another copy holds) before the choice
        int answer;
        const char *shown; // the copy current afterwards
        bool saved;
    } cases[] = {
        {"a row, Cancel", false, false, MbCancel, "11", false},
        {"a row, No", false, false, MbNo, "21", false},
        {"a row, Yes", false, false, MbYes, "21", true},
        {"a copy of the record, No", true, false, MbNo, "12", false},
        {"a row after a refused save, Cancel", false, true, MbCancel, "11", false},
        {"a row after a refused save, No", false, true, MbNo, "21", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sql("UPDATE INVENTORY SET MODEL='D1' WHERE IDNO=1");
        Sql("UPDATE ITEMS SET SERIAL='SN11', BARCODE='B011' WHERE ID=11");
        TypeChanges();
        if (c.refusedFirst) {
            TypeInto(Box("BARCODE", true), "b012");
            lib->Module<TQuickPanes>()->BitBtn20->click();
            ASSERT_EQ(lib->StatusText(), "ERROR! Item changes could not be saved.");
            messages.texts.clear();
        }
        messages.QueueAnswer(c.answer);
        QTableView *grid = c.copiesGrid ? lib->DBGrid2 : lib->DBGrid1;
        ClientDataSet &rows = c.copiesGrid ? DM->ClientDataSet4 : DM->ClientDataSet1;
        // The copies follow a move of the main grid once the moving stops: at the next turn here,
        // the wait being no part of what this test shows.
        lib->GridTimer->setInterval(0);
        ClickRow(grid, rows, c.copiesGrid ? "12" : "21");
        // The question comes once the click is done; wait for it and for the move it lets happen.
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(30000);
        while ((messages.texts.isEmpty() || CurrentCopy() != c.shown) && deadline.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_EQ(messages.texts, QStringList{kRowQuestion});
        EXPECT_EQ(CurrentCopy(), c.shown);
        EXPECT_EQ(Value("SELECT MODEL FROM INVENTORY WHERE IDNO=1"), c.saved ? "D1-mk2" : "D1");
        EXPECT_EQ(Value("SELECT SERIAL FROM ITEMS WHERE ID=11"), c.saved ? "SN11-new" : "SN11");
        if (c.answer == MbCancel) {
            EXPECT_EQ(qobject_cast<QLineEdit *>(Box("MODEL"))->text(), "D1-mk2");
            EXPECT_EQ(qobject_cast<QLineEdit *>(Box("SERIAL", true))->text(), "SN11-new");
            EXPECT_EQ(grid->currentIndex().row(), rows.RecNo() - 1) << "the grid shows the row kept";
        }
        lib.reset();
    }
}

} // namespace
