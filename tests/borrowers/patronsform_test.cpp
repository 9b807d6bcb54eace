// The borrowers window over the sample library, offscreen: the empty table, the grid column file,
// the select list and the column rules, the sort file's ACTIVE line, delete with the loan check
// and Delete ALL with a selection, the barcode box, quick add, suspension, the default barcode,
// the move to the old borrowers, the info page and the screenshot.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

#include "activity/activitytabs.h"
#include "borrowers/patronsform.h"
#include "borrower_window_fixture.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/dbeditgrid.h"
#include "core/widgets/shell.h"
#include "tablewindow/advancedsearch.h"
#include "tablewindow/deleteall.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/printmarkers.h"
#include "tablewindow/quickpanes.h"
#include "tablewindow/recordbuttons.h"
#include "tablewindow/searchpanel.h"
#include "print/reportfiles.h"
#include "support/report_recorder.h"
#include "support/screenshot.h"
#include "support/text_fit.h"

namespace {

// Drives a live TPatronsForm over the fixture's database and checks the outcome from outside:
// widget state, rows read back by SQL, and the recorded messages and prompts. Tests that need
// special data, DM settings or column files prepare them before Open, because the window takes
// them in while loading. Go then makes one borrower current, which most record commands work on,
// and RowOf turns keys into grid rows for a selection. Messages and prompts pile up through a
// test, so an index into them counts from its start or from the last clear().
class PatronsFormTest : public BorrowerWindowFixture<TPatronsForm> {
protected:
    TPatronsForm &Open() { return Load(new TPatronsForm); }
    // Accepting runs the window's closing work, such as writing the column file back; the reset
    // then destroys the window. A reference obtained from Open is dead after this call, so a test
    // that goes on opens a new window. Resetting the form alone skips the saving.
    void Close()
    {
        form->accept();
        form.reset();
    }
    // Makes the borrower of that key the grid's current row, the side pane filled.
    void Go(int key)
    {
        // A failed assertion returns from Go only, not from the calling test; the test is marked
        // failed but runs on with whatever row was current.
        ASSERT_TRUE(form->LocateKey(QString::number(key)));
        // The timer's handler is called directly, so the side pane already belongs to the new row
        // when Go returns and no test has to wait for the timer.
        form->GridTimerTimer();
    }
    // A NULL status comes back as an empty string here, so a test that must tell the two apart
    // asks Value(...).isNull() itself.
    QString Status(int key) { return Value("SELECT STATUS FROM BORROWERS WHERE BOR_IDNO = ?", {key}).toString(); }
    int Count(const QString &sql, const QVariantList &params = {}) { return Value(sql, params).toInt(); }
    QStringList GridFields() const
    {
        // Fields are gathered in display order, so an index in this list is the position the user
        // sees, with the key column counted too.
        QStringList fields;
        for (int c : form->Grid->ColumnsInDisplayOrder())
            fields << form->Grid->FieldOf(c);
        return fields;
    }
    void SelectRows(const QList<int> &rows) { BorrowerWindowFixture::SelectRows(*form, rows); }
    // Searches the rows loaded in the grid, comparing keys as text, and gives -1 for a borrower
    // that is not among them, whether it was deleted or lies outside the loaded page. The result
    // is a position that changes with sorting and reloading, so it is asked for again when needed.
    int RowOf(int key)
    {
        ClientDataSet &grid = form->GridData();
        const int column = grid.FieldIndex("BOR_IDNO");
        for (int r = 0; r < grid.RecordCount(); ++r)
            if (grid.TextAt(r, column) == QString::number(key))
                return r;
        return -1;
    }
    QPushButton *Edit() { return form->Module<TRecordButtons>()->BitBtn4; }
    QPushButton *Delete() { return form->Module<TRecordButtons>()->BitBtn5; }
    TQuickPanes *Quick() { return form->Module<TQuickPanes>(); }

};

TEST_F(PatronsFormTest, AnEmptyTableDisablesTheRowCommandsAndCountsNothing)
{
    for (const char *table : {"LOAN", "FINES", "RESERVE", "BORROWERS"})
        Sql(QString("DELETE FROM %1").arg(table));
    TPatronsForm &w = Open();
    EXPECT_EQ(w.windowTitle(), "BORROWERS Table");
    // The list's element type is spelled out because buttons and check boxes are different
    // classes, and a plain braced list could not deduce a common pointer type.
    for (QWidget *c : std::initializer_list<QWidget *>{Edit(), Delete(), w.BitBtn6, Quick()->BitBtn20, w.SuspendedCB,
                                                        w.PrintMarkerCB})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(w.NameLabel->text().isEmpty());
    EXPECT_TRUE(w.Edit1->text().isEmpty());
    EXPECT_EQ(w.ActivityTabs->tabText(TBorrowerActivityTabs::ActiveLoansTab), "Active Loans(0)");
    EXPECT_EQ(w.RecNoLabel->text(), "0/0");
}

TEST_F(PatronsFormTest, TheGridColumnFileDropsMissingColumnsAndQuotesValueAndDate)
{
    // VALUE and DATE are SQL keywords, so as column names they need quotes, here and in the
    // statement the window builds.
    Sql("ALTER TABLE BORROWERS ADD \"VALUE\" VARCHAR(10)");
    Sql("ALTER TABLE BORROWERS ADD \"DATE\" DATE");
    // The two columns were added behind the data module's back; its field lists are reloaded
    // before the window compares the column file with them.
    DM->LoadFields();
    // RENAMED_SINCE is no column of the table, so of these four names three survive, in the order
    // of the file.
    WriteTextLines(DbDir + "BOR_GRIDFIELDS.txt", {"NAME", "RENAMED_SINCE", "VALUE", "DATE"});
    TPatronsForm &w = Open();
    EXPECT_EQ(w.ExtraGridFields(), QStringList({"NAME", "VALUE", "DATE"}));
    // The key is put in front although the file does not name it, and only the two keyword columns
    // are quoted.
    EXPECT_EQ(w.SelectList(), "BOR_IDNO, NAME, \"VALUE\", \"DATE\"");
    EXPECT_TRUE(w.FOldQuery.startsWith("SELECT BOR_IDNO, NAME, \"VALUE\", \"DATE\" FROM BORROWERS"))
        << w.FOldQuery.toStdString();
    EXPECT_EQ(w.GridData().RecordCount(), 5);
    Close();
    // The file gets the reduced list back, with bare names: the quotes belong to the SQL text and
    // must not leak into the file.
    EXPECT_EQ(ReadTextLines(DbDir + "BOR_GRIDFIELDS.txt"), QStringList({"NAME", "VALUE", "DATE"}));
}

TEST_F(PatronsFormTest, TheLegacyColumnFileIsTakenOnceAndTheDefaultsApplyWithoutFiles)
{
    {
        TPatronsForm &w = Open();
        EXPECT_EQ(w.ExtraGridFields(), QStringList({"NAME", "BARCODE", "TYPE", "STATUS"}));
        Close();
    }
    // Closing the first window may leave a current column file; it is removed so that the legacy
    // file alone decides the next opening.
    QFile::remove(DbDir + "BOR_GRIDFIELDS.txt");
    WriteTextLines(DbDir + "BOR_GRIDEXTRAFIELDS.txt", {"NAME", "CITY"});
    TPatronsForm &w = Open();
    // Without the current file the default columns follow the legacy ones.
    const QStringList expected{"NAME", "CITY", "BARCODE", "TYPE", "STATUS"};
    // NAME stands in both the legacy list and the defaults but is taken once, so two legacy names
    // and four defaults give five columns.
    EXPECT_EQ(w.ExtraGridFields(), expected);
    // The legacy file has to go once it is taken over, or a later opening could merge it again.
    EXPECT_FALSE(QFile::exists(DbDir + "BOR_GRIDEXTRAFIELDS.txt"));
    // Written at once, so that a crash before closing loses nothing.
    EXPECT_EQ(ReadTextLines(DbDir + "BOR_GRIDFIELDS.txt"), expected);
}

TEST_F(PatronsFormTest, PrintStandingThirdOrLaterIsShownFirst)
{
    // printPosition counts the key column as well. With NAME, PRINT in the file the grid would be
    // BOR_IDNO, NAME, PRINT; PRINT is third and moves to 0. With PRINT, NAME it is already second,
    // right after the key, and stays at 1.
    struct Case {
        QStringList file;
        int printPosition;
    } cases[] = {{{"NAME", "BARCODE", "PRINT"}, 0}, {{"NAME", "PRINT"}, 0}, {{"PRINT", "NAME"}, 1}};
    for (const Case &c : cases) {
        WriteTextLines(DbDir + "BOR_GRIDFIELDS.txt", c.file);
        // A saved grid layout could impose its own column order, so it is removed and the order
        // comes from the column file alone.
        QFile::remove(UserDir + "BORROWERS.grd");
        TPatronsForm &w = Open();
        EXPECT_EQ(GridFields().indexOf("PRINT"), c.printPosition) << c.file.join(",").toStdString();
        // 60 pixels at least, and its title whole.
        const int key = w.Grid->ColumnOfField("BOR_IDNO");
        EXPECT_GE(w.DBGrid1->columnWidth(key), 60);
        EXPECT_GE(w.DBGrid1->columnWidth(key), w.DBGrid1->horizontalHeader()->sectionSizeHint(key));
        form.reset(); // without closing: no layout is saved between the cases
    }
}

TEST_F(PatronsFormTest, TheSortFilesActiveLineDecides)
{
    for (const QString &active : {QString("ACTIVE=N"), QString("ACTIVE=Y")}) {
        // The tilde after the type asks for descending order: CITY=String~ becomes ORDER BY CITY
        // DESC, but only while the first line says ACTIVE=Y.
        WriteTextLines(DbDir + "BORROWERS.sort", {active, "CITY=String~"});
        TPatronsForm &w = Open();
        const bool inForce = active.endsWith('Y');
        EXPECT_EQ(w.Sort.SortFLstActive, inForce);
        // Comparing with inForce checks both ways: the clause must be there for Y and must be
        // absent for N.
        EXPECT_EQ(w.FOldQuery.contains("ORDER BY CITY DESC"), inForce) << w.FOldQuery.toStdString();
        Close();
        // Closing must keep the switch as it was found, so a sort that is turned off does not come
        // on at the next opening.
        EXPECT_EQ(ReadTextLines(DbDir + "BORROWERS.sort").value(0), active);
    }
}

TEST_F(PatronsFormTest, DeleteRefusesABorrowerWithLoansInLoanAndTakesOnlyTheCurrentRow)
{
    // Dana gets a loan in OLD_LOANS only, which shows that the check before deleting looks at LOAN
    // and not at the archive.
    Sql("INSERT INTO OLD_LOANS (ID, BOR_IDNO, ITEM_ID, LOANDATE) VALUES (900, 4, 200, '2023-01-01')");
    TPatronsForm &w = Open();
    Go(1); // Anna: loans in LOAN
    Delete()->click();
    EXPECT_EQ(messages.texts.value(0), "WARNING! Borrower cannot be deleted because he/she has Loan History.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS WHERE BOR_IDNO = 1"), 1);

