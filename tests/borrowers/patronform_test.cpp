// The borrower editor over the sample library: saving new and existing rows, the barcode checks,
// the layout file, the field pages, "Save && Next" and the picture.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include "activity/payform.h"
#include "borrowers/patronform.h"
#include "borrowers/registerwindows.h"
#include "core/files/folders.h"
#include "core/values/money.h"
#include "core/widgets/childwindows.h"
#include "support/file_dialog_recorder.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"
#include "support/sound_recorder.h"

namespace {

using testsupport::SampleLibraryTest;

// Drives the borrower editor in the place of the window that opens it. Open loads a row into
// DM->ClientDataSet3, hands that dataset to the form and shows it; the tests then fill boxes by
// column name and click the form's buttons. Saving an existing row leaves the change pending in
// the dataset, and the test applies it with ApplyUpdates as the opener would. A new row, and a row
// saved with the Next button, is written by the form itself. The expected keys and counts rest on
// the sample library's five borrowers, keys 1 to 5.
class PatronFormTest : public SampleLibraryTest {
protected:
    void TearDown() override
    {
        // The form points to the dataset in DM, so it is destroyed before the library beneath it
        // is taken down.
        form.reset();
        SampleLibraryTest::TearDown();
    }
    // Opens the editor as the borrowers window does: on BOR_IDNO key, or on a new row (key 0).
    TPatronForm *Open(int key, ClientDataSet *grid = nullptr)
    {
        // A form left from an earlier Open is destroyed by this assignment, so a test can call
        // Open repeatedly. Pointers from the earlier call are then invalid.
        form = std::make_unique<TPatronForm>();
        if (key > 0) {
            DM->ExecQuery3("SELECT * FROM BORROWERS WHERE BOR_IDNO = ?", {key});
        } else {
            // ROWS 0 returns no row but still describes the columns, which is what the form needs
            // to make its boxes for a new borrower.
            DM->ExecQuery3("SELECT * FROM BORROWERS ROWS 0");
            form->IsNewRecord = true;
        }
        // The constructor receives none of these settings, so they are made before show() and the
        // form finds them when it appears.
        form->ADataset = &DM->ClientDataSet3;
        form->IsPatronDb = true;
        form->GridDS = grid;
        form->GridKeyField = "BOR_IDNO";
        form->show();
        QApplication::processEvents();
        return form.get();
    }
    // DataFields and EditLst run in parallel, so a column's position in one finds its widget in
    // the other. An unknown column gives index -1 and so a null pointer.
    QWidget *Editor(const QString &column) const { return form->EditLst.value(form->DataFields.indexOf(column)); }
    void Type(const QString &column, const QString &text)
    {
        // Columns shown as labels fail this cast. The ASSERT ends only this helper, not the
        // calling test.
        auto *e = qobject_cast<QLineEdit *>(Editor(column));
        ASSERT_TRUE(e) << column.toStdString();
        e->setText(text);
    }
    int BorrowerCount() { return Value("SELECT COUNT(*) FROM BORROWERS").toInt(); }
    QStringList TabCaptions() const
    {
        QStringList out;
        for (int i = 0; i < form->PageControl2->count(); ++i)
            out << form->PageControl2->tabText(i);
        return out;
    }

