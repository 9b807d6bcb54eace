// The transfer window over the older program's tables written by the test and embedded databases
// of the program's schema: start, source and target choice, mapping, scope, filter and closing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

#include "core/db/clientdataset.h"
#include "core/files/dbasetable.h"
#include "support/library_fixture.h"
#include "core/files/textfile.h"
#include "support/combo_box.h"
#include "support/file_dialog_recorder.h"
#include "support/screenshot.h"
#include "support/text_fit.h"
#include "transfer/dbasetablemodel.h"
#include "transfer/transfer_fixture.h"
#include "transfer/transferform.h"

using testsupport::Entries;
using transfertest::kItemLabels;

namespace {

// Adds a window with both sides chosen, and helpers that read its tabs and grid. They all work
// through Form, so they act on the fixture's own window and not on further windows that a test
// makes itself.
class TransferForm : public transfertest::TransferFormTest {
protected:
    // The source folder and the items table chosen, a target database and LIBRARY_NEW chosen.
    TTransferForm &Ready()
    {
        // The order matters: setting a folder's text fills the list beside it at once, and only
        // then can an entry be chosen from that list.
        TTransferForm &form = Form();
        form.ProFolderEd->setText(source);
        ChooseSource("Inventory");
        form.LibFolderEd->setText(MakeInstallation("inst"));
        ChooseTarget("LIBRARY_NEW");
        return form;
    }
    // A hidden tab keeps its index, so indexOf finds it and isTabVisible can answer for it.
    bool TabVisible(QWidget *tab) { return Form().PageControl1->isTabVisible(Form().PageControl1->indexOf(tab)); }
    QStringList GridColumn(int column)
    {
        QStringList texts;
        auto *model = Form().DBGrid1->model();
        // Reads the model and not the painted cells, so rows outside the view count too. Values
        // come in their text form: a price stored as 150.50 reads "150.5".
        for (int r = 0; r < model->rowCount(); ++r)
            texts << model->index(r, column).data().toString();
        return texts;
    }
    void SaveScreenshot(const QString &name)
    {
        const QString dir = testsupport::BinDir() + "/../screenshots/";
        QDir().mkpath(dir);
        EXPECT_TRUE(testsupport::SaveScreenshot(Form().grab(), dir + name));
    }
};

TEST_F(TransferForm, WindowHasItsPagesAndControls)
{
    TTransferForm &form = Form();
    EXPECT_EQ(form.windowTitle(), "Data Transfer from Tallisk to Brevant Manager");
    QStringList tabs;
    // count and tabText include hidden tabs, so all five titles are listed although "Multiple
    // Copies" is not visible at the start.
    for (int i = 0; i < form.PageControl1->count(); ++i)
        tabs << form.PageControl1->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Databases", "Multiple Copies", "Data Mapping", "Import Scope", "Import"}));
    EXPECT_FALSE(TabVisible(form.MultipleCopiesTab));
    EXPECT_EQ(form.MultiCopySymbolEd->text(), "-");
    EXPECT_FALSE(form.MultiCopyCB->isChecked());
    EXPECT_TRUE(form.ScopeAllRB->isChecked());
    // The window is never shown here, so isVisible would be false for every control. isHidden
    // tells whether the control itself was hidden.
    EXPECT_TRUE(form.FilterGB->isHidden());
    EXPECT_TRUE(form.Button10->isHidden());
    EXPECT_EQ(form.Button3->text(), "Close");
    EXPECT_EQ(form.Button8->text(), "Start Importing");
    EXPECT_TRUE(form.Button8->isEnabled());
    // The search goes by object name, so each control needs its objectName set, not just a member
    // that points to it.
    for (const char *name : {"ProFolderEd", "Button1", "ProDbCB", "LibFolderEd", "Button2", "LibDbCB", "ProDbSelectedEd",
                             "LibDbSelectedEd", "ProFieldsLB", "LibFieldsLB", "FieldMapLB", "Button4", "Button5",
                             "Button6", "Button7", "Button11", "TotRecordsLbl", "ScopeRG", "RecNumEd", "StartFromEd",
                             "CurrRecCB", "DBGrid1", "FilterGB", "FilterFieldCB", "FilterRG", "FilterValueEd", "Button9",
                             "DBGrid2", "Button8", "Button10", "StatusBar1", "Button3"})
        EXPECT_NE(form.findChild<QWidget *>(name), nullptr) << name;
}

TEST_F(TransferForm, StartKeepsAStaleTargetFolderOutWithoutAnErrorBox)
{
    // The saved database folder has its database but no connection file one level up.
    const QString stale = Path() + "stale/db/";
    QDir().mkpath(stale);
    QFile::copy(testsupport::SchemaTemplateFile(), stale + "db.fdb");
    WriteSettings(source, stale);
    // FormShow is called directly, which runs the start without putting the window on the screen.
    Form().FormShow();
    EXPECT_EQ(Form().ProFolderEd->text(), source);
    // Refusing the target folder must not keep the source folder from loading: its four databases
    // are listed.
    EXPECT_EQ(Form().ProDbCB->count(), 4);
    EXPECT_EQ(Form().LibFolderEd->text(), "");
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
    EXPECT_EQ(Form().PageControl1->currentIndex(), 0);
}

TEST_F(TransferForm, StartFallsBackToTheProgramFoldersDatabase)
{
    // "Db.fdb" in the program folder's "db/", with the connection file the desktop program keeps.
    QDir().mkpath(app + "db");
    QDir().mkpath(app + "data/db");
    const QString installed = MakeInstallation("programdb");
    QFile::copy(installed + "db.fdb", app + "db/Db.fdb");
    QFile::copy(Path() + "programdb/data/db/db.ini", app + "data/db/db.ini");
    // The saved target folder does not exist, so the start has to turn to "db/" in the program
    // folder.
    WriteSettings(source, Path() + "nowhere/db/");
    Form().FormShow();
    EXPECT_EQ(Form().LibFolderEd->text(), app + "db/");
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
    EXPECT_TRUE(Entries(Form().LibDbCB).contains("INVENTORY_NEW"));
}

TEST_F(TransferForm, ASavedTargetFolderWithItsConnectionFileIsOpened)
{
    // The flat form puts the connection file at "data/db.ini", the other of the two places where
    // the window must find it.
    WriteSettings(source, MakeInstallation("inst", true));
    Form().FormShow();
    EXPECT_EQ(Form().LibFolderEd->text(), Path() + "inst/db/");
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
    const QStringList tables = Entries(Form().LibDbCB);
    for (const char *t : {"BORROWERS_NEW", "INVENTORY_NEW", "LIBRARY_NEW", "LOAN", "KITS", "INVENTORY_LOST", "MAIN_CAL"})
        EXPECT_TRUE(tables.contains(t)) << t;
    // These must stay out of the target list. Some differ from an offered table only in the
    // ending: INVENTORY_NEW is listed, INVENTORY is not.
    for (const char *t : {"OPTIONS", "DBS", "BORROWERS_OLD", "LOG", "OLD_LOANS", "BORROWERS", "INVENTORY", "ITEMS", "FINES",
                          "RESERVE"})
        EXPECT_FALSE(tables.contains(t)) << t;
    // Filling the list chooses nothing; the user has to pick a table.
    EXPECT_EQ(Form().LibDbCB->currentIndex(), -1);
}

TEST_F(TransferForm, MasterTableIsFoundWithoutRegardToCase)
{
    Form().ProFolderEd->setText(source);
    // The names keep the order of the master table's records, and "Deleted database" is missing
    // because its record is marked deleted.
    EXPECT_EQ(Entries(Form().ProDbCB), QStringList({"Inventory", "Borrowers", "No labels", "Damaged"}));
    EXPECT_EQ(Form().ProDbCB->currentIndex(), -1);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(TransferForm, BothFolderWarningsEmptyTheFolderText)
{
    const QString empty = Path() + "empty/";
    QDir().mkpath(empty);
    Form().ProFolderEd->setText(empty);
    Form().LibFolderEd->setText(empty);
    // The exact list also shows that emptying the folder text, itself a change of the text, raises
    // no further warning: two folders give two messages.
    EXPECT_EQ(messages.texts, QStringList({"Master.dbf file not found! You probably selected the wrong folder.",
                                           "Db.fdb file not found! You probably selected the wrong folder."}));
    EXPECT_EQ(messages.kinds, QList<MsgKind>({MsgKind::Warning, MsgKind::Warning}));
    EXPECT_EQ(Form().ProFolderEd->text(), "");
    EXPECT_EQ(Form().LibFolderEd->text(), "");
}

TEST_F(TransferForm, SelectFolderAddsTheSlashAndStartsAtTheCurrentFolder)
{
    testsupport::FileDialogRecorder dialogs;
    // cleanPath strips the trailing slash, so the answer arrives without it and the window has to
    // add it.
    dialogs.QueueAnswer(QDir::cleanPath(source));
    dialogs.QueueAnswer(QDir::cleanPath(source));
    Form().Button1Click();
    EXPECT_EQ(Form().ProFolderEd->text(), source);
    // The second click is there for its request: the dialog must now start at the folder chosen by
    // the first, where the first had none to start from.
    Form().Button1Click();
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(dialogs.requests[0].Kind, FileDialogKind::Folder);
    EXPECT_EQ(dialogs.requests[0].Caption, "Select Folder");
    EXPECT_EQ(dialogs.requests[0].Dir, "");
    EXPECT_EQ(dialogs.requests[1].Dir, source);
    EXPECT_EQ(Form().ProDbCB->count(), 4);
    const QString target = MakeInstallation("inst");
    dialogs.QueueAnswer(QDir::cleanPath(target));
    Form().Button2Click();
    EXPECT_EQ(Form().LibFolderEd->text(), target);
    EXPECT_GT(Form().LibDbCB->count(), 3);
    // A cancelled dialog changes no folder.
    dialogs.QueueCancel();
    Form().Button2Click();
    EXPECT_EQ(Form().LibFolderEd->text(), target);
}

TEST_F(TransferForm, ChoosingASourceDatabaseReadsItsLabelsIntoTheLists)
{
    TTransferForm &form = Form();
    form.ProFolderEd->setText(source);
    ChooseSource("Inventory");
    EXPECT_EQ(form.ProDbSelectedEd->text(), "Inventory");
    EXPECT_EQ(form.ProFieldLst, kItemLabels);
    EXPECT_EQ(Items(form.ProFieldsLB), kItemLabels);
    // The filter offers every field of the table, the mapping list only the labelled ones. The
    // same field therefore has two positions: Price is 4 here and 2 in ProFieldsLB.
    EXPECT_EQ(Entries(form.FilterFieldCB), QStringList({"F0", "FILTER"}) + kItemLabels);
    EXPECT_EQ(form.TotRecordsLbl->text(), "30");
    auto *model = form.DBGrid1->model();
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"F0", "FILTER"}) + kItemLabels);
    EXPECT_EQ(model->index(0, 3).data().toString(), QString::fromUtf8("Kl\u00e9e")); // Windows-1252
    EXPECT_EQ(model->index(2, 5).data().toString(), "a memo");                       // a memo's first line

    ChooseSource("Borrowers"); // "BORROW.DBF" in master, "borrow.dbf" and "Borrow.LAB" on disk
    EXPECT_EQ(Items(form.ProFieldsLB), QStringList({"Name", "Address", "Phone"}));
    EXPECT_EQ(form.TotRecordsLbl->text(), "2");
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
}