    Go(4); // Dana: her only loan is in OLD_LOANS
    // Three rows are selected with Dana current. A delete that followed the selection would leave
    // two of the five borrowers; four remain because only the current row goes.
    SelectRows({RowOf(3), RowOf(4), RowOf(5)});
    Delete()->click();
    // Prompts are kept for the whole test, so this one is at index 1, after an earlier prompt.
    // value() gives an empty string when the entry is absent, which fails the comparison instead
    // of stopping the program.
    EXPECT_EQ(dialogs.confirmPrompts.value(1), "Are you sure you want to delete selected Borrower?");
    EXPECT_EQ(w.StatusText(), "Borrower deleted.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS"), 4);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS WHERE BOR_IDNO = 4"), 0);
}

TEST_F(PatronsFormTest, DeleteAllAsksTheLoginMakesNoLoanCheckAndTakesASelection)
{
    DM->Adminid = "boss";
    DM->AdminPass = "secret";
    TPatronsForm &w = Open();
    Go(1);
    SelectRows({RowOf(1), RowOf(2)}); // both with loans
    w.Module<TDeleteAll>()->BitBtn26->click();
    EXPECT_EQ(dialogs.shown, QStringList{"TLoginForm"});
    EXPECT_EQ(messages.texts.value(0), "Are you sure you want to DELETE ALL displayed/selected Borrowers?");
    EXPECT_EQ(w.StatusText(), "Selected Records deleted.");
    // Anna and Ben both have loans, which would stop the single delete; here 5 - 2 = 3 borrowers
    // remain.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS WHERE BOR_IDNO IN (1, 2)"), 0);
    EXPECT_EQ(Value("SELECT NOTES FROM LOG WHERE OPERATION = 'Delete Selected Records'").toString(), "2 records deleted");

    // With the login refused nothing may be deleted, so the count stays at 3.
    dialogs.Login = false;
    w.Module<TDeleteAll>()->BitBtn26->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS"), 3);
    dialogs.Login = true;
    // The selected rows went with the first run, so the command now covers every displayed row and
    // reports "All Records deleted."
    w.Module<TDeleteAll>()->BitBtn26->click();
    EXPECT_EQ(w.StatusText(), "All Records deleted.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS"), 0);
}