    // Declared before the recorders, it would be destroyed after them, but TearDown has already
    // reset it while they still work.
    std::unique_ptr<TPatronForm> form;
    testsupport::MessageRecorder messages;
    testsupport::SoundRecorder sounds;
};

TEST_F(PatronFormTest, ANewRowWithoutANameWritesNothing)
{
    // An empty name and one of blanks only are refused with different warnings.
    struct Case {
        QString name, warning;
    } cases[] = {
        {"", "WARNING! Borrower NAME field cannot be empty."},
        {"   ", "WARNING! The Patron Name cannot be blank."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        messages.texts.clear();
        Open(0);
        EXPECT_EQ(form->windowTitle(), "Add Borrower");
        Type("NAME", c.name);
        // Fills another column, so there is something that a faulty save could have written.
        Type("CITY", "Ystad");
        form->BitBtn1->click();
        EXPECT_TRUE(form->isVisible()); // stays open
        EXPECT_EQ(messages.texts, QStringList{c.warning});
        EXPECT_EQ(BorrowerCount(), 5);
        EXPECT_TRUE(form->AddedKey.isEmpty());
    }
    // One beep for each of the two refusals.
    EXPECT_EQ(sounds.beeps, 2);
}

TEST_F(PatronFormTest, ANewRowIsWrittenWholeWithItsDefaultBarcode)
{
    Open(0);
    Type("NAME", "  Fia Gren");
    Type("CITY", "Lund");
    form->BitBtn1->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    // The sample keys end at 5, so the new borrower gets 6.
    EXPECT_EQ(form->AddedKey, "6");
    const auto rows = Rows("SELECT NAME, BARCODE, CITY, DATE_ADDED FROM BORROWERS WHERE BOR_IDNO = 6");
    ASSERT_EQ(rows.size(), 1);
    // The two leading blanks typed above are gone from the stored name.
    EXPECT_EQ(rows[0][0].toString(), "Fia Gren");
    // The default barcode is B and the key padded to five digits: key 6 gives B00006.
    EXPECT_EQ(rows[0][1].toString(), "B00006");
    EXPECT_EQ(rows[0][2].toString(), "Lund");
    EXPECT_TRUE(rows[0][3].toDate().isValid());
    // The opener's dataset holds the stored row and nothing left to apply.
    EXPECT_EQ(DM->ClientDataSet3.FieldByName("BOR_IDNO").AsString(), "6");
    // The form has written the row itself, so an opener that applies the dataset again finds
    // nothing to do and cannot insert it twice.
    EXPECT_EQ(DM->ClientDataSet3.ChangeCount(), 0);
    EXPECT_EQ(DM->ClientDataSet3.ApplyUpdates(0), 0);
    EXPECT_EQ(BorrowerCount(), 6);
}

// A barcode another borrower holds, also in other letters' case, is refused naming that borrower as
// the database's rule tells it; nothing is written.
TEST_F(PatronFormTest, ABarcodeOfAnotherBorrowerIsRefused)
{
    // The first code equals Ben's as stored, the second differs only in case. The message repeats
    // the code as typed but names the holder's as stored.
    for (const QString typed : {"B00002", "b00002"}) {
        SCOPED_TRACE(typed.toStdString());
        messages.texts.clear();
        Open(4);
        Type("BARCODE", typed);
        form->BitBtn1->click();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(messages.texts, QStringList{"The barcode \"" + typed +
                                              "\" cannot be used: borrower 2 holds \"B00002\" (barcodes do not differ "
                                              "by letter case)."});
        // The refusal comes before the dataset is changed, so the opener has nothing to apply by
        // mistake.
        EXPECT_EQ(DM->ClientDataSet3.ChangeCount(), 0);
        EXPECT_EQ(Value("SELECT BARCODE FROM BORROWERS WHERE BOR_IDNO = 4").toString(), "B00004");
    }
    // A new row is refused alike, before anything is written.
    messages.texts.clear();
    Open(0);
    Type("NAME", "Gus");
    Type("BARCODE", "t00001");
    form->BitBtn1->click();
    // Fatal, because the next check reads the first message.
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("The barcode \"t00001\" cannot be used: borrower "))
        << messages.texts[0].toStdString();
    EXPECT_EQ(BorrowerCount(), 5);
    // No row with the key -1 is left behind by the refused insert.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM BORROWERS WHERE BOR_IDNO = -1").toInt(), 0);
}

// "Close" (Escape and the close box too) over a box the user changed asks first: Cancel keeps the
// editor and what was typed, No closes with nothing kept, Yes saves as "Save && Close" does.
TEST_F(PatronFormTest, ClosingOverAChangedBoxAsksFirst)
{
    const QString question =
        "The borrower has changes that are not saved.\rDo you want to save the changes before closing?";
    Open(4);
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible()) << "nothing changed: it closes at once";
    EXPECT_TRUE(messages.texts.isEmpty());