TEST_F(TransferForm, AMissingLabelFileLeavesThePreviousTableLabelsAndMapping)
{
    TTransferForm &form = Ready();
    form.Button6Click();
    const QStringList mapping = Items(form.FieldMapLB);
    ASSERT_FALSE(mapping.isEmpty());
    // Include All has left its own message about Price, which would spoil the count of one below.
    ClearMessages();
    ChooseSource("No labels");
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.kinds.value(0), MsgKind::Error);
    EXPECT_TRUE(messages.texts[0].contains(source + "nolab.lab")) << messages.texts[0].toStdString();
    // The failed choice must leave nothing half changed: the list goes back to "Inventory", and
    // labels, mapping, grid and open table still belong to items.dbf. A mapping shown beside
    // another table's labels would import the wrong fields.
    EXPECT_EQ(form.ProDbSelectedEd->text(), "Inventory");
    EXPECT_EQ(form.ProDbCB->currentText(), "Inventory");
    EXPECT_EQ(Items(form.ProFieldsLB), kItemLabels);
    EXPECT_EQ(Items(form.FieldMapLB), mapping);
    EXPECT_EQ(form.DBGrid1->model()->rowCount(), 30);
    EXPECT_EQ(form.Table2->FileName(), "items.dbf");
}

TEST_F(TransferForm, ADamagedSourceTableGivesAClearErrorAndChangesNothing)
{
    TTransferForm &form = Ready();
    ClearMessages();
    // This table has its label file, so the one message must come from reading the table.
    ChooseSource("Damaged");
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("The dBase file \"broken.dbf\" cannot be read")) << messages.texts[0].toStdString();
    EXPECT_EQ(form.ProDbSelectedEd->text(), "Inventory");
    EXPECT_EQ(form.DBGrid1->model()->rowCount(), 30);
}