TEST_F(PatronsFormTest, SaveBarcodeRefusesAnotherBorrowersCode)
{
    TPatronsForm &w = Open();
    Go(4);
    w.Edit1->setText("B00002");
    w.BitBtn6->click();
    // The whole list is compared, so the two warnings must come in this order, the one naming the
    // code first, and no further message may appear.
    EXPECT_EQ(messages.texts, QStringList({"WARNING! Barcode B00002 cannot be used. It already exists.",
                                           "WARNING! This barcode cannot be used. It already exists."}));
    EXPECT_EQ(Value("SELECT BARCODE FROM BORROWERS WHERE BOR_IDNO = 4").toString(), "B00004");

    // Emptied so that the next exact comparison sees only what the second save says.
    messages.texts.clear();
    w.Edit1->setText("B00044");
    w.BitBtn6->click();
    EXPECT_EQ(messages.texts, QStringList{"Barcode B00044 Saved."});
    EXPECT_EQ(Value("SELECT BARCODE FROM BORROWERS WHERE BOR_IDNO = 4").toString(), "B00044");
    EXPECT_EQ(Value("SELECT NOTES FROM LOG WHERE OPERATION = 'Change Barcode'").toString(), "BOR_IDNO :4");
}

TEST_F(PatronsFormTest, QuickAddStoresTheDefaultBarcodeAndNeverTouchesAnotherWorkstationsMark)
{
    // A row another workstation left between its two writes.
    Sql("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (50, 'Other desk', '<!NEW!>')");
    TPatronsForm &w = Open();
    TQuickPanes *q = Quick();
    q->InitQuickPanes();
    // Rows from the third column: NAME is row 0, BARCODE row 1.
    q->AddDbEdit->SetText(0, "Fay Gale");
    q->BitBtn22->click();
    EXPECT_EQ(w.StatusText(), "Borrower added.");
    const QVariantList fay = Rows("SELECT BOR_IDNO, BARCODE, STATUS, PRINT FROM BORROWERS WHERE NAME = 'Fay Gale'").value(0);
    ASSERT_FALSE(fay.isEmpty());
    // The default barcode is made from the borrower's key, so the expected value can be worked out
    // only after the key of the new row has been read back.
    EXPECT_EQ(fay.value(1).toString(), DM->CreatePatronBarcode(fay.value(0).toInt()));
    EXPECT_TRUE(fay.value(2).isNull());
    EXPECT_TRUE(fay.value(3).isNull());
    // Row 50 carries the same interim mark that an add uses. Had the second write searched by that
    // mark alone, it would have given this row a barcode too, so the new row must be found by
    // something of its own.
    EXPECT_EQ(Value("SELECT BARCODE FROM BORROWERS WHERE BOR_IDNO = 50").toString(), "<!NEW!>");
    EXPECT_EQ(Value("SELECT NOTES FROM LOG WHERE OPERATION = 'Add Borrower Record'").toString(), "NAME :Fay Gale");

    // A typed barcode is stored as typed, but not one in use, in any letter case; an empty name
    // writes nothing.
    q->AddDbEdit->SetText(0, "Gus Hall");
    // This is Anna's B00001 in lower case; a comparison that minded letter case would let the
    // duplicate in.
    q->AddDbEdit->SetText(1, "b00001");
    q->BitBtn22->click();
    EXPECT_EQ(w.StatusText(), "ERROR! Borrower could not be added.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS WHERE NAME = 'Gus Hall'"), 0);
    // Only the barcode is typed again: the refused add left the name in the pane, and Gus Hall is
    // stored from it.
    q->AddDbEdit->SetText(1, "G-77");
    q->BitBtn22->click();
    EXPECT_EQ(Value("SELECT BARCODE FROM BORROWERS WHERE NAME = 'Gus Hall'").toString(), "G-77");
    messages.texts.clear();
    // The count is 8 at this point: five sample borrowers, row 50, Fay and Gus.
    const int before = Count("SELECT COUNT(*) FROM BORROWERS");
    q->AddDbEdit->SetText(0, "");
    q->BitBtn22->click();
    EXPECT_EQ(messages.texts.value(0), "WARNING! The Patron Name field cannot be blank.");
    EXPECT_EQ(w.StatusText(), "ERROR! Borrower could not be added.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS"), before);
}

