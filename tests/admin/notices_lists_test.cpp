// The notice template editor and the drop-down list editor of the options window, over the
// settings folder and the five list sets of a real database.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "admin/ddlistform.h"
#include "admin/emailmsgform.h"
#include "admin_fixture.h"
#include "core/datamodule/dropdownlist.h"
#include "core/files/folders.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/radiogroup.h"
#include "support/file_dialog_recorder.h"
#include "support/message_recorder.h"
#include "support/screenshot.h"

namespace {

// Files go in and come back as raw bytes, so the tests can check line ends and encodings exactly.
// DbDir is joined to the name directly and so has to end in a separator.
class NoticesListsTest : public testsupport::AdminFormTest {
protected:
    void Write(const QString &name, const QByteArray &bytes)
    {
        QFile f(DbDir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    QString Screenshots()
    {
        const QString dir = testsupport::BinDir() + "/../screenshots/";
        QDir().mkpath(dir);
        return dir;
    }
    // Texts are kept in the order shown, so the tests address them by index. An answer has to be
    // queued before the click that asks the question.
    testsupport::MessageRecorder messages;
};

// The radio index picks the template: 0 is email_reserve.txt, 1 email_overdue.txt, 2
// email_outstanding.txt, 3 prt_reserve.txt and 4 prt_overdue.txt. Each switch loads that file into
// the memo, and Save writes the memo to the file of the current index.
TEST_F(NoticesListsTest, TemplatesLoadKeepAndSave)
{
    Write("email_reserve.txt", "Reserved: {TITLE}\r\nCome soon.\r\n");
    Write("email_overdue.txt", "Overdue\nPlease return.\n");
    Write("email_outstanding.txt", "");
    // The literal is split before the "e" because a hex escape takes every hex digit that follows;
    // unsplit, \xDF and "e" would be read as one escape.
    Write("prt_overdue.txt", "Sch\xF6ne Gr\xFC\xDF" "e\n"); // Windows-1252
    TEmailMsgForm f;
    f.show();
    EXPECT_EQ(f.windowTitle(), "Edit Notification Messages");
    // The CRLF pairs arrive as plain line feeds, and the final line end does not show as an empty
    // last line.
    EXPECT_EQ(f.Memo1->toPlainText(), "Reserved: {TITLE}\nCome soon.");

    f.RadioGroup1->SetItemIndex(4);
    EXPECT_EQ(f.Memo1->toPlainText(), QString::fromUtf8("Schöne Grüße"));
    f.RadioGroup1->SetItemIndex(2);
    EXPECT_EQ(f.Memo1->toPlainText(), "") << "an empty file empties the memo";

    // With no "prt_reserve.txt" the overdue text stays, and Save creates the file with it.
    f.RadioGroup1->SetItemIndex(1);
    f.RadioGroup1->SetItemIndex(3);
    EXPECT_EQ(f.Memo1->toPlainText(), "Overdue\nPlease return.");
    messages.QueueAnswer(MbNo);
    f.BitBtn2->click();
    EXPECT_EQ(messages.texts.value(0), "Are you sure you want to save this message?");
    EXPECT_FALSE(QFile::exists(DbDir + "prt_reserve.txt")) << "No writes nothing";
    messages.QueueAnswer(MbYes);
    f.BitBtn2->click();
    // The memo text has no final line end, yet the saved file does.
    EXPECT_EQ(Read(DbDir + "prt_reserve.txt"), "Overdue\nPlease return.\n");

    // A file that cannot be written is named in the error; the memo keeps its text.
    ASSERT_TRUE(QFile::remove(DbDir + "prt_overdue.txt"));
    // A folder with the template's name makes opening it for writing fail whatever the user's
    // rights. The file has to be removed first, since a folder cannot take the name of an existing
    // file.
    ASSERT_TRUE(QDir().mkpath(DbDir + "prt_overdue.txt"));
    f.RadioGroup1->SetItemIndex(4);
    messages.QueueAnswer(MbYes);
    f.BitBtn2->click();
    EXPECT_TRUE(messages.texts.last().startsWith("ERROR! ")) << messages.texts.last().toStdString();
    EXPECT_TRUE(messages.texts.last().contains("prt_overdue.txt"));
    EXPECT_EQ(f.Memo1->toPlainText(), "Overdue\nPlease return.");

    f.RadioGroup1->SetItemIndex(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), Screenshots() + "notification-messages.png"));
}

// Ticks the box of the second confirmation and accepts it.
class ConfirmYes : public QObject {
public:
    // As a filter on the application it sees events of objects made later, so it can be in place
    // before the dialog exists. It has to live until the click that opens the dialog returns.
    ConfirmYes() { qApp->installEventFilter(this); }
    ~ConfirmYes() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *form = qobject_cast<TConfirmForm *>(watched);
        if (event->type() == QEvent::Show && form) {
            QPointer<TConfirmForm> dialog(form);
            // The zero timer puts the click off until an event loop runs, after the show event has
            // been handled. The QPointer turns null if the dialog is destroyed before that, and
            // passing this as context drops the call if the filter goes first.
            QTimer::singleShot(0, this, [dialog] {
                if (!dialog)
                    return;
                dialog->CheckBox1->setChecked(true);
                dialog->OKBtn->click();
            });
        }
        return false;
    }
};