TEST_F(TransferForm, ChoosingATargetTableListsItsColumnsAndShowsItsRows)
{
    TTransferForm &form = Ready();
    EXPECT_EQ(form.LibDbSelectedEd->text(), "LIBRARY_NEW");
    EXPECT_EQ(Items(form.LibFieldsLB), QStringList({"ID", "TITLE", "AUTHOR", "PUBLISHER", "NOTES"}));
    EXPECT_TRUE(form.IsLibraryNewTable);
    EXPECT_TRUE(TabVisible(form.MultipleCopiesTab));
    EXPECT_TRUE(TabVisible(form.DataMappingTab));
    ChooseTarget("BORROWERS_NEW");
    EXPECT_FALSE(form.IsLibraryNewTable);
    // The one row is the borrower that the fixture's template inserts into BORROWERS_NEW.
    EXPECT_EQ(form.DBGrid2->model()->rowCount(), 1);
    EXPECT_EQ(form.ClientDataSet2.FieldByName("NAME").AsString(), "Anna");
}

TEST_F(TransferForm, LoanHidesTheMappingAndBorrowersNewShowsItAgain)
{
    TTransferForm &form = Ready();
    ChooseTarget("LOAN");
    EXPECT_FALSE(TabVisible(form.DataMappingTab));
    // LOAN takes away only the mapping page; the copies page, visible since LIBRARY_NEW, stays
    // until BORROWERS_NEW hides it.
    EXPECT_TRUE(TabVisible(form.MultipleCopiesTab));
    ChooseTarget("BORROWERS_NEW");
    EXPECT_TRUE(TabVisible(form.DataMappingTab));
    EXPECT_FALSE(TabVisible(form.MultipleCopiesTab));
    ChooseTarget("INVENTORY_NEW");
    // The flag is true for INVENTORY_NEW as well as for LIBRARY_NEW, and the copies page is
    // visible with both.
    EXPECT_TRUE(form.IsLibraryNewTable);
    EXPECT_TRUE(TabVisible(form.MultipleCopiesTab));
}