TEST_F(PatronsFormTest, QuickEditWritesItsRowsAndTheMarkerButNeverTheKey)
{
    TPatronsForm &w = Open();
    Go(4);
    TQuickPanes *q = Quick();
    q->EditDbEdit->SetText(0, "Dana Evans-Ford");
    // setChecked does not emit clicked, so the PRINT value found below was written by the save
    // button and not by the box.
    w.PrintMarkerCB->setChecked(true); // as shown, not clicked
    q->BitBtn20->click();
    EXPECT_EQ(w.StatusText(), "Borrower changes saved.");
    EXPECT_EQ(Rows("SELECT NAME, PRINT FROM BORROWERS WHERE BOR_IDNO = 4").value(0),
              QVariantList({"Dana Evans-Ford", "Y"}));
    EXPECT_EQ(w.CurrentKey(), "4");
    q->EditDbEdit->SetText(0, "");
    q->BitBtn20->click();
    EXPECT_EQ(messages.texts.value(0), "WARNING! The Patron Name field cannot be blank.");
    EXPECT_EQ(Value("SELECT NAME FROM BORROWERS WHERE BOR_IDNO = 4").toString(), "Dana Evans-Ford");
}

TEST_F(PatronsFormTest, SuspensionIsStoredOnlyByAClick)
{
    // A NULL status makes an unwanted write visible: if filling the pane stored the box's state,
    // the column would turn into "Active".
    Sql("UPDATE BORROWERS SET STATUS = NULL WHERE BOR_IDNO = 4");
    TPatronsForm &w = Open();
    Go(2);
    EXPECT_TRUE(w.SuspendedCB->isChecked()); // Ben
    // Going from Ben to Dana switches the box off from code. That change of state must not be
    // taken for the user's decision and stored.
    Go(4);
    EXPECT_FALSE(w.SuspendedCB->isChecked());
    EXPECT_TRUE(Value("SELECT STATUS FROM BORROWERS WHERE BOR_IDNO = 4").isNull()); // browsing wrote nothing
    EXPECT_EQ(Status(2), "Suspended");
    w.SuspendedCB->click();
    EXPECT_EQ(Status(4), "Suspended");
    // Switching off writes "Active"; the NULL that stood there before the first click does not
    // come back.
    w.SuspendedCB->click();
    EXPECT_EQ(Status(4), "Active");
    w.SetSuspended(true); // the pop-up's "Set Suspended"
    EXPECT_EQ(Status(4), "Suspended");
}