class DDListFormTest : public NoticesListsTest {
protected:
    void SetUp() override
    {
        NoticesListsTest::SetUp();
        CreateDropdownFieldLists(DbDir);
    }
    // The row doubles as the field index passed to the list class; -1 means that the column is not
    // listed.
    int Row(TDDListForm &f, const QString &column)
    {
        const auto found = f.FieldLB->findItems(column, Qt::MatchExactly);
        return found.isEmpty() ? -1 : f.FieldLB->row(found.first());
    }
    // The row has to exist, because item() returns null outside the list. It is made current first
    // so that the form's memo and radio group belong to the field being changed.
    void Check(TDDListForm &f, int row, bool on)
    {
        f.FieldLB->setCurrentRow(row);
        f.FieldLB->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
};

TEST_F(DDListFormTest, ListsAreMadeTypedFilledAndRemovedAtOnce)
{
    TDDListForm f;
    f.show();
    EXPECT_EQ(f.DbCB->count(), 5);
    EXPECT_EQ(f.DbCB->currentText(), "INVENTORY");
    TDropDownListClass *lst = DropdownFieldLists().LibDropdownFieldList.get();
    ASSERT_EQ(f.lst, lst);

    const int notes = Row(f, "NOTES");
    ASSERT_GE(notes, 0);
    // The refused field has its box cleared again by the form, and no list is made for it.
    Check(f, notes, true);
    EXPECT_EQ(messages.texts.value(0), "WARNING! Only Single-line Character Fields can become dropdown lists!");
    EXPECT_EQ(f.FieldLB->item(notes)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(lst->IsDropdown(notes));

    const int type = Row(f, "TYPE");
    f.FieldLB->setCurrentRow(type);
    f.Memo1->setPlainText("A\n\nB");
    f.SaveItemsBtn->click();
    EXPECT_EQ(messages.texts.value(1), "You have to check this item first in order to create a Dropdown List!");
    Check(f, type, true);
    EXPECT_EQ(lst->DropdownMode(type), 1);
    EXPECT_EQ(f.RadioGroup1->ItemIndex(), 1);
    // The text is set again so that the save does not depend on what checking the row left in the
    // memo. The blank line between A and B is dropped on saving.
    f.Memo1->setPlainText("A\n\nB");
    f.SaveItemsBtn->click();
    QStringList items;
    lst->GetListItems(type, items);
    EXPECT_EQ(items, QStringList({"A", "B"}));
    EXPECT_EQ(Read(lst->ListFileName(type)), "A\nB\n");
    // The new mode reaches the list at once, without a click on Save Items.
    f.RadioGroup1->SetItemIndex(2);
    EXPECT_EQ(lst->DropdownMode(type), 2);

    // Unchecked and checked again: an empty Editable list, the value file still on disk.
    Check(f, type, false);
    EXPECT_FALSE(lst->IsDropdown(type));
    Check(f, type, true);
    // Starting with "x" proves that GetListItems empties the list it is given, rather than leaving
    // it alone when there is nothing to add.
    items = {"x"};
    lst->GetListItems(type, items);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(lst->DropdownMode(type), 1);
    EXPECT_EQ(f.Memo1->toPlainText(), "");
    EXPECT_TRUE(QFile::exists(lst->ListFileName(type)));
    EXPECT_EQ(Read(lst->ListFileName(type)), "A\nB\n");
}

TEST_F(DDListFormTest, FilesInAndOutAndDeleteAll)
{
    TDDListForm f;
    f.show();
    TDropDownListClass *lst = f.lst;
    const int type = Row(f, "TYPE");
    Check(f, type, true);
    Write("types.txt", "Drill\nSaw\n");
    testsupport::FileDialogRecorder dialogs;
    dialogs.QueueAnswer(DbDir + "types.txt");
    f.LoadFromFileBtn->click();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].Caption, "Load List Items from Text File");
    EXPECT_EQ(dialogs.requests[0].Dir, DbDir);
    EXPECT_EQ(f.Memo1->toPlainText(), "Drill\nSaw");
    QStringList items;
    lst->GetListItems(type, items);
    EXPECT_TRUE(items.isEmpty()) << "nothing stored before Save Items";
    f.SaveItemsBtn->click();

    dialogs.QueueAnswer(DbDir + "out.txt");
    f.SaveToFileBtn->click();
    EXPECT_EQ(dialogs.requests[1].Caption, "Save List Items to Text File");
    EXPECT_EQ(Read(DbDir + "out.txt"), "Drill\nSaw\n");

    {
        // The filter works only inside this block, so it answers the confirmation of this one
        // click.
        ConfirmYes yes;
        f.DeleteAllBtn->click();
    }
    EXPECT_EQ(f.Memo1->toPlainText(), "");
    lst->GetListItems(type, items);
    EXPECT_TRUE(items.isEmpty());

    // The memo is refilled for the picture only; nothing is saved after this.
    f.Memo1->setPlainText("Drill\nSaw");
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), Screenshots() + "dropdown-lists.png"));
}

} // namespace