TEST_F(TransferForm, IncludeAllMapsLabelsInTheTargetsSpelling)
{
    TTransferForm &form = Ready();
    form.Button6Click();
    // Title, Author and Notes name target columns but for case; Price names none.
    EXPECT_EQ(Items(form.FieldMapLB), QStringList({"Title=>TITLE", "Author=>AUTHOR", "Notes=>NOTES"}));
    EXPECT_EQ(messages.texts, QStringList({"Some fields could not be mapped."}));
    EXPECT_EQ(messages.kinds.value(0), MsgKind::Information);

    ChooseSource("Borrowers");
    ChooseTarget("PATRONS");
    ClearMessages();
    form.Button6Click();
    EXPECT_EQ(Items(form.FieldMapLB), QStringList({"Name=>NAME", "Address=>ADDRESS", "Phone=>PHONE"}));
    // "All" counts the source's labels: the ID column of PATRONS has no label, and that does not
    // change the message.
    EXPECT_EQ(messages.texts, QStringList({"All fields have been mapped."}));
}

TEST_F(TransferForm, IncludeAddsALineOnceAndMovesToTheNextLabel)
{
    TTransferForm &form = Ready();
    // Selecting a label also selects the target column of the same name, without regard to case.
    form.ProFieldsLB->setCurrentRow(0); // Title: selects TITLE
    EXPECT_EQ(form.LibFieldsLB->currentItem()->text(), "TITLE");
    form.Button4Click();
    EXPECT_EQ(form.ProFieldsLB->currentRow(), 1); // Author, and AUTHOR with it
    EXPECT_EQ(form.LibFieldsLB->currentItem()->text(), "AUTHOR");
    // Include has moved on to Author, so Title is selected again to try the same pair a second
    // time; the list must still hold one line.
    form.ProFieldsLB->setCurrentRow(0);
    form.Button4Click();
    EXPECT_EQ(Items(form.FieldMapLB), QStringList({"Title=>TITLE"}));
    // Price matches no column: the target selection is cleared and Include adds nothing.
    form.ProFieldsLB->setCurrentRow(2);
    EXPECT_EQ(form.LibFieldsLB->currentRow(), -1);
    form.Button4Click();
    EXPECT_EQ(form.FieldMapLB->count(), 1);
    // The last label stays selected after an Include.
    form.ProFieldsLB->setCurrentRow(3);
    form.Button4Click();
    EXPECT_EQ(form.ProFieldsLB->currentRow(), 3);
    EXPECT_EQ(Items(form.FieldMapLB), QStringList({"Title=>TITLE", "Notes=>NOTES"}));
}