    const struct {
        int answer;
        bool closed;
        // Only Yes leaves a change, one row, in the dataset. The form does not write it; the
        // opener does.
        int pending; // rows the opener finds to apply
    } cases[] = {{MbCancel, false, 0}, {MbNo, true, 0}, {MbYes, true, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        messages.texts.clear();
        Open(4);
        auto *city = qobject_cast<QLineEdit *>(Editor("CITY"));
        ASSERT_NE(city, nullptr);
        city->selectAll();
        // Typed as real keys: setText would clear the line edit's modified flag and emit no
        // textEdited signal, unlike a user's change.
        QTest::keyClicks(city, "Visby");
        // Queued before the click, because the question is asked and answered while the click is
        // being handled.
        messages.QueueAnswer(c.answer);
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        EXPECT_EQ(messages.texts, QStringList{question});
        EXPECT_EQ(!form->isVisible(), c.closed);
        EXPECT_EQ(DM->ClientDataSet3.ChangeCount(), c.pending);
        if (!c.closed) {
            EXPECT_EQ(city->text(), "Visby");
        }
        if (c.pending > 0) {
            EXPECT_EQ(form->result(), QDialog::Accepted) << "the opener applies it as after Save && Close";
            // The result is the number of errors, so 0 means that the row was written.
            EXPECT_EQ(DM->ClientDataSet3.ApplyUpdates(0), 0);
            EXPECT_EQ(Value("SELECT CITY FROM BORROWERS WHERE BOR_IDNO = 4").toString(), "Visby");
        }
    }
}

TEST_F(PatronFormTest, AnUnchangedSharedBarcodeIsAcceptedButReported)
{
    // A new borrower waiting in BORROWERS_NEW with the barcode Ben has in BORROWERS.
    Sql("INSERT INTO BORROWERS_NEW (ID, NAME, BARCODE) VALUES (7, 'Jan Kask', 'B00002')");
    // Built by hand rather than with Open, which reads BORROWERS and sets IsPatronDb; a waiting
    // borrower needs IsNewPatronDb.
    form = std::make_unique<TPatronForm>();
    DM->ExecQuery3("SELECT * FROM BORROWERS_NEW WHERE ID = 7");
    form->ADataset = &DM->ClientDataSet3;
    form->IsNewPatronDb = true;
    form->show();
    EXPECT_EQ(form->DbName, "BORROWERS_NEW");
    EXPECT_TRUE(form->DefaultBarcodeHint->isVisible());
    EXPECT_TRUE(form->MoveHint->isVisible());
    Type("CITY", "Visby");
    // The check button reports the clash with Ben's barcode, yet the save that follows goes
    // through, because the row's barcode has not been altered.
    form->BitBtn13->click();
    EXPECT_EQ(messages.texts, QStringList{"WARNING! This barcode cannot be used. It already exists."});
    form->BitBtn1->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(DM->ClientDataSet3.ApplyUpdates(0), 0);
    EXPECT_EQ(Value("SELECT CITY FROM BORROWERS_NEW WHERE ID = 7").toString(), "Visby");
    EXPECT_EQ(Value("SELECT NOTES FROM LOG WHERE OPERATION = 'Edit Record' AND TABLE_NAME = 'BORROWERS_NEW'").toString(),
              "ID: 7");

    // In BORROWERS the row itself counts: Eve's barcode, which Anna has too, is refused.
    messages.texts.clear();
    Open(5);
    // Saved without any change: in BORROWERS even an untouched barcode is refused when another
    // borrower holds it.
    form->BitBtn1->click();
    EXPECT_EQ(messages.texts, QStringList{"WARNING! The barcode \"B00001\" cannot be used. It already exists."});

    // Row 4 tries its own code, a code nobody holds, its own code behind the !! mark and Ben's
    // code. The first must count as free although it is in the table, as its holder is the row
    // being edited.
    struct Case {
        int key;
        QString barcode, answer;
    } cases[] = {
        {4, "B00004", "This barcode can be used."},
        {4, "B00009", "This barcode can be used."},
        {4, "!!B00004", "This barcode is marked with !! characters as a duplicate barcode. Try to use a different one."},
        {4, "B00002", "WARNING! This barcode cannot be used. It already exists."},
    };
    for (const Case &c : cases) {
        messages.texts.clear();
        Open(c.key);
        Type("BARCODE", c.barcode);
        form->BitBtn13->click();
        EXPECT_EQ(messages.texts, QStringList{c.answer}) << c.barcode.toStdString();
    }
}

TEST_F(PatronFormTest, SuspendedAndPrintMarkerAreWrittenOnSave)
{
    Open(2);
    // Borrower 2 starts suspended and marked for printing, so clearing both boxes gives a change
    // in each column.
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_TRUE(form->CheckBox2->isChecked());
    form->CheckBox1->setChecked(false);
    form->CheckBox2->setChecked(false);
    form->BitBtn1->click();
    ASSERT_EQ(DM->ClientDataSet3.ApplyUpdates(0), 0);
    const auto rows = Rows("SELECT STATUS, PRINT FROM BORROWERS WHERE BOR_IDNO = 2");
    // Clearing the suspended box writes the word Active, while clearing the print marker leaves
    // its column empty.
    EXPECT_EQ(rows[0][0].toString(), "Active");
    EXPECT_TRUE(rows[0][1].toString().isEmpty());
}

TEST_F(PatronFormTest, TheLayoutFileOrdersTheColumnsOnItsTabs)
{
    QDir().mkpath(DbDir);
    // The name is in lower case here and in upper case in the Screenshot test, and the layout
    // takes effect with both.
    QFile f(DbDir + "borrowers.frm");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Numbers stand for columns: 3 is NAME, 4 BARCODE, 5 TYPE, 8 ADDRESS1, 9 ADDRESS2 and 10 CITY.
    // The unknown 99 and the line without an equals sign are passed over, and 10 before 9 puts
    // CITY ahead of ADDRESS2.
    f.write("Person=3,4,99,5\nno tab here\nAddress=8,10,9\n");
    // Closing flushes the text to disk before the form reads it.
    f.close();
    Open(1);
    EXPECT_EQ(TabCaptions(), QStringList({"Person", "Address"}));
    EXPECT_EQ(form->DataFields, QStringList({"NAME", "BARCODE", "TYPE", "ADDRESS1", "CITY", "ADDRESS2"}));
    // Boxes on the same tab share a parent widget, so comparing parents tells which tab a column
    // went to.
    EXPECT_EQ(Editor("NAME")->parentWidget(), Editor("TYPE")->parentWidget());
    EXPECT_NE(Editor("TYPE")->parentWidget(), Editor("ADDRESS1")->parentWidget());
    EXPECT_EQ(qobject_cast<QLineEdit *>(Editor("NAME"))->text(), "Anna Berg");
    EXPECT_EQ(form->BarcodeEd, Editor("BARCODE"));
}

TEST_F(PatronFormTest, WithoutALayoutTheFieldsFlowOntoNumberedPages)
{
    Open(1);
    ASSERT_GE(form->PageControl2->count(), 2);
    EXPECT_EQ(TabCaptions().mid(0, 2), QStringList({"Page 1", "Page 2"}));
    // Without a layout no column is left out, whereas a layout shows just those it lists.
    EXPECT_EQ(form->DataFields.size(), DM->ClientDataSet3.FieldCount());
    // The key, date added, status and marker are shown, not edited.
    EXPECT_TRUE(qobject_cast<QLabel *>(Editor("BOR_IDNO")));
    EXPECT_TRUE(qobject_cast<QLabel *>(Editor("STATUS")));
}

TEST_F(PatronFormTest, SaveAndNextWalksTheGridAndStopsAtTheLastRow)
{
    ClientDataSet grid("Grid");
    grid.SetConnection(&DM->SQLConnection1);
    // The limit makes row 4 the last of the grid, although borrower 5 exists in the table.
    grid.Open("SELECT * FROM BORROWERS WHERE BOR_IDNO < 5 ORDER BY BOR_IDNO");
    // The grid stands on the edited row, as it would in the opener; Next and Previous move from
    // there.
    grid.Locate("BOR_IDNO", {3});
    Open(3, &grid);
    Type("CITY", "Kiruna");
    form->NextBtn->click();
    EXPECT_EQ(form->StatusBar->text(), "Record saved.");
    // Read from the table with no ApplyUpdates in the test: the Next button writes the row itself.
    EXPECT_EQ(Value("SELECT CITY FROM BORROWERS WHERE BOR_IDNO = 3").toString(), "Kiruna");
    EXPECT_EQ(form->ADataset->FieldByName("BOR_IDNO").AsString(), "4");
    EXPECT_EQ(qobject_cast<QLineEdit *>(Editor("NAME"))->text(), "Dana Evans");
    EXPECT_EQ(sounds.beeps, 0);

    form->NextBtn->click();
    EXPECT_EQ(sounds.beeps, 1);
    // At the end of the grid the form beeps, stays open and keeps row 4, instead of wrapping round
    // or closing.
    EXPECT_EQ(form->StatusBar->text(), "Last record reached.");
    EXPECT_EQ(form->ADataset->FieldByName("BOR_IDNO").AsString(), "4");
    EXPECT_TRUE(form->isVisible());

    form->PrevBtn->click();
    EXPECT_EQ(form->ADataset->FieldByName("BOR_IDNO").AsString(), "3");
}

TEST_F(PatronFormTest, SaveAndNextReportsAFailedWriteAndAVanishedRow)
{
    ClientDataSet grid("Grid");
    grid.SetConnection(&DM->SQLConnection1);
    grid.Open("SELECT * FROM BORROWERS WHERE BOR_IDNO < 5 ORDER BY BOR_IDNO");
    grid.Locate("BOR_IDNO", {3});
    // The next row has gone from the table since the grid was filled.
    Sql("DELETE FROM BORROWERS WHERE BOR_IDNO = 4");
    // The grid was filled before the delete, so it still lists row 4 and Next tries to go there.
    Open(3, &grid);
    form->NextBtn->click();
    EXPECT_EQ(messages.texts, QStringList{"ERROR! Could not find next record."});
    EXPECT_FALSE(form->isVisible());
    // With no row left to show the form closes, and the opener sees a rejected dialog.
    EXPECT_EQ(form->result(), QDialog::Rejected);

    // A write the database refuses: the form stays on its row.
    own_->ExecuteScript("CREATE EXCEPTION NO_EDITS 'no edits';\n"
                        "SET TERM ^ ;\n"
                        "CREATE TRIGGER BORROWERS_REFUSE FOR BORROWERS BEFORE UPDATE AS BEGIN EXCEPTION NO_EDITS; END^\n"
                        "SET TERM ; ^\n");
    messages.texts.clear();
    // Row 3 still follows row 2 in the grid and in the table, so only the refused write can hold
    // the form on row 2.
    grid.Locate("BOR_IDNO", {2});
    Open(2, &grid);
    Type("CITY", "Lulea");
    form->NextBtn->click();
    EXPECT_EQ(messages.texts, QStringList{"ERROR! Could not save changes."});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->ADataset->FieldByName("BOR_IDNO").AsString(), "2");
    // The newest entry is taken by ID, because an earlier save in this test may have logged the
    // same operation.
    EXPECT_EQ(Value("SELECT NOTES FROM LOG WHERE OPERATION = 'Edit Record' ORDER BY ID DESC ROWS 1").toString(), "errors");
}