TEST_F(PatronsFormTest, ARefusedSuspensionPutsTheBoxBackAndSaysSo)
{
    Sql("CREATE EXCEPTION NO_SUSPENSION 'no suspension here'");
    // The trigger turns down only updates that leave the status "Suspended", so the failure comes
    // from the database at the moment of writing.
    Sql("CREATE TRIGGER BORROWERS_NO_SUSPENSION FOR BORROWERS BEFORE UPDATE AS BEGIN "
        "IF (NEW.STATUS = 'Suspended') THEN EXCEPTION NO_SUSPENSION; END");
    TPatronsForm &w = Open();
    Go(4);
    w.SuspendedCB->click();
    // The click had already ticked the box before the write failed, so the window has to untick it
    // to match the stored "Active".
    EXPECT_FALSE(w.SuspendedCB->isChecked());
    EXPECT_EQ(w.StatusText(), "ERROR! Borrower status could not be saved.");
    EXPECT_EQ(Status(4), "Active");
}

TEST_F(PatronsFormTest, SuspensionForAllShownChangesTheShownPageOnly)
{
    // Set before opening, so that only two of the five borrowers are loaded and the other three
    // can show whether the command reaches beyond the page.
    DM->PageSize = 2;
    TPatronsForm &w = Open();
    ASSERT_EQ(w.GridData().RecordCount(), 2); // Anna and Ben, by name
    w.BitBtn13->click();
    EXPECT_EQ(messages.texts.value(0), "Are you sure you want to Set SUSPENDED Status for all displayed borrowers?");
    // Ordered by key, the first two rows are Anna and Ben. Ben was suspended already, so Anna's is
    // the one status that changes.
    EXPECT_EQ(Rows("SELECT STATUS FROM BORROWERS ORDER BY BOR_IDNO"),
              QList<QVariantList>({{"Suspended"}, {"Suspended"}, {"Active"}, {"Active"}, {"Active"}}));
    w.BitBtn14->click();
    EXPECT_EQ(Status(2), "Active");
    EXPECT_EQ(Status(5), "Active");
}