TEST_F(TransferForm, RemoveRemoveAllAndLoadMapping)
{
    TTransferForm &form = Ready();
    form.Button6Click();
    form.FieldMapLB->setCurrentRow(1);
    form.Button5Click();
    EXPECT_EQ(Items(form.FieldMapLB), QStringList({"Title=>TITLE", "Notes=>NOTES"}));
    // Removing the middle of three lines keeps the row number, so the selection lands on the line
    // that moved up, Notes. Removing that one too leaves a single line, and the row drops to 0.
    EXPECT_EQ(form.FieldMapLB->currentRow(), 1);
    form.Button5Click();
    EXPECT_EQ(form.FieldMapLB->currentRow(), 0); // the last line, now at the end
    form.FieldMapLB->setCurrentRow(-1);
    form.Button5Click(); // nothing selected: nothing removed
    EXPECT_EQ(form.FieldMapLB->count(), 1);

    ClearMessages();
    // The queued "No" answers the first click only. The second click gets the recorder's own
    // answer, and that one clears the list.
    messages.QueueAnswer(MbNo);
    form.Button7Click();
    EXPECT_EQ(form.FieldMapLB->count(), 1);
    form.Button7Click();
    EXPECT_EQ(form.FieldMapLB->count(), 0);
    EXPECT_EQ(messages.texts.value(0), "Are you sure you want to clear the mapping?");
    EXPECT_EQ(messages.kinds.value(0), MsgKind::Confirmation);

    // The loaded pair Author=>PUBLISHER is one that matching by name would not give, so the lines
    // must come from the file.
    WriteFile("app/items.map", "Title=>TITLE\r\nAuthor=>PUBLISHER\r\n");
    testsupport::FileDialogRecorder dialogs;
    dialogs.QueueAnswer(app + "items.map");
    form.Button11Click();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].Kind, FileDialogKind::Open);
    EXPECT_EQ(dialogs.requests[0].Dir, app);
    EXPECT_EQ(dialogs.requests[0].Filter, "Mapping File|*.map");
    EXPECT_EQ(Items(form.FieldMapLB), QStringList({"Title=>TITLE", "Author=>PUBLISHER"}));
    // A file that does not exist leaves the mapping as it was, with its two lines.
    dialogs.QueueAnswer(app + "missing.map");
    form.Button11Click();
    EXPECT_EQ(form.FieldMapLB->count(), 2);
}

