// "Custom Views", "Save Custom View" and "Custom View Assistant" over the sample library: the
// table lists, the join proposal and the built text, a view displayed, refused and saved, the
// order of the saved views, and the menu's window codes.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "core/files/catalogues.h"
#include "core/files/folders.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/radiogroup.h"
#include "reports/cviewform.h"
#include "reports/cviewsave.h"
#include "reports/registerwindows.h"
#include "reports/sqlform.h"
#include "support/file_bytes.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"

namespace {

// Runs f on the modal dialog of type D once it is shown.
template <class D>
void WhenShown(std::function<void(D *)> f)
{
    // The call only queues f, so it has to come before the click that opens the dialog: the click
    // blocks in the dialog's own event loop, and the zero timer fires inside that loop. f is
    // captured by copy because WhenShown has returned by then. A failed assertion here leaves only
    // the lambda, so f is not run on a dialog of another type.
    QTimer::singleShot(0, [f] {
        auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        f(d);
    });
}

using testsupport::ReadAll;

// Matches the whole text, not a part of it, and gives null when no entry has it, which lets the
// tests also assert that an entry is absent.
QListWidgetItem *Item(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Sets the state as a click on the box would, and a changed state makes the list emit itemChanged.
// A missing entry fails the test but returns only from this helper; the calling test goes on.
void Check(QListWidget *list, const QString &text, bool on = true)
{
    QListWidgetItem *item = Item(list, text);
    ASSERT_NE(item, nullptr) << text.toStdString();
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// The texts come in row order, whatever order they were checked in, so expected lists must follow
// the list's own order.
QStringList CheckedTexts(QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            texts << list->item(i)->text();
    return texts;
}

class CustomViewsTest : public testsupport::SampleLibraryTest {
protected:
    // The base class prepares the library first. The registration gives
    // ChildWindow::TCustomViewForm its opener, which the menu test at the end needs when it opens
    // the window through ExecChildWindow.
    void SetUp() override
    {
        SampleLibraryTest::SetUp();
        RegisterReportsWindows();
    }
    TCatalogues Cat() const { return Catalogues(); }
    // Reads the stored names rather than a window's list. They come in stored order, which the
    // tests on moving and overwriting compare, and only from "VIEWS", so entries saved under
    // "Reports" do not appear.
    QStringList ViewNames() const
    {
        QStringList names;
        Cat().GetCustomViewNames(&names, "VIEWS");
        return names;
    }
    QString ViewSQL(const QString &name) const
    {
        QString sql;
        Cat().LoadCustomView(sql, name, "VIEWS");
        return sql;
    }
    // Saves the window's text through "Save View", typing name into the dialog.
    void SaveAs(TCustomViewForm &form, const QString &name)
    {
        // Queued before the click below, which returns only after the dialog has closed; the
        // caller can then check the catalogue straight away.
        WhenShown<TSaveCustomViewForm>([name](TSaveCustomViewForm *d) {
            d->Edit1->setText(name);
            d->SaveBtn->click();
        });
        form.SaveBtn->click();
    }
    // Collects the texts and kinds of the messages and supplies queued answers to questions. Each
    // test gets a new fixture, so it starts with empty lists.
    testsupport::MessageRecorder messages;
};

// ---- the assistant ---------------------------------------------------------------------------

TEST_F(CustomViewsTest, AssistantListsTheUserTablesAndJoinsItemsWithInventoryOnIdno)
{
    TSQLForm form;
    form.show();
    ASSERT_NE(Item(form.Table1LB, "ITEMS"), nullptr);
    EXPECT_NE(Item(form.Table2LB, "INVENTORY"), nullptr);
    // Firebird's system tables carry the prefix RDB$.
    EXPECT_TRUE(form.Table1LB->findItems("RDB$", Qt::MatchStartsWith).isEmpty()) << "user tables only";
    QStringList tables;
    for (int i = 0; i < form.Table1LB->count(); ++i)
        tables << form.Table1LB->item(i)->text();
    // The comparison is with a sorted copy, so the test depends on the order and not on which
    // tables the sample library holds.
    QStringList sorted = tables;
    sorted.sort();
    EXPECT_EQ(tables, sorted);
    EXPECT_TRUE(CheckedTexts(form.Table1LB).isEmpty()) << "nothing checked at opening";
    EXPECT_FALSE(form.JoinPanel->isVisibleTo(&form));

    // Index 1 is the join and index 0 the single table. In join mode the column entries carry an
    // alias, A for the first table and B for the second.
    form.JoinRG->SetItemIndex(1);
    EXPECT_TRUE(form.JoinPanel->isVisibleTo(&form));
    Check(form.Table1LB, "ITEMS");
    EXPECT_EQ(form.FieldsLB->item(0)->text(), "A.*");
    Check(form.Table2LB, "INVENTORY");
    // The proposal names the shared column without aliases; the built text adds them, so IDNO=IDNO
    // becomes A.IDNO=B.IDNO.
    EXPECT_EQ(form.JoinEd->text(), "IDNO=IDNO");
    EXPECT_EQ(CheckedTexts(form.FieldsLB), (QStringList{"A.*", "B.*"}));
    EXPECT_NE(Item(form.FieldsLB, "B.ITEM_NAME"), nullptr);
    EXPECT_NE(Item(form.WhereFieldsLB, "B.ITEM_NAME"), nullptr);
    EXPECT_EQ(form.OrderLB->count(), form.WhereFieldsLB->count());
    testsupport::SaveScreenshot(form.grab(), ScreenshotDir() + "sqlform_join.png");

    form.UpdateViewBtn->click();
    const QString sql = form.SQLExprMemo->toPlainText();
    EXPECT_EQ(sql, "SELECT A.*, B.* FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO");
    // Running the text shows that the database accepts it, which comparing strings cannot. The
    // join is an inner one, so a copy without a matching record would be missing from the 7 rows.
    DM->ExecQueryTmp(sql);
    EXPECT_EQ(DM->TmpClientDataSet.RecordCount(), 7) << "every copy with its record";

    // Choosing the first table again as the second leaves the second unchecked.
    Check(form.Table2LB, "ITEMS");
    EXPECT_TRUE(CheckedTexts(form.Table2LB).isEmpty());
    EXPECT_EQ(form.JoinField2LB->count(), 0);
    form.UpdateViewBtn->click();
    EXPECT_EQ(form.SQLExprMemo->toPlainText(), "") << "no join without a second table";

    // Back to one table: the entries lose the join's alias, so the text names no "A.".
    Check(form.Table2LB, "INVENTORY");
    // ITEMS stays checked in the first list through the switch. Only the second table is dropped
    // and the entries are renamed, "A.*" to "*", which is why the next build gives a plain select
    // from ITEMS.
    form.JoinRG->SetItemIndex(0);
    EXPECT_FALSE(form.JoinPanel->isVisibleTo(&form));
    EXPECT_TRUE(CheckedTexts(form.Table2LB).isEmpty());
    EXPECT_EQ(form.FieldsLB->item(0)->text(), "*");
    EXPECT_EQ(Item(form.FieldsLB, "B.ITEM_NAME"), nullptr);
    form.UpdateViewBtn->click();
    EXPECT_EQ(form.SQLExprMemo->toPlainText(), "SELECT * FROM ITEMS");
}

TEST_F(CustomViewsTest, AssistantBuildsAOneTableViewWithConditionsOrderAndRange)
{
    TSQLForm form;
    form.show();
    Check(form.Table1LB, "BORROWERS");
    EXPECT_EQ(CheckedTexts(form.FieldsLB), QStringList{"*"});
    form.UpdateViewBtn->click();
    EXPECT_EQ(form.SQLExprMemo->toPlainText(), "SELECT * FROM BORROWERS");

    // Checking a table checks "*" by default. The first column chosen takes its place, and a
    // second column is added to the first.
    Check(form.FieldsLB, "NAME");
    Check(form.FieldsLB, "STATUS");
    EXPECT_EQ(CheckedTexts(form.FieldsLB), (QStringList{"NAME", "STATUS"})) << "a column unchecks *";

    form.PageControl1->setCurrentIndex(2);
    form.WhereFieldsLB->setCurrentItem(Item(form.WhereFieldsLB, "NAME"));
    form.OperatorCB->setCurrentText("=");
    // No value has been entered yet, so the update is refused with a warning and no half condition
    // reaches the memo.
    form.UpdateBtn->click();
    EXPECT_EQ(messages.texts, QStringList{"WARNING! Value edit box cannot be empty."});
    EXPECT_EQ(form.WhereMemo->toPlainText(), "");
    form.ValueEd->setText("O'Brien");
    form.UpdateBtn->click();
    // LIKE puts the value between percent signs, so n becomes '%n%'. The column is still NAME, so
    // this condition takes the place of the one on O'Brien instead of joining it.
    form.OperatorCB->setCurrentText("LIKE");
    form.ValueEd->setText("n");
    form.UpdateBtn->click(); // replaces the condition on NAME
    form.WhereFieldsLB->setCurrentItem(Item(form.WhereFieldsLB, "STATUS"));
    form.OperatorCB->setCurrentText("=");
    form.ValueEd->setText("Active");
    // Index 1 is OR. The connector stands in front of the condition being added, so the first
    // condition has none.
    form.AndOrRG->SetItemIndex(1);
    form.UpdateBtn->click();
    EXPECT_EQ(form.WhereMemo->toPlainText(), "NAME LIKE '%n%'\nOR STATUS='Active'");

    form.PageControl1->setCurrentIndex(3);
    Check(form.OrderLB, "BOR_IDNO");
    Check(form.OrderLB, "NAME");
    EXPECT_EQ(CheckedTexts(form.OrderLB), QStringList{"NAME"}) << "one order entry at a time";
    form.OrderRG->SetItemIndex(1);
    // The page is made current before the panel is checked: isVisibleTo is false for a widget on a
    // hidden tab page, so on another page the first check would prove nothing.
    form.PageControl1->setCurrentIndex(4);
    EXPECT_FALSE(form.RangePanel->isVisibleTo(&form));
    form.ScopeRG->SetItemIndex(1);
    EXPECT_TRUE(form.RangePanel->isVisibleTo(&form));
    // ROWS counts from 1 and includes both ends, so 1 TO 3 gives three rows as long as at least
    // three borrowers match. The line break between the conditions goes into the statement as
    // plain white space.
    form.FirstEd->setText("1");
    form.LastEd->setText("3");
    form.UpdateViewBtn->click();
    const QString sql = form.SQLExprMemo->toPlainText();
    EXPECT_EQ(sql, "SELECT NAME, STATUS FROM BORROWERS WHERE NAME LIKE '%n%'\nOR STATUS='Active' "
                   "ORDER BY NAME DESC ROWS 1 TO 3");
    testsupport::SaveScreenshot(form.grab(), ScreenshotDir() + "sqlform_built.png");
    DM->ExecQueryTmp(sql);
    EXPECT_EQ(DM->TmpClientDataSet.RecordCount(), 3);

    form.ClearViewBtn->click();
    EXPECT_EQ(form.SQLExprMemo->toPlainText(), "");
    form.ClearBtn->click();
    EXPECT_EQ(form.WhereMemo->toPlainText(), "");
}

TEST_F(CustomViewsTest, AQuotedValueBuildsAViewThatRuns)
{
    // A doubled quote inside an SQL literal stands for one, so the stored name is Dana O'Brien.
    // The assistant gets the name with its single quote and has to double it again, or the literal
    // would end after the O.
    DM->DeleteOrUpdateQuery("UPDATE BORROWERS SET NAME = 'Dana O''Brien' WHERE BOR_IDNO = 4");
    TSQLForm form;
    form.show();
    Check(form.Table1LB, "BORROWERS");
    form.WhereFieldsLB->setCurrentItem(Item(form.WhereFieldsLB, "NAME"));
    form.OperatorCB->setCurrentText("=");
    form.ValueEd->setText("Dana O'Brien");
    form.UpdateBtn->click();
    form.UpdateViewBtn->click();
    EXPECT_EQ(form.SQLExprMemo->toPlainText(), "SELECT * FROM BORROWERS WHERE NAME='Dana O''Brien'");
    DM->ExecQueryTmp(form.SQLExprMemo->toPlainText());
    EXPECT_EQ(DM->TmpClientDataSet.RecordCount(), 1);
}

// ---- the custom views window --------------------------------------------------------------------

TEST_F(CustomViewsTest, DisplayFillsTheGridWith200PixelColumns)
{
    // Saved before the window is created, so that its list holds two entries: the one for a new
    // view and "Records".
    Cat().SaveCustomView("SELECT IDNO, ITEM_NAME FROM INVENTORY ORDER BY IDNO", "Records", "VIEWS");
    TCustomViewForm form;
    form.show();
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    ASSERT_EQ(form.ComboBox1->count(), 2);
    EXPECT_EQ(form.ComboBox1->itemText(0), "NEW Custom View");
    EXPECT_EQ(form.ComboBox1->currentIndex(), 0);
    EXPECT_TRUE(form.AssistantBtn->isEnabled());
    EXPECT_EQ(form.AssistantBtn->toolTip(), "Create SQL Query");
    EXPECT_EQ(form.DBGrid1->model(), nullptr);

    form.ComboBox1->setCurrentIndex(1);
    // The handler is called by hand because a choice made in code does not emit the activated
    // signal that a user's choice does.
    form.ComboBox1Change();
    EXPECT_FALSE(form.AssistantBtn->isEnabled());
    EXPECT_EQ(form.Memo1->toPlainText(), "SELECT IDNO, ITEM_NAME FROM INVENTORY ORDER BY IDNO");
    form.DisplayBtn->click();
    ASSERT_NE(form.DBGrid1->model(), nullptr);
    EXPECT_EQ(form.DBGrid1->model()->rowCount(), 6);
    ASSERT_EQ(form.DBGrid1->model()->columnCount(), 2);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(form.DBGrid1->columnWidth(c), 200);
    EXPECT_EQ(form.DBGrid1->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(form.DBGrid1->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    testsupport::SaveScreenshot(form.grab(), ScreenshotDir() + "customviews.png");

    // Going back to the first entry has to clear both the text and the grid; otherwise the rows of
    // "Records" would stand under an empty definition.
    form.ComboBox1->setCurrentIndex(0);
    form.ComboBox1Change();
    EXPECT_EQ(form.Memo1->toPlainText(), "");
    EXPECT_EQ(form.DBGrid1->model(), nullptr) << "a new view starts without rows";
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
}

TEST_F(CustomViewsTest, AStatementAsAViewShowsTheErrorAndChangesNothing)
{
    const int before = Value("SELECT COUNT(*) FROM INVENTORY").toInt();
    // With no records to begin with, the check that DELETE removed nothing would pass whatever
    // happened.
    ASSERT_GT(before, 0);
    TCustomViewForm form;
    form.show();
    // Two statements that would change data and one select from a table that does not exist. Each
    // must give exactly one error and leave the window open; the lists are emptied on every round
    // so that a message is counted for its own statement.
    for (const char *sql : {"DELETE FROM INVENTORY", "UPDATE INVENTORY SET ITEM_NAME = 'x'", "SELECT * FROM NOWHERE"}) {
        messages.texts.clear();
        form.Memo1->setPlainText(sql);
        form.DisplayBtn->click();
        EXPECT_EQ(messages.kinds, QList<MsgKind>{MsgKind::Error}) << sql;
        EXPECT_TRUE(form.isVisible());
        messages.kinds.clear();
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM INVENTORY").toInt(), before);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME = 'x'").toInt(), 0);
}

TEST_F(CustomViewsTest, SavingUnderAnExistingNameKeepsItsPlaceWithTheNewText)
{
    // RDB$DATABASE is Firebird's system table with a single row, so these are valid views. The
    // numbers 1, 2 and 3 tell which text belongs to which name.
    Cat().SaveCustomView("SELECT 1 FROM RDB$DATABASE", "First", "VIEWS");
    Cat().SaveCustomView("SELECT 2 FROM RDB$DATABASE", "Second", "VIEWS");
    Cat().SaveCustomView("SELECT 3 FROM RDB$DATABASE", "Third", "VIEWS");
    TCustomViewForm form;
    form.show();
    form.Memo1->setPlainText("SELECT * FROM KITS");
    SaveAs(form, "Second");
    EXPECT_EQ(ViewNames(), (QStringList{"First", "Second", "Third"}));
    EXPECT_EQ(ViewSQL("Second"), "SELECT * FROM KITS");
    EXPECT_EQ(form.ComboBox1->currentIndex(), -1) << "no view chosen after saving";
    // Three views and the entry for a new one: the second save replaced "Second" and did not
    // append another.
    EXPECT_EQ(form.ComboBox1->count(), 4);
    EXPECT_EQ(form.Memo1->toPlainText(), "SELECT * FROM KITS");

    // The equals sign is dropped from the name, so "a=b" is stored as "ab". The next name, " ; ",
    // has nothing left after the same cleaning and counts as empty.
    SaveAs(form, "a=b");
    EXPECT_EQ(ViewNames(), (QStringList{"First", "Second", "Third", "ab"}));
    SaveAs(form, " ; ");
    SaveAs(form, "");
    EXPECT_EQ(ViewNames().size(), 4) << "an empty name saves nothing";
    form.Memo1->clear();
    SaveAs(form, "Empty");
    EXPECT_FALSE(ViewNames().contains("Empty")) << "an empty view saves nothing";
}

TEST_F(CustomViewsTest, ACommentedViewOfThreeLinesReadsBackAndRunsWithTheSameRows)
{
    const QString sql = "SELECT IDNO, ITEM_NAME -- the names\n"
                        "FROM INVENTORY WHERE ITEM_NAME <> '--' -- not the dashes */\n"
                        "ORDER BY IDNO";
    TCustomViewForm form;
    form.show();
    form.Memo1->setPlainText(sql);
    form.DisplayBtn->click();
    const int rows = form.DBGrid1->model()->rowCount();
    ASSERT_EQ(rows, 6);
    SaveAs(form, "Commented");
    EXPECT_FALSE(ViewSQL("Commented").contains('\n'));

    form.ComboBox1->setCurrentIndex(form.ComboBox1->findText("Commented"));
    form.ComboBox1Change();
    EXPECT_EQ(form.Memo1->toPlainText(), "SELECT IDNO, ITEM_NAME /* the names*/ FROM INVENTORY WHERE ITEM_NAME <> '--' "
                                         "/* not the dashes * /*/ ORDER BY IDNO");
    // The stored form must still run: the same 6 rows and no error message show that the rewritten
    // comments cut nothing off the statement.
    form.DisplayBtn->click();
    EXPECT_EQ(form.DBGrid1->model()->rowCount(), rows);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
}

TEST_F(CustomViewsTest, TheAssistantFillsTheDefinitionOnOK)
{
    TCustomViewForm form;
    form.show();
    // UpdateViewBtn builds the text that OK hands over, so it is clicked first.
    WhenShown<TSQLForm>([](TSQLForm *a) {
        Check(a->Table1LB, "KITS");
        a->UpdateViewBtn->click();
        a->OKBtn->click();
    });
    form.AssistantBtn->click();
    EXPECT_EQ(form.Memo1->toPlainText(), "SELECT * FROM KITS");

    // Another table is chosen this time, so that a text carried over in spite of Cancel would be
    // noticed.
    WhenShown<TSQLForm>([](TSQLForm *a) {
        Check(a->Table1LB, "ITEMS");
        a->UpdateViewBtn->click();
        a->CancelBtn->click();
    });
    form.AssistantBtn->click();
    EXPECT_EQ(form.Memo1->toPlainText(), "SELECT * FROM KITS") << "Cancel keeps the text";
}

TEST_F(CustomViewsTest, SaveDialogOrdersPreviewsAndDeletesTheViews)
{
    Cat().SaveCustomView("SELECT 1 FROM RDB$DATABASE", "First", "VIEWS");
    Cat().SaveCustomView("SELECT 2 FROM RDB$DATABASE", "Second", "VIEWS");
    Cat().SaveCustomView("SELECT 3 FROM RDB$DATABASE", "Third", "VIEWS");
    // Stored under another category, this entry must not be listed here, which is why the dialog
    // shows three views, and it must survive the deletion below.
    Cat().SaveCustomView("SELECT * FROM LOAN", "Loans", "Reports");
    TSaveCustomViewForm dialog;
    dialog.show();
    ASSERT_EQ(dialog.ListBox1->count(), 3);
    EXPECT_TRUE(dialog.Memo1->isReadOnly());

    dialog.ListBox1->setCurrentRow(0);
    dialog.ListBox1Click();
    EXPECT_EQ(dialog.Edit1->text(), "First");
    EXPECT_EQ(dialog.Memo1->toPlainText(), "SELECT 1 FROM RDB$DATABASE");
    // The whole file is compared byte by byte, so even a rewrite that keeps the order but alters
    // the file would be noticed.
    const QByteArray file = ReadAll(DbDir + "custview.ini");
    dialog.MoveUpBtn->click();
    EXPECT_EQ(ReadAll(DbDir + "custview.ini"), file) << "Move Up on the first changes nothing";
    dialog.ListBox1->setCurrentRow(2);
    dialog.MoveDownBtn->click();
    EXPECT_EQ(ReadAll(DbDir + "custview.ini"), file) << "Move Down on the last changes nothing";
    dialog.ListBox1Click();
    testsupport::SaveScreenshot(dialog.grab(), ScreenshotDir() + "savecustomview.png");

    // Third changes places with Second, and the selection goes with the moved view, so pressing
    // the button again would move the same one.
    dialog.ListBox1->setCurrentRow(2);
    dialog.MoveUpBtn->click();
    EXPECT_EQ(ViewNames(), (QStringList{"First", "Third", "Second"}));
    EXPECT_EQ(dialog.ListBox1->currentItem()->text(), "Third");
    // Row 0 now holds First; moving it down gives Third, First, Second. The text is checked as
    // well, since a view has to move together with its definition.
    dialog.ListBox1->setCurrentRow(0);
    dialog.MoveDownBtn->click();
    EXPECT_EQ(ViewNames(), (QStringList{"Third", "First", "Second"}));
    EXPECT_EQ(ViewSQL("First"), "SELECT 1 FROM RDB$DATABASE");

    // Answers are queued before the click because the question is asked while the click is being
    // handled. Row 1 is First, and it is still selected after No, so the second click deletes it
    // without choosing it again.
    messages.QueueAnswer(MbNo);
    dialog.ListBox1->setCurrentRow(1);
    dialog.DeleteBtn->click();
    EXPECT_EQ(messages.texts, QStringList{"Are you sure you want to DELETE the selected View?"});
    EXPECT_EQ(ViewNames().size(), 3);
    messages.QueueAnswer(MbYes);
    dialog.DeleteBtn->click();
    EXPECT_EQ(ViewNames(), (QStringList{"Third", "Second"}));
    EXPECT_EQ(dialog.ListBox1->count(), 2);
    QStringList reports;
    Cat().GetCustomViewNames(&reports, "Reports");
    EXPECT_EQ(reports, QStringList{"Loans"}) << "the main window's categories stay";
}

TEST_F(CustomViewsTest, EveryMenuCommandClosesTheWindowWithItsCode)
{
    // This window is never shown; it only serves to read the menus. Each command keeps its window
    // code in the action's data.
    TCustomViewForm probe;
    QList<std::pair<QString, int>> commands;
    for (QAction *top : probe.MainMenu1->actions())
        for (QAction *a : top->menu()->actions())
            commands.append({top->text() + "/" + a->text(), a->data().toInt()});
    ASSERT_EQ(commands.size(), 32);
    EXPECT_EQ(commands.first(), std::make_pair(QString("Main/Check In / Check Out"), 10));
    EXPECT_EQ(commands.last(), std::make_pair(QString("Backup / Restore/View Last Restore Log"), 75));

    // Three commands from different menus stand for the rest; their codes are the ones the window
    // must hand back in its result.
    const struct {
        const char *menu;
        const char *item;
        int code;
    } cases[] = {{"Edit / View Database", "Loans", 47}, {"Main", "Patrons", 14}, {"Maintenance", "Audit Library", 65}};
    for (const auto &c : cases) {
        WhenShown<TCustomViewForm>([c](TCustomViewForm *form) {
            for (QAction *top : form->MainMenu1->actions())
                if (top->text() == c.menu)
                    for (QAction *a : top->menu()->actions())
                        if (a->text() == c.item)
                            a->trigger();
        });
        // A new result for each round, so a code left from the round before cannot satisfy the
        // check.
        TChildResult result;
        EXPECT_EQ(ExecChildWindow(ChildWindow::TCustomViewForm, nullptr, {}, &result), QDialog::Accepted) << c.item;
        EXPECT_EQ(result.WindowCode, c.code) << c.item;
    }
    // Closing by the button returns Rejected and leaves the code at 0, which tells the caller that
    // no other window was asked for.
    WhenShown<TCustomViewForm>([](TCustomViewForm *form) { form->CloseBtn->click(); });
    TChildResult closed;
    EXPECT_EQ(ExecChildWindow(ChildWindow::TCustomViewForm, nullptr, {}, &closed), QDialog::Rejected);
    EXPECT_EQ(closed.WindowCode, 0);
}

} // namespace