TEST_F(PatronsFormTest, TheDefaultBarcodeTwiceSaysItIsInUse)
{
    TPatronsForm &w = Open();
    Go(3); // Carl's technician card T00001
    const QString code = DM->CreatePatronBarcode(3);
    // Were the default equal to Carl's card, the first call would already find it in use and the
    // messages below would not fit.
    ASSERT_NE(code, "T00001");
    w.BarcodeSetDefaultClick();
    EXPECT_EQ(messages.texts.value(0), "Default Barcode Created and Saved : " + code);
    EXPECT_EQ(Value("SELECT BARCODE FROM BORROWERS WHERE BOR_IDNO = 3").toString(), code);
    EXPECT_EQ(w.Edit1->text(), code);
    w.BarcodeSetDefaultClick();
    EXPECT_EQ(messages.texts.value(1), "This item already uses the Default Barcode.");
}

TEST_F(PatronsFormTest, MoveTakesTheBorrowerToTheOldTableWithItsKey)
{
    DM->Adminid = "boss";
    DM->AdminPass = "secret";
    TPatronsForm &w = Open();
    Go(2); // Ben: an open loan
    // Two ways of backing out come first, a declined confirmation and a refused login; after both,
    // the old table must still be empty.
    dialogs.Confirm = false;
    w.MoveBorrowerClick();
    dialogs.Confirm = true;
    dialogs.Login = false;
    w.MoveBorrowerClick();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_OLD"), 0);
    dialogs.Login = true;
    w.MoveBorrowerClick();
    EXPECT_EQ(dialogs.confirmPrompts.value(1), "Are you sure you want to MOVE the selected Borrower to BORROWERS_OLD table?");
    EXPECT_EQ(messages.texts.value(0), "Borrower moved to BORROWERS_OLD database.");
    EXPECT_EQ(Rows("SELECT BOR_IDNO, NAME, BARCODE FROM BORROWERS_OLD"), QList<QVariantList>({{2, "Ben Carter", "B00002"}}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS WHERE BOR_IDNO = 2"), 0);
    // The loan stays in LOAN and still carries key 2, which is why the move has to keep the
    // borrower's key in BORROWERS_OLD.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN WHERE BOR_IDNO = 2"), 1);
    EXPECT_EQ(RowOf(2), -1);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOG WHERE OPERATION = 'Move Record(s) to BORROWERS_OLD db'").toInt(), 1);
}

TEST_F(PatronsFormTest, ARefusedDeleteLeavesTheBorrowerInBorrowersOnly)
{
    Sql("CREATE EXCEPTION NO_DELETE 'kept'");
    // The trigger refuses every delete from BORROWERS, so the move fails at the step that removes
    // the original.
    Sql("CREATE TRIGGER BORROWERS_KEEP FOR BORROWERS BEFORE DELETE AS BEGIN EXCEPTION NO_DELETE; END");
    TPatronsForm &w = Open();
    Go(4);
    w.MoveBorrowerClick();
    EXPECT_EQ(messages.texts.value(0), "ERROR! Could not move selected Borrower to BORROWERS_OLD database.");
    // The copy must not outlive the failed delete, otherwise the borrower would stand in both
    // tables.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_OLD"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS WHERE BOR_IDNO = 4"), 1);
}

TEST_F(PatronsFormTest, TheInfoPagePrintsRichTextControlWordsAsTyped)
{
    // In rich text {\b x} is a group that prints a bold x and loses its braces; the page has to
    // print the characters themselves.
    Sql("UPDATE BORROWERS SET NAME = ?, ADDRESS1 = 'Elm St 4', CITY = 'Oslo', STATE = 'OS', ZIP = '0150' "
        "WHERE BOR_IDNO = 1",
        {"{\\b x} Anna"});
    // The recorder has to be in place before the print command, as it catches the preview that is
    // saved as a PDF below.
    testsupport::ReportRecorder reports;
    TPatronsForm &w = Open();
    Go(1);
    w.PrintBorrowerInfoClick();
    ASSERT_EQ(reports.previews.size(), 1u);
    const QString pdf = Path() + "info.pdf";
    ASSERT_TRUE(SaveReportFile(reports.previews.front(), pdf));
    QProcess p;
    // -layout keeps words that share a printed line together, and the final dash sends the text to
    // standard output. If pdftotext cannot be started the text is empty and the checks below fail.
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Borrower Information"));
    EXPECT_TRUE(text.contains("NAME : {\\b x} Anna")) << text.toStdString();
    EXPECT_TRUE(text.contains("ADDRESS : Elm St 4, Oslo, OS 0150"));
    // The page counts returned loans as well: Anna has 4 in total, while the activity tab shows 3
    // active ones.
    EXPECT_TRUE(text.contains("Total Number of Loans : 4"));
    EXPECT_TRUE(text.contains("1) Item Barcode :"));
    EXPECT_TRUE(text.contains("(overdue)"));
}

TEST_F(PatronsFormTest, TheWindowOverTheSampleLibrary)
{
    TPatronsForm &w = Open();
    Go(1);
    w.PageControl3->setCurrentWidget(w.SideTab(QString(tabkeys::SideMiscellaneous)));
    EXPECT_EQ(w.NameLabel->text(), "Anna Berg");
    EXPECT_EQ(w.Edit1->text(), "B00001");
    EXPECT_EQ(w.ActivityTabs->tabText(TBorrowerActivityTabs::ActiveLoansTab), "Active Loans(3)");
    // Pending layout and paint events are worked off first, so that the picture shows the chosen
    // side tab in its final state.
    QApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "borrowers_window.png"));
}