TEST_F(TransferForm, ScopeShowsTheFilterAndTheStartNumberAndCurrentRecordExcludeEachOther)
{
    TTransferForm &form = Ready();
    form.ScopeSelectedRB->setChecked(true);
    EXPECT_FALSE(form.FilterGB->isHidden());
    form.ScopeAllRB->setChecked(true);
    EXPECT_TRUE(form.FilterGB->isHidden());
    // Whichever of the two is set last wins: checking the box empties the number, and typing a
    // number clears the box.
    form.StartFromEd->setText("5");
    form.CurrRecCB->setChecked(true);
    EXPECT_EQ(form.StartFromEd->text(), "");
    form.StartFromEd->setText("7");
    EXPECT_FALSE(form.CurrRecCB->isChecked());
}

TEST_F(TransferForm, FilterIsGreaterThan100OnNumbersAndOnText)
{
    TTransferForm &form = Ready();
    form.ScopeSelectedRB->setChecked(true);
    form.FilterGreaterRB->setChecked(true);
    form.FilterValueEd->setText("100");
    // The number is the position in the filter list, which starts with F0 and FILTER. For this
    // table it equals the grid column read below.
    form.FilterFieldCB->setCurrentIndex(4); // Price, a number field
    form.Button9Click();
    // 150.50, 250, 100.01 and the bolts of 101 to 30 .. none: bolts cost 7 to 30.
    EXPECT_EQ(GridColumn(4), QStringList({"150.5", "250", "100.01"}));
    EXPECT_EQ(form.TotRecordsLbl->text(), "3");
    EXPECT_EQ(form.SourceRecordTotal(), 3);
    form.PageControl1->setCurrentWidget(form.ImportScopeTab);
    SaveScreenshot("pallumet-scope.png");

    form.FilterFieldCB->setCurrentIndex(2); // Title: texts that sort after "100"
    form.Button9Click();
    // As text, "100 Nails" is greater than "100" because it goes on after the same beginning,
    // while "099 Washers" is smaller at its first character.
    const QStringList titles = GridColumn(2);
    EXPECT_TRUE(titles.contains("2 Hammers"));
    EXPECT_TRUE(titles.contains("100 Nails"));
    EXPECT_TRUE(titles.contains("Zebra Clamp"));
    EXPECT_FALSE(titles.contains("099 Washers"));
    EXPECT_FALSE(titles.contains("100"));
    EXPECT_EQ(form.TotRecordsLbl->text(), QString::number(titles.size()));
    // The 28 are four of the six hand-written rows, "2 Hammers", "100 Nails", "Zebra Clamp" and
    // "Drill-2", and the 24 bolts.
    EXPECT_EQ(titles.size(), 28); // all but "099 Washers" and "100"

    form.FilterContainsRB->setChecked(true);
    form.FilterFieldCB->setCurrentIndex(4);
    // The text form drops trailing zeros, so 50.00 is "50" and has no ".0" to find.
    form.FilterValueEd->setText(".0"); // "100.01" and nothing else holds ".0" as a text
    form.Button9Click();
    EXPECT_EQ(GridColumn(4), QStringList({"100.01"}));

    form.FilterValueEd->clear(); // no value: the filter is off
    form.Button9Click();
    EXPECT_EQ(form.TotRecordsLbl->text(), "30");
    EXPECT_FALSE(form.SourceFilter().Active);
}