TEST_F(PatronFormTest, SaveAndNextOnNewRowsStartsTheNextOneCleared)
{
    ClientDataSet grid("Grid");
    grid.SetConnection(&DM->SQLConnection1);
    grid.Open("SELECT * FROM BORROWERS ORDER BY BOR_IDNO");
    Open(0, &grid);
    EXPECT_FALSE(form->PrevBtn->isVisible());
    // Clearing is on by default, which the first save below relies on.
    EXPECT_TRUE(form->ClearFormCB->isChecked());
    Type("NAME", "Hugo Ivarsson");
    form->NextBtn->click();
    EXPECT_EQ(form->StatusBar->text(), "Record saved.");
    EXPECT_EQ(qobject_cast<QLineEdit *>(Editor("NAME"))->text(), "");
    // Without "Clear Form" the next borrower starts with the values typed.
    form->ClearFormCB->setChecked(false);
    // Typed into the form that is already waiting for the next new borrower; Open is not called
    // again.
    Type("NAME", "Ida Jonsson");
    Type("CITY", "Umea");
    form->NextBtn->click();
    EXPECT_EQ(qobject_cast<QLineEdit *>(Editor("CITY"))->text(), "Umea");
    // Two saved borrowers, not three: the one the form has started after them is not in the table
    // until it is saved.
    EXPECT_EQ(Rows("SELECT NAME FROM BORROWERS WHERE BOR_IDNO > 5 ORDER BY BOR_IDNO").size(), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOG WHERE OPERATION = 'Add Record'").toInt(), 2);
}

TEST_F(PatronFormTest, PicturesAreSavedAsFullPathsAndAMissingOneEmpty)
{
    // A picture naming a file that is not there.
    Sql("UPDATE BORROWERS SET PICTURE = 'gone.jpg' WHERE BOR_IDNO = 3");
    Open(3);
    // The missing file gives an empty name on loading, and the save then removes the dead name
    // from the row as well.
    EXPECT_TRUE(form->PictureName.isEmpty());
    form->BitBtn1->click();
    ASSERT_EQ(DM->ClientDataSet3.ApplyUpdates(0), 0);
    EXPECT_TRUE(Value("SELECT PICTURE FROM BORROWERS WHERE BOR_IDNO = 3").toString().isEmpty());

    // A file name alone is found in the picture folder and stored with its folder.
    QImage(16, 16, QImage::Format_RGB32).save(DM->GraphicDir + "dana.jpg", "JPEG");
    // The row holds the bare file name, while the file itself lies in the picture folder.
    Sql("UPDATE BORROWERS SET PICTURE = 'dana.jpg' WHERE BOR_IDNO = 4");
    Open(4);
    EXPECT_EQ(form->PictureName, DM->GraphicDir + "dana.jpg");
    // The name resolved to a file that could be read, so a picture is really shown.
    EXPECT_FALSE(form->Image1->pixmap().isNull());
    form->BitBtn1->click();
    ASSERT_EQ(DM->ClientDataSet3.ApplyUpdates(0), 0);
    EXPECT_EQ(Value("SELECT PICTURE FROM BORROWERS WHERE BOR_IDNO = 4").toString(), DM->GraphicDir + "dana.jpg");
}

TEST_F(PatronFormTest, PictureButtonsAndTheDefaultBarcodeTakeEffectOnSave)
{
    testsupport::FileDialogRecorder dialogs;
    const QString chosen = Path() + "carl.jpg";
    QImage(16, 16, QImage::Format_RGB32).save(chosen, "JPEG");
    // The answer has to be waiting before the button opens the file dialog.
    dialogs.QueueAnswer(chosen);
    Open(4);
    form->BitBtn4->click();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].Dir, DM->GraphicDir);
    EXPECT_EQ(dialogs.requests[0].Filter, "JPEG Files|*.jpg");
    // The chosen file lies outside the picture folder and keeps the full path it was picked with.
    EXPECT_EQ(form->PictureName, chosen);
    // An emptied barcode gets the default one made from the key; the row's own barcode is free.
    Type("BARCODE", "");
    // Key 4 gives B00004. The table still holds that code, but for this very row, so it is not
    // treated as taken.
    form->BitBtn8->click();
    EXPECT_EQ(qobject_cast<QLineEdit *>(Editor("BARCODE"))->text(), "B00004");
    // Emptied once more to show that saving fills in the same default without the button.
    Type("BARCODE", "");
    form->BitBtn1->click();
    ASSERT_EQ(DM->ClientDataSet3.ApplyUpdates(0), 0);
    auto rows = Rows("SELECT PICTURE, BARCODE FROM BORROWERS WHERE BOR_IDNO = 4");
    EXPECT_EQ(rows[0][0].toString(), chosen);
    EXPECT_EQ(rows[0][1].toString(), "B00004");

    Open(4);
    // Removes the picture from the form; the stored path goes only with the save on the next line.
    form->BitBtn3->click();
    form->BitBtn1->click();
    ASSERT_EQ(DM->ClientDataSet3.ApplyUpdates(0), 0);
    EXPECT_TRUE(Value("SELECT PICTURE FROM BORROWERS WHERE BOR_IDNO = 4").toString().isEmpty());
}