TEST_F(PatronsFormTest, TheViewPageShowsValuesAsTypedAndItsFileLinkOpens)
{
    // The characters &, < and > mean something in HTML, so both the shown name and the link go
    // wrong if the page does not escape them.
    const QString file = WriteFile(QString::fromUtf8("R&D <notes>.pdf"), "%PDF");
    Sql("UPDATE BORROWERS SET NAME=?, EMAIL=? WHERE BOR_IDNO=1", {QString::fromUtf8("<b>Größe</b> & Co"), file});
    QStringList opened;
    // The replacement notes the path and reports success, so no outside program starts. The former
    // function is returned and kept for putting back.
    const UrlOpenFunction previous = SetUrlOpenFunction([&opened](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    TPatronsForm &w = Open();
    Go(1);
    w.PageControl3->setCurrentWidget(w.SideTab(QString(tabkeys::View)));
    QApplication::processEvents();
    // The plain text is what remains after the HTML is parsed; <b> can be seen in it only if the
    // page escaped it.
    const QString text = w.WebBrowser1->toPlainText();
    EXPECT_TRUE(text.contains(QString::fromUtf8("<b>Größe</b> & Co"))) << text.toStdString();
    EXPECT_TRUE(text.contains("R&D <notes>.pdf")) << text.toStdString();

    // The link as the page holds it, clicked.
    QString href;
    // The search ends with the first text block that holds a link; within that block the last link
    // fragment is the one kept.
    for (QTextBlock b = w.WebBrowser1->document()->begin(); b.isValid() && href.isEmpty(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                href = it.fragment().charFormat().anchorHref();
    ASSERT_FALSE(href.isEmpty());
    // Using the address from the page itself checks the whole round trip: the path encoded into
    // the link must decode to the same file.
    emit w.WebBrowser1->anchorClicked(QUrl(href));
    SetUrlOpenFunction(previous);
    EXPECT_EQ(opened, QStringList{file});
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "borrowers_view_page.png"));
}

TEST_F(PatronsFormTest, TheToolStripIsAsHighAsItsTabShownAndNoTextIsCut)
{
    TPatronsForm &w = Open();
    Go(1);
    QApplication::processEvents();
    // The report lists the texts that do not fit their widgets; an empty string means that none is
    // cut.
    EXPECT_EQ(testsupport::CutTextReport(&w), "");
    QWidget *search = w.PageControl1->currentWidget();
    ASSERT_EQ(search, w.ToolTab(QString(tabkeys::Search)));
    // No more than a few pixels beyond what the search row asks for.
    const int strip = w.PageControl1->height();
    EXPECT_LE(search->height(), search->sizeHint().height() + 8);
    // A higher tab gets its height when chosen, and the grid gives it back after.
    QWidget *advanced = w.ToolTab(QString(tabkeys::AdvancedSearch));
    w.PageControl1->setCurrentWidget(advanced);
    QApplication::processEvents();
    EXPECT_GE(advanced->height(), advanced->sizeHint().height());
    EXPECT_EQ(testsupport::CutTextReport(&w), "");
    w.PageControl1->setCurrentWidget(search);
    QApplication::processEvents();
    EXPECT_LE(search->height(), search->sizeHint().height() + 8);
    // The strip must shrink back to less than 8 pixels above its first height, or the grid would
    // lose room with every visit to a high tab.
    EXPECT_LT(w.PageControl1->height(), strip + 8);
}

TEST_F(PatronsFormTest, TheGridPopupCarriesTheMarkerAndSuspensionCommands)
{
    TPatronsForm &w = Open();
    Go(4);
    QMenu *menu = w.Grid->GridMenu();
    // The signal is emitted by hand, so the menu is prepared as for a right click without opening
    // on screen and waiting for a choice.
    emit w.Grid->MenuPopup(menu);
    QStringList captions;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            captions << a->text();
    // Only presence is checked; the order of the commands and further entries are left open.
    for (const char *c : {"Insert Field into Grid", "Remove FieldFrom Grid", "Set Print Marker", "Clear Print Marker",
                          "Set Print Marker for All Patrons", "Clear Print Marker for All Patrons", "Set Suspended",
                          "Clear Suspended", "Set Suspended for All Patrons", "Clear Suspended for All Patrons"})
        EXPECT_TRUE(captions.contains(c)) << c;
    w.Module<TPrintMarkers>()->SetPrintMarker1->trigger();
    EXPECT_EQ(Value("SELECT PRINT FROM BORROWERS WHERE BOR_IDNO = 4").toString(), "Y");
    // The pop-up command must update the side pane too, not just the stored row.
    EXPECT_TRUE(w.PrintMarkerCB->isChecked());
}

TEST_F(PatronsFormTest, RecordNavigationKeepsTheSelectionAndTheAdvancedSearchKeepsTheQuickField)
{
    TPatronsForm &w = Open();
    Go(1);
    // Selection and current row are separate here: the navigation buttons move the current row
    // from Anna to Ben and then to the last borrower, while three rows stay selected.
    SelectRows({0, 1, 2});
    w.BitBtn25->click(); // "Next Record"
    EXPECT_EQ(w.CurrentKey(), "2");
    EXPECT_EQ(w.Grid->SelectedRows().size(), 3);
    w.NavLast->click();
    EXPECT_EQ(w.CurrentKey(), "5");
    EXPECT_EQ(w.Grid->SelectedRows().size(), 3);

    TSearchPanel *search = w.Module<TSearchPanel>();
    search->FieldFindCB->setCurrentText("CITY");
    search->FindCB->setEditText("Oslo");
    // No advanced condition is set, so applying it shows all five borrowers. The typed "Oslo" is
    // cleared and does not filter, but the field chosen for the quick search stays.
    w.Module<TAdvancedSearch>()->ApplyBtn->click();
    EXPECT_EQ(search->FieldFindCB->currentText(), "CITY");
    EXPECT_TRUE(search->FindCB->currentText().isEmpty());
    EXPECT_EQ(w.GridData().RecordCount(), 5);
}

} // namespace