TEST_F(TransferForm, SwipesMoveTheGridsTenRecords)
{
    TTransferForm &form = Ready();
    // Source records count from 0. Three moves of ten give 10, 20 and then 29, stopped at the last
    // of the 30 records; one move back gives 19.
    form.Action1Execute();
    EXPECT_EQ(form.CurrentSourceRecord(), 10);
    form.Action1Execute();
    form.Action1Execute();
    EXPECT_EQ(form.CurrentSourceRecord(), 29);
    form.Action2Execute();
    EXPECT_EQ(form.CurrentSourceRecord(), 19);
    auto conn = testsupport::ConnectTo(Path() + "inst/db/db.fdb");
    // LIBRARY_NEW starts empty, so the IDs 2 to 25 make 24 rows.
    for (int i = 2; i <= 25; ++i)
        conn->Execute("INSERT INTO LIBRARY_NEW (ID, TITLE) VALUES (?, ?)", {i, QString("Book %1").arg(i)});
    conn->Close();
    // The rows came in through another connection after the table was first shown, so it is chosen
    // again to read them.
    ChooseTarget("LIBRARY_NEW");
    EXPECT_EQ(form.ClientDataSet2.RecNo(), 1);
    form.Action3Execute();
    EXPECT_EQ(form.ClientDataSet2.RecNo(), 11);
    form.Action3Execute();
    form.Action3Execute();
    // Target records count from 1: the moves give 11, 21 and then 24, the last row. One move back
    // gives 14, which is grid row 13 counted from 0.
    EXPECT_EQ(form.ClientDataSet2.RecNo(), 24);
    form.Action4Execute();
    EXPECT_EQ(form.ClientDataSet2.RecNo(), 14);
    EXPECT_EQ(form.DBGrid2->currentIndex().row(), 13);
}

TEST_F(TransferForm, ASecondTargetFolderListsItsOwnTables)
{
    TTransferForm &form = Ready();
    EXPECT_FALSE(Entries(form.LibDbCB).contains("SECOND_ONLY"));
    const QString second = MakeInstallation("second", true, "Db.fdb");
    {
        // The extra table is made and this connection closed before the window is pointed at the
        // folder, so the window's first listing can show it.
        auto conn = testsupport::ConnectTo(second + "Db.fdb");
        conn->ExecuteScript("CREATE TABLE SECOND_ONLY (ID INTEGER);");
        conn->Close();
    }
    form.LibFolderEd->setText(second);
    EXPECT_TRUE(Entries(form.LibDbCB).contains("SECOND_ONLY"));
    // Columns and chosen table belonged to the first database, so changing the folder must empty
    // both.
    EXPECT_EQ(form.LibFieldsLB->count(), 0);
    EXPECT_EQ(form.LibDbSelectedEd->text(), "");
    EXPECT_EQ(form.SQLConnection1.AttachedDatabase(), second + "Db.fdb");
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
}

TEST_F(TransferForm, ATargetWithoutItsConnectionFileIsReportedOnce)
{
    const QString folder = Path() + "bare/db/";
    QDir().mkpath(folder);
    QFile::copy(testsupport::SchemaTemplateFile(), folder + "db.fdb");
    Form().LibFolderEd->setText(folder);
    // The whole list is compared, so a second box for the same failure would fail the test.
    EXPECT_EQ(messages.texts, QStringList({"Could not load file : db.fdb"}));
    EXPECT_EQ(messages.kinds.value(0), MsgKind::Error);
    EXPECT_EQ(Form().LibDbCB->count(), 0);
    EXPECT_FALSE(Form().SQLConnection1.Connected());
}

TEST_F(TransferForm, CloseWritesBothFolders)
{
    TTransferForm &form = Ready();
    form.Button3Click();
    // Only the first two lines hold folders; the chosen tables and the mapping follow them, so the
    // comparison stops there.
    EXPECT_EQ(ReadTextLines(app + "pallumet.txt").mid(0, 2), QStringList({source, Path() + "inst/db/"}));
    EXPECT_TRUE(messages.texts.isEmpty());
}

