// "Change Field Names" over the sample library: columns renamed in a table and its twins with the
// settings files naming them, a refused statement leaving database and files as they were,
// names refused before anything runs, "Load Default", and the window reached through the
// registry.
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "core/datamodule/datamod.h"
#include "core/widgets/childwindows.h"
#include "reports/changefieldsform.h"
#include "reports/model/fieldrename.h"
#include "reports/model/labelrec.h"
#include "reports/registerwindows.h"
#include "support/file_dialog_recorder.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"

using testsupport::FileDialogRecorder;
using testsupport::MessageRecorder;

namespace {

// Gives each test its own sample library plus a set of settings files that mention CUSTOM1 in
// different places: inside SQL, as a key, as a line of its own and in a label. The helpers drive
// the window or read back files and columns, so a test can compare the state before and after a
// rename.
class ChangeFieldsTest : public testsupport::SampleLibraryTest {
protected:
    void SetUp() override
    {
        SampleLibraryTest::SetUp();
        // The template database apart from the open one, so that its names stay the standard ones.
        const QString blank = Path() + "blank.fdb";
        // QFile::copy carries over the permissions of its source, so the copy is made writable
        // explicitly in case the sample file is read-only.
        ASSERT_TRUE(QFile::copy(testsupport::SampleLibraryFile(), blank));
        QFile(blank).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // Closed before the path is changed, so that the connection does not stay on the database
        // it had open.
        dm_->BlankSQLConnection.Close();
        dm_->BlankSQLConnection.SetParam("Database", blank);

        Write("stat.ini", "[By shelf]\nSQL=SELECT CUSTOM1, COUNT(*) FROM INVENTORY GROUP BY CUSTOM1\n");
        Write("search.ini", "[Search]\nCUSTOM1=Shelf\n");
        Write("custview.ini", "[INVENTORY]\nCUSTOM1=SELECT ITEM_NAME, CUSTOM1 FROM INVENTORY\n");
        Write("filters.ini", "[INVENTORY]\nShelf A=CUSTOM1 = 'A'\n");
        // This file just lists a report by name; the columns are in Shelves.rpt below. labels.ini
        // and Spine.lab are paired in the same way.
        Write("reports.ini", "[INVENTORY]\nShelves=\n");
        Write("Shelves.rpt", "[Fields]\nITEM_NAME=2\nCUSTOM1=1\n");
        Write("labels.ini", "[INVENTORY]\nSpine=\n");
        Write("searchf.ini", "ITEM_NAME\nMODEL\nCUSTOM1\n");
        Write("isearch.txt", "ITEM_NAME\nMODEL\n");
        TLabelRec rec;
        // The "+ " in front of the column belongs to the label's field entry and has to survive
        // the rename, so the expected result is "+ SHELF".
        rec.fields = {"ITEM_NAME", "+ CUSTOM1"};
        rec.HiddenQuery = "SELECT * FROM INVENTORY ORDER BY CUSTOM1";
        ASSERT_TRUE(rec.SaveLabel(DbDir + "Spine.lab"));
    }
    // Replaces the whole file and writes the bytes without text conversion, which lets the tests
    // compare contents exactly. A failed ASSERT leaves just this helper; the calling test goes on.
    void Write(const QString &name, const QByteArray &bytes)
    {
        QFile f(DbDir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, so a missing file and an empty one look the
    // same here; Files() tells them apart by name.
    QByteArray Read(const QString &name)
    {
        QFile f(DbDir + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Snapshot of the names and bytes in the library folder, without subfolders. Comparing two
    // snapshots finds changed files as well as added or removed ones, such as a leftover temporary
    // file.
    QMap<QString, QByteArray> Files()
    {
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(DbDir).entryList(QDir::Files))
            files[name] = Read(name);
        return files;
    }
    // Asks the system tables rather than the data module, so cached field lists cannot hide the
    // real state. TRIM drops the blanks that pad names there, and the order is that of the columns
    // in the table.
    QStringList Columns(const QString &table)
    {
        QStringList names;
        for (const QVariantList &r : Rows("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                          "WHERE RDB$RELATION_NAME = ? ORDER BY RDB$FIELD_POSITION",
                                          {table}))
            names << r.value(0).toString();
        return names;
    }
    int LogRows() { return Value("SELECT COUNT(*) FROM LOG WHERE OPERATION = 'Field Names changed'").toInt(); }

    // Picks a table and calls the change handler directly, so the test does not depend on which
    // combo box signal the window listens to. A known table takes the wizard on to its second tab,
    // index 1.
    std::unique_ptr<TChangeFieldsForm> Open(const QString &table)
    {
        auto form = std::make_unique<TChangeFieldsForm>();
        form->show();
        QCoreApplication::processEvents();
        form->DbListCB->setCurrentIndex(form->DbListCB->findText(table));
        form->DbListCBChange();
        return form;
    }
    // "Update" on the line of a column with a typed name.
    static void Propose(TChangeFieldsForm &form, const QString &column, const QString &newName)
    {
        // The list shows proposed names in place of the old ones, so a column already renamed must
        // be looked up by its proposed name. The exact match keeps CUSTOM1 from also finding a
        // longer name that begins with it.
        const QList<QListWidgetItem *> found = form.ListBox1->findItems(column, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << column.toStdString();
        form.ListBox1->setCurrentItem(found.first());
        form.Edit1->setText(newName);
        form.UpdateBtn->click();
    }
    // Expects the wizard on tab 1, because Next has to lead to tab 2, where the rename is applied.
    // After an apply that leaves the window on tab 2, a test must go back to tab 1 first.
    static void Apply(TChangeFieldsForm &form)
    {
        form.NextBtn->click();
        ASSERT_EQ(form.PageControl1->currentIndex(), 2);
        form.ApplyBtn->click();
    }
};

TEST_F(ChangeFieldsTest, RenamesTheTableItsTwinsAndEverySettingsFileNamingTheColumn)
{
    // A dataset of the table with the old column list cached on its connection.
    ASSERT_TRUE(dm_->SQLConnection1.TableColumns("INVENTORY").contains("CUSTOM1"));
    // Leaves the shared dataset opened under the old names; the end of the test opens it again and
    // must not meet that earlier state.
    dm_->ExecQuery("SELECT * FROM INVENTORY WHERE IDNO = 10");

    MessageRecorder messages;
    auto form = Open("INVENTORY");
    ASSERT_EQ(form->PageControl1->currentIndex(), 1);
    EXPECT_EQ(form->Edit2->text(), "INVENTORY");
    // CUSTOM1 is proposed before MODEL on purpose: the log entry checked below lists MODEL first,
    // which shows that it follows the table and not the order of typing.
    Propose(*form, "CUSTOM1", "SHELF");
    Propose(*form, "MODEL", "MODEL_NAME");
    Apply(*form);

    // The confirmation comes first and the outcome second; the recorder's answer to the question
    // lets the rename go ahead.
    EXPECT_EQ(messages.texts, (QStringList{"Are you sure you want to rename some fields for : INVENTORY database?",
                                           "Field names have been changed."}));
    for (const char *table : {"INVENTORY", "INVENTORY_NEW", "INVENTORY_LOST"}) {
        const QStringList columns = Columns(table);
        EXPECT_TRUE(columns.contains("SHELF") && columns.contains("MODEL_NAME")) << table;
        EXPECT_FALSE(columns.contains("CUSTOM1") || columns.contains("MODEL")) << table;
    }
    EXPECT_EQ(Read("stat.ini"), "[By shelf]\nSQL=SELECT SHELF, COUNT(*) FROM INVENTORY GROUP BY SHELF\n");
    EXPECT_EQ(Read("search.ini"), "[Search]\nSHELF=Shelf\n");
    // Here the key CUSTOM1 stays and just the SQL behind it changes, unlike search.ini above,
    // where the key itself is the column and is renamed.
    EXPECT_EQ(Read("custview.ini"), "[INVENTORY]\nCUSTOM1=SELECT ITEM_NAME, SHELF FROM INVENTORY\n");
    EXPECT_EQ(Read("filters.ini"), "[INVENTORY]\nShelf A=SHELF = 'A'\n");
    EXPECT_EQ(Read("Shelves.rpt"), "[Fields]\nITEM_NAME=2\nSHELF=1\n");
    EXPECT_EQ(Read("searchf.ini"), "ITEM_NAME\nMODEL_NAME\nSHELF\n");
    EXPECT_EQ(Read("isearch.txt"), "ITEM_NAME\nMODEL_NAME\n");
    TLabelRec rec;
    ASSERT_TRUE(rec.LoadLabel(DbDir + "Spine.lab"));
    EXPECT_EQ(rec.fields, (QStringList{"ITEM_NAME", "+ SHELF"}));
    EXPECT_EQ(rec.HiddenQuery, "SELECT * FROM INVENTORY ORDER BY SHELF");
    EXPECT_EQ(Value("SELECT NOTES FROM LOG WHERE OPERATION = 'Field Names changed' AND TABLE_NAME = 'INVENTORY'")
                  .toString(),
              "MODEL->MODEL_NAME, CUSTOM1->SHELF") << "in column order";

    // The wizard starts over; the data module knows the new names.
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(form->Edit2->text().isEmpty());
    EXPECT_EQ(form->ListBox1->count(), 0);
    // The lookup still takes the standard name and answers with the present one, so callers can go
    // on asking for CUSTOM1.
    EXPECT_EQ(dm_->GetFldName("INVENTORY", "CUSTOM1"), "SHELF");
    EXPECT_TRUE(dm_->LibNewFieldList.contains("MODEL_NAME"));

    // A dataset opened again writes the renamed column back.
    dm_->ExecQuery("SELECT * FROM INVENTORY WHERE IDNO = 10");
    ClientDataSet &ds = dm_->ClientDataSet1;
    ds.Edit();
    ds.FieldByName("SHELF").SetAsString("Room 4");
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    // Read back with a separate query, so the value is known to be in the database and not just in
    // the dataset.
    EXPECT_EQ(Value("SELECT SHELF FROM INVENTORY WHERE IDNO = 10").toString(), "Room 4");
}

TEST_F(ChangeFieldsTest, ACopyColumnReachesOnlyTheTwinsThatHaveIt)
{
    // ROOM is added to ITEMS alone, while CALL is also in the twin tables. LoadFields must follow,
    // as the data module read its field lists before the column existed.
    Sql("ALTER TABLE ITEMS ADD ROOM VARCHAR(20)");
    dm_->LoadFields();
    MessageRecorder messages;
    auto form = Open("ITEMS");
    Propose(*form, "CALL", "SHELFMARK");
    Propose(*form, "ROOM", "ROOM_NO");
    Apply(*form);
    ASSERT_TRUE(messages.texts.contains("Field names have been changed.")) << messages.texts.join('|').toStdString();
    EXPECT_TRUE(Columns("ITEMS").contains("SHELFMARK"));
    EXPECT_TRUE(Columns("ITEMS").contains("ROOM_NO"));
    EXPECT_TRUE(Columns("INVENTORY_NEW").contains("SHELFMARK"));
    EXPECT_TRUE(Columns("INVENTORY_LOST").contains("SHELFMARK"));
    // A twin without the column is passed over and does not stop the rename of the main table.
    EXPECT_FALSE(Columns("INVENTORY_NEW").contains("ROOM_NO"));
}

TEST_F(ChangeFieldsTest, AColumnNamedValueIsRenamedQuotedAndFilesGetTheBareName)
{
    // VALUE is a reserved word in Firebird and is accepted as a column name just in double quotes,
    // so the rename statement has to quote it too.
    Sql("ALTER TABLE FINES ADD \"VALUE\" VARCHAR(20)");
    // Holds the name both quoted and bare. Each place keeps its own form: "VALUE" in quotes
    // becomes "WORTH" in quotes, and the bare VALUE becomes a bare WORTH.
    Write("stat.ini", "SQL=SELECT SUM(\"VALUE\") FROM FINES WHERE VALUE > 0\n");
    const TColumnRenameResult result = RenameTableColumns(*dm_, "FINES", {{"VALUE", "WORTH"}}, DbDir);
    ASSERT_TRUE(result.Done) << result.Error.toStdString();
    EXPECT_TRUE(Columns("FINES").contains("WORTH"));
    EXPECT_FALSE(Columns("FINES").contains("VALUE"));
    EXPECT_EQ(Read("stat.ini"), "SQL=SELECT SUM(\"WORTH\") FROM FINES WHERE WORTH > 0\n");
}

TEST_F(ChangeFieldsTest, ARefusedStatementLeavesColumnsAndFilesAsTheyWere)
{
    // The third rename of INVENTORY is refused by the database itself.
    Sql("CREATE EXCEPTION NO_RENAME 'renaming CUSTOM3 is not allowed'");
    // The trigger fires on the table name and on the quoted column name in the statement text, so
    // CUSTOM1 and CUSTOM2 pass and the refusal comes with work already done that has to be undone.
    Sql("CREATE TRIGGER REFUSE_CUSTOM3 BEFORE ALTER TABLE AS BEGIN "
        "IF (RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') = 'INVENTORY' AND "
        "RDB$GET_CONTEXT('DDL_TRIGGER', 'SQL_TEXT') CONTAINING '\"CUSTOM3\"') THEN EXCEPTION NO_RENAME; END");
    const QMap<QString, QByteArray> before = Files();
    const QStringList inventory = Columns("INVENTORY"), newItems = Columns("INVENTORY_NEW");

    MessageRecorder messages;
    auto form = Open("INVENTORY");
    Propose(*form, "CUSTOM1", "SHELF");
    Propose(*form, "CUSTOM2", "ROOM");
    Propose(*form, "CUSTOM3", "BOX");
    Apply(*form);

    // The confirmation and one error; a success message would make a third.
    ASSERT_EQ(messages.texts.size(), 2);
    const QString error = messages.texts.last();
    EXPECT_TRUE(error.contains("CUSTOM3")) << error.toStdString();
    EXPECT_TRUE(error.contains("renaming CUSTOM3 is not allowed")) << error.toStdString();
    EXPECT_TRUE(error.endsWith("No field names were changed.")) << error.toStdString();
    // Equal lists mean that the two renames accepted before the refusal are gone as well.
    EXPECT_EQ(Columns("INVENTORY"), inventory);
    EXPECT_EQ(Columns("INVENTORY_NEW"), newItems);
    EXPECT_EQ(Files(), before) << "files byte-identical, nothing staged left behind";
    EXPECT_EQ(LogRows(), 0);
    // The proposals stay for another try.
    EXPECT_EQ(form->ListBox1->findItems("SHELF", Qt::MatchExactly).size(), 1);
}

TEST_F(ChangeFieldsTest, ATwinRefusingTheRenameIsSkippedAndTheRestIsKept)
{
    Sql("CREATE EXCEPTION NO_RENAME 'lost items keep their names'");
    // Without a condition on the statement text, this refuses each change to INVENTORY_LOST and
    // leaves the other tables alone.
    Sql("CREATE TRIGGER REFUSE_LOST BEFORE ALTER TABLE AS BEGIN "
        "IF (RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') = 'INVENTORY_LOST') THEN EXCEPTION NO_RENAME; END");
    const TColumnRenameResult result =
        RenameTableColumns(*dm_, "INVENTORY", {{"CUSTOM1", "SHELF"}, {"CUSTOM2", "ROOM"}}, DbDir);
    ASSERT_TRUE(result.Done) << result.Error.toStdString();
    // One entry for each refused column, written as table and old name. Done stays true, because a
    // refusal by a twin does not undo the main table.
    EXPECT_EQ(result.SkippedTwins, (QStringList{"INVENTORY_LOST.CUSTOM1", "INVENTORY_LOST.CUSTOM2"}));
    EXPECT_TRUE(Columns("INVENTORY").contains("SHELF") && Columns("INVENTORY").contains("ROOM"));
    EXPECT_TRUE(Columns("INVENTORY_NEW").contains("SHELF") && Columns("INVENTORY_NEW").contains("ROOM"));
    EXPECT_TRUE(Columns("INVENTORY_LOST").contains("CUSTOM1") && Columns("INVENTORY_LOST").contains("CUSTOM2"));
    // The log note carries the same entries after "; not in", so the skipped columns can be found
    // later.
    EXPECT_EQ(Value("SELECT NOTES FROM LOG WHERE OPERATION = 'Field Names changed'").toString(),
              "CUSTOM1->SHELF, CUSTOM2->ROOM; not in INVENTORY_LOST.CUSTOM1, INVENTORY_LOST.CUSTOM2");
}

TEST_F(ChangeFieldsTest, NamesAreRefusedBeforeAnythingRuns)
{
    const QMap<QString, QByteArray> before = Files();
    const QStringList inventory = Columns("INVENTORY");
    MessageRecorder messages;
    auto form = Open("INVENTORY");

    // Typed: the reserved lists answer at once and the line keeps its name.
    Propose(*form, "TYPE", "KIND");
    Propose(*form, "CUSTOM1", "MISSING");
    EXPECT_EQ(messages.texts, (QStringList{"This is a reserved field and cannot be renamed.",
                                           "This is a reserved word and cannot be used."}));
    // Proposals() gives a name for each column in table order, so with nothing proposed it equals
    // the column list.
    EXPECT_EQ(form->Proposals(), inventory);

    // A name another column has.
    messages.texts.clear();
    // A clash with another column is let through while typing and refused on applying, which is
    // why the confirmation precedes the error.
    Propose(*form, "CUSTOM1", "CUSTOM2");
    Apply(*form);
    ASSERT_EQ(messages.texts.size(), 2);
    EXPECT_TRUE(messages.texts.last().contains("another field has that name")) << messages.texts.last().toStdString();
    EXPECT_TRUE(messages.texts.last().contains("CUSTOM1"));

    // From a ".fld" file: the wrong number of lines, then a name with a blank.
    FileDialogRecorder dialogs;
    Write("short.fld", "IDNO\nITEM_NAME\n");
    QStringList lines = inventory;
    // One name is swapped in the full list, so the line count still fits the table and loading
    // succeeds; the blank in "X Y" is then refused on applying.
    lines[inventory.indexOf("CUSTOM4")] = "X Y";
    Write("blank.fld", (lines.join('\n') + '\n').toUtf8());
    messages.texts.clear();
    dialogs.QueueAnswer(DbDir + "short.fld");
    form->LoadFileBtn->click();
    EXPECT_EQ(messages.texts, QStringList{"ERROR! Wrong file format."});
    dialogs.QueueAnswer(DbDir + "blank.fld");
    form->LoadFileBtn->click();
    // Loading replaces all proposals, including the CUSTOM2 typed for CUSTOM1 above, so the error
    // that follows can come from "X Y" alone.
    EXPECT_EQ(form->Proposals(), lines);
    messages.texts.clear();
    form->PageControl1->setCurrentIndex(1);
    Apply(*form);
    ASSERT_EQ(messages.texts.size(), 2);
    EXPECT_TRUE(messages.texts.last().contains("\"X Y\"")) << messages.texts.last().toStdString();

    EXPECT_EQ(Columns("INVENTORY"), inventory);
    QMap<QString, QByteArray> after = Files();
    // The test wrote these two files itself after taking the snapshot, so they are left out of the
    // comparison.
    after.remove("short.fld");
    after.remove("blank.fld");
    EXPECT_EQ(after, before);
    EXPECT_EQ(LogRows(), 0);
}

TEST_F(ChangeFieldsTest, LoadDefaultProposesTheStandardNamesAndRenamesBack)
{
    // Starts from a table whose name differs from the standard one, and checks through
    // BORROWERS_OLD that its twins were renamed along with it.
    ASSERT_TRUE(RenameTableColumns(*dm_, "BORROWERS", {{"NAME", "FULL_NAME"}}, DbDir).Done);
    ASSERT_TRUE(Columns("BORROWERS_OLD").contains("FULL_NAME"));
    MessageRecorder messages;
    auto form = Open("BORROWERS");
    ASSERT_EQ(form->ListBox1->findItems("FULL_NAME", Qt::MatchExactly).size(), 1);
    // The standard names come from the template database, which SetUp keeps apart from the
    // library; the rename above did not touch it, so it still has NAME.
    form->LoadDefaultBtn->click();
    EXPECT_EQ(form->ListBox1->findItems("NAME", Qt::MatchExactly).size(), 1);
    Apply(*form);
    EXPECT_TRUE(messages.texts.contains("Field names have been changed."));
    for (const char *table : {"BORROWERS", "BORROWERS_NEW", "BORROWERS_OLD"})
        EXPECT_TRUE(Columns(table).contains("NAME")) << table;
}

TEST_F(ChangeFieldsTest, LaterTabsWaitForATableAndTheWindowComesFromTheRegistry)
{
    RegisterReportsWindows();
    ASSERT_TRUE(HasChildWindow(ChildWindow::TChangeFieldsForm));
    // Made without a parent, so the test owns the window and the unique_ptr deletes it.
    std::unique_ptr<QDialog> made(CreateChildWindow(ChildWindow::TChangeFieldsForm, nullptr, TChildModes{}));
    auto *form = qobject_cast<TChangeFieldsForm *>(made.get());
    ASSERT_NE(form, nullptr);
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->windowTitle(), "Change Field Names");
    ASSERT_TRUE(dm_->IsMainCaliSystem) << "the sample has the service history table";
    // MAIN_CAL is the seventh entry, at index 6, and goes with the service history table checked
    // above.
    EXPECT_EQ(form->DbListCB->count(), 7);
    EXPECT_EQ(form->DbListCB->itemText(6), "MAIN_CAL");
    EXPECT_FALSE(form->PrevBtn->isEnabled());
    form->NextBtn->click();
    EXPECT_EQ(form->PageControl1->currentIndex(), 0) << "no table chosen yet";
    // Jumping straight to a later tab is turned back to the first one as well, not just the Next
    // button.
    form->PageControl1->setCurrentIndex(2);
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);

    MessageRecorder messages;
    form->DbListCB->setCurrentIndex(form->DbListCB->findText("INVENTORY"));
    form->DbListCBChange();
    EXPECT_EQ(form->PageControl1->currentIndex(), 1);
    EXPECT_TRUE(form->PrevBtn->isEnabled() && form->NextBtn->isEnabled());
    Apply(*form);
    // With nothing proposed there is no confirmation either: this is the only message.
    EXPECT_EQ(messages.texts, QStringList{"No field names were changed."});
    EXPECT_FALSE(form->NextBtn->isEnabled());

    // The empty apply left the wizard on its last tab, where Next is disabled, so the test steps
    // back before proposing a name.
    form->PageControl1->setCurrentIndex(1);
    Propose(*form, "CUSTOM1", "SHELF");
    // Selects the fifth line from the end and fixes the window size, so the picture shows the list
    // scrolled at the same size on each run.
    form->ListBox1->setCurrentRow(form->ListBox1->count() - 5);
    form->resize(640, 440);
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), ScreenshotDir() + "changefields.png"));
}

} // namespace