TEST_F(PatronFormTest, TheFinesPanelShowsWhatIsOwed)
{
    Open(1);
    EXPECT_TRUE(form->PayPanel->isVisible());
    EXPECT_EQ(form->PastDueCaption->text(), "Past Due Fines: ");
    EXPECT_EQ(form->PastDueLbl->text(), CurrencyText(12.5));
    EXPECT_EQ(form->NewFineLbl->text(), CurrencyText(0.25));
    // The total is the two fines above it: 12.50 past due and 0.25 new make 12.75.
    EXPECT_EQ(form->TotalLbl->text(), CurrencyText(12.75));
    EXPECT_EQ(form->TotalCaption->text(), "Total Amt. Due:");
    // Paying through the panel stores the payment and refreshes it.
    QTimer::singleShot(0, [] {
        // Runs inside the payment form's own event loop. The timer is set before the click below
        // because that click does not return until the payment form closes.
        auto *pay = qobject_cast<TPayForm *>(QApplication::activeModalWidget());
        if (pay)
            pay->PayBtn->click();
    });
    form->Pay1Btn->click();
    EXPECT_EQ(form->PastDueLbl->text(), CurrencyText(0));
    // The payment settled the 12.50 past due only, so the new fine of 0.25 is still owed.
    EXPECT_EQ(form->TotalLbl->text(), CurrencyText(0.25));
    // Not for a new row, nor without fines.
    Open(0);
    EXPECT_FALSE(form->PayPanel->isVisible());
}

