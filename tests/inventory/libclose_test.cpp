// Closing the inventory window over Quick Edit changes the user typed and did not save: Escape,
// "Close" and the close box ask the one question; Cancel keeps the window and what was typed, No
// closes without writing, Yes saves (a save that fails keeps the window). Without changes the
// window closes as ever, with no question.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/datamodule/datamod.h"
#include "core/widgets/dbeditgrid.h"
#include "core/widgets/messageboxes.h"
#include "inventory/libform.h"
#include "tablewindow/quickpanes.h"
#include "libform_fixture.h"

namespace {

using testsupport::LibWindowTest;

const QString kQuestion = "Quick Edit has changes that are not saved.\rDo you want to save the changes before closing?";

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
    const auto box = CreateMessageBox(MsgKind::Confirmation, kQuestion, MbYes | MbNo | MbCancel, nullptr);
    box->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(), "Quick Edit has changes that are not saved.\nDo you want to save the changes before closing?");
    EXPECT_EQ(box->buttons().size(), 3);
    EXPECT_TRUE(box->grab().save(ScreenshotDir() + "inventory-close-question.png"));
}

} // namespace