// The next start comes back to the same tables with the same mapping, so that an import stopped
// before its end is started again as it was (its resume asks for the same mapping).
TEST_F(TransferForm, CloseKeepsTheTablesAndTheMappingForTheNextStart)
{
    TTransferForm &form = Ready();
    form.Button6Click();
    // takeItem hands the item over to the caller, who has to delete it.
    delete form.FieldMapLB->takeItem(0); // a mapping of the user's own, not what "Include All" gives
    const QStringList mapping = Items(form.FieldMapLB);
    ASSERT_FALSE(mapping.isEmpty());
    form.Button3Click();
    // The order of the lines is the file's format: source folder, target folder, source database,
    // target table, then one line for each mapping pair.
    EXPECT_EQ(ReadTextLines(app + "pallumet.txt"),
              QStringList({source, Path() + "inst/db/", "Inventory", "LIBRARY_NEW"}) + mapping);

    ClearMessages();
    // A second window on the same program folder stands for the next start; it knows only what the
    // first one wrote.
    TTransferForm again(app);
    again.FormShow();
    EXPECT_EQ(again.ProDbSelectedEd->text(), "Inventory");
    EXPECT_EQ(again.LibDbSelectedEd->text(), "LIBRARY_NEW");
    EXPECT_EQ(Items(again.FieldMapLB), mapping);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
    // This window lives until the test ends, so its connection is closed by hand before the third
    // window opens the same database.
    again.SQLConnection1.Close();

    // A table gone from the source's list since: the folders alone, and no mapping for a table
    // not chosen.
    WriteSettings(source, Path() + "inst/db/");
    // WriteSettings has replaced the whole file with the two folder lines; appending adds lines
    // three to five, the tables and one mapping pair.
    QFile f(app + "pallumet.txt");
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("No such database\nLIBRARY_NEW\nTitle=>TITLE\n");
    f.close();
    TTransferForm third(app);
    third.FormShow();
    EXPECT_EQ(third.ProFolderEd->text(), source);
    EXPECT_EQ(third.ProDbSelectedEd->text(), "");
    // LIBRARY_NEW still exists in the target, yet it is not chosen either once the saved source
    // database is not found.
    EXPECT_EQ(third.LibDbSelectedEd->text(), "");
    EXPECT_EQ(third.FieldMapLB->count(), 0);
    third.SQLConnection1.Close();
}

TEST_F(TransferForm, CloseStillClosesWhenTheSettingsCannotBeWritten)
{
    // A folder under the file's name makes opening it for writing fail.
    QDir().mkpath(app + "pallumet.txt"); // a folder in the file's place
    // The window has to be shown first, otherwise it would count as not visible whether or not the
    // button closes it.
    Form().show();
    Form().Button3Click();
    EXPECT_FALSE(Form().isVisible());
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains("pallumet.txt"));
}

TEST_F(TransferForm, MappingPageScreenshot)
{
    TTransferForm &form = Ready();
    form.Button6Click();
    form.FieldMapLB->setCurrentRow(0);
    // Row 2 is Price, which matches no target column, so the mapping page is pictured with no
    // target column selected.
    form.ProFieldsLB->setCurrentRow(2);
    const struct {
        QWidget *page;
        const char *picture;
    } pages[] = {{form.DataMappingTab, "pallumet-mapping.png"},
                 {form.DatabasesTab, "pallumet-databases.png"},
                 {form.MultipleCopiesTab, "pallumet-copies.png"},
                 {form.ImportTab, "pallumet-import.png"}};
    for (const auto &page : pages) {
        SCOPED_TRACE(page.picture);
        // A tab widget draws only its current page, so each page is brought to the front before
        // its texts are checked and its picture taken.
        form.PageControl1->setCurrentWidget(page.page);
        // The report is empty when no text is cut off; comparing with "" prints the report itself
        // on failure.
        EXPECT_EQ(testsupport::CutTextReport(&form), "");
        SaveScreenshot(page.picture);
    }
}

} // namespace