TEST_F(PatronFormTest, TheRegistryEntryOpensTheEditor)
{
    // An empty opener is registered first, which hands back the former one and makes sure that the
    // editor below comes from RegisterBorrowersWindows.
    const ChildOpener previous = RegisterChildWindow(ChildWindow::TPatronForm, {});
    RegisterBorrowersWindows();
    DM->ExecQuery3("SELECT * FROM BORROWERS WHERE BOR_IDNO = ?", {3});
    // The modes carry to the form what Open sets by hand in the other tests.
    TChildModes modes;
    modes.ADataset = &DM->ClientDataSet3;
    modes.IsPatronDb = true;
    modes.GridKeyField = "BOR_IDNO";
    QTimer::singleShot(0, [] {
        auto *f = qobject_cast<TPatronForm *>(QApplication::activeModalWidget());
        // In the lambda a failed ASSERT returns from the lambda only.
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->IsPatronDb);
        f->BitBtn1->click();
    });
    TChildResult result;
    EXPECT_EQ(ExecChildWindow(ChildWindow::TPatronForm, nullptr, modes, &result), QDialog::Accepted);
    EXPECT_EQ(result.ADataset, &DM->ClientDataSet3);
    // The saved row's key is reported back to the opener, here 3 from the BOR_IDNO column named in
    // GridKeyField.
    EXPECT_EQ(result.EditedKeys, QStringList{"3"});
    // Restores the opener that was registered before, so later tests do not depend on this one.
    RegisterChildWindow(ChildWindow::TPatronForm, previous);
}

TEST_F(PatronFormTest, Screenshot)
{
    QDir().mkpath(DbDir);
    QFile f(DbDir + "BORROWERS.frm");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Borrower=3,4,5,6,7,15,14\nAddress=8,9,10,11,12,13\n");
    f.close();
    QImage picture(180, 200, QImage::Format_RGB32);
    picture.fill(QColor(90, 140, 200));
    picture.save(DM->GraphicDir + "anna.jpg", "JPEG");
    Open(1);
    EXPECT_EQ(TabCaptions(), QStringList({"Borrower", "Address"}));
    // Pending layout and painting finish before the form is grabbed.
    QApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), ScreenshotDir() + "edit_borrower.png"));
}

} // namespace
