// "Import From Text File" over a database of the program's schema, offscreen: the pages and their
// messages, a run that stores all its records or none (a record refused by the database, "Cancel
// Import" while reading and while saving, the process killed while saving), "Don't Import if",
// "Set BARCODE to blank", templates, the preview, the log row, an export read back, and the
// pictures of the mapping page and of the last page after a run.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/db/clientdataset.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/files/folders.h"
#include "core/widgets/childwindows.h"
#include "reports/expimpdlg.h"
#include "reports/model/exportwriter.h"
#include "reports/registerwindows.h"
#include "reports/model/textimport.h"
#include "reports/wizardcontrols.h"
#include "support/child_write.h"
#include "support/embedded_db.h"
#include "support/file_dialog_recorder.h"
#include "support/library_fixture.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"

using testsupport::ConnectTo;

namespace {

// The screenshots' folder, as the sample-library tests name it.
struct ShotPath : testsupport::SampleLibraryTest {
    static QString Dir() { return ScreenshotDir(); }
};

// n lines "title i,author i,i" from line 1.
QByteArray Items(int n)
{
    // Items(2) is "item 1,author 1,1" and "item 2,author 2,2". The last value equals the line
    // number, so sorting by TOTAL_QTY gives the order of the file, and a line named in a message
    // is also the item's number.
    QByteArray out;
    for (int i = 1; i <= n; ++i)
        out += QStringLiteral("item %1,author %1,%1\r\n").arg(i).toUtf8();
    return out;
}

// Imports the rows of the test file of rows args[0] into INVENTORY_NEW and reports the rows saved,
// so that the test can kill it half-way.
VESTAREL_CHILD_WRITE(ImportHalfWay)
{
    auto conn = ConnectTo(ctx.database);
    ClientDataSet staging("staging");
    staging.SetConnection(conn.get());
    // ROWS 0 brings the table's columns without its records, so the staging set starts empty
    // whatever the table holds.
    staging.Open("SELECT * FROM INVENTORY_NEW ROWS 0");
    TTextImport import(staging, "INVENTORY_NEW");
    import.Settings.Options.Format.Separator = u',';
    import.Settings.Included = {"ITEM_NAME", "AUTHOR", "TOTAL_QTY"};
    import.ProgressMs = 0;
    import.SaveStep = 50;
    import.OnProgress = [&ctx](const QString &status1, const QString &, qint64 done, qint64) {
        // Only the counts of the saving go to the parent. If those of the reading went too, the
        // parent could kill the child before it had saved anything.
        if (status1 == QLatin1String("Saving records."))
            ctx.Report(done);
        return true;
    };
    // A read that did not succeed ends the child with an error, so Append never runs on a partial
    // set.
    if (import.Read(Items(ctx.args.value(0).toInt())) != TTextImport::ReadResult::Read)
        throw DbError("not read");
    import.Append();
}

// Every test works on the dialog through the data module and checks the result through own_, a
// second connection to the same database. What own_ sees has been committed, so a count of 0 there
// means that the import really left nothing. SetUp builds on the base fixture and TearDown undoes
// it in the reverse order.
class ExpImpDlgTest : public testsupport::SchemaDataModuleTest {
protected:
    void SetUp() override
    {
        SchemaDataModuleTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure is
        // looked up here before db is used.
        if (HasFatalFailure())
            return;
        // The clock is fixed for the whole process, which is why TearDown removes the fixed source
        // again.
        Clock::SetFixedNow(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        own_ = ConnectTo(db, "own");
    }
    void TearDown() override
    {
        // The dialog and the second connection go first, while the data module and the database of
        // the base class still stand.
        dlg.reset();
        own_.reset();
        Clock::SetNowSource({});
        SchemaDataModuleTest::TearDown();
    }
    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        // Opened without the text flag, so line ends and bytes that are not UTF-8 reach the dialog
        // exactly as the test gives them.
        QFile f(Path() + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return Path() + name;
    }
    // A new dialog shown on its table with the file chosen, commas, the columns included.
    TExpImpDlg &Open(const QString &file, const QStringList &included = {"ITEM_NAME", "AUTHOR", "TOTAL_QTY"},
                     const QString &table = "INVENTORY_NEW")
    {
        dlg = std::make_unique<TExpImpDlg>();
        // The table is named before show(), and FieldNameLst is used only after it.
        dlg->TableName = table;
        dlg->ProgressMs = 0;
        dlg->show();
        dlg->FileEd->setText(file);
        // Second is the comma, Choice() 1. The choice is set on each opening because the dialog
        // remembers the one made before.
        dlg->SeparatorChoice->Second->setChecked(true);
        for (const QString &c : included) {
            // The row comes from FieldNameLst, so this relies on the list box having the same
            // order and on IncludeBtn leaving the rows above in place. A name the table lacks
            // gives -1, which selects no row.
            dlg->Lists->AllFieldsLB->setCurrentRow(dlg->FieldNameLst.indexOf(c));
            dlg->Lists->IncludeBtn->click();
        }
        dlg->PageControl1->setCurrentIndex(2);
        return *dlg;
    }
    // The rows' columns written as the program's export writes them: names on the first line,
    // commas, quotes, UTF-8.
    QString ExportAsTheProgramDoes(ClientDataSet &rows, const QStringList &columns)
    {
        TExportTextSettings s;
        s.Header = true;
        s.Separator = u',';
        s.Delimiter = u'"';
        s.Utf8 = true;
        const QString file = Path() + "export.txt";
        EXPECT_TRUE(WriteExportText(rows, columns, s, file).Finished());
        return file;
    }
    // That export imported into the new items with every column of its first line.
    void ImportTheExport(const QString &file, testsupport::MessageRecorder &messages)
    {
        // No column is included by hand, because with FirstLineCB the mapping comes from the names
        // on the first line.
        auto &d = Open(file, {});
        d.FirstLineCB->setChecked(true);
        d.DelimiterChoice->Second->setChecked(true); // "Quotes"
        d.Utf8RB->setChecked(true);
        // The answer is queued before the click, since the click runs the whole import and asks
        // its question on the way.
        messages.QueueAnswer(MbYes);
        d.OKBtn->click();
    }
    int Count(const QString &table = "INVENTORY_NEW")
    {
        return own_->QueryValue("SELECT COUNT(*) FROM " + table).toInt();
    }
    QStringList Column(const QString &sql)
    {
        // Takes the first column of each row as text. A NULL becomes an empty string here, so a
        // test that must tell the two apart uses COALESCE in its SQL.
        QStringList out;
        for (const QVariantList &r : own_->QueryRows(sql))
            out << r.value(0).toString();
        return out;
    }
    QString ReadText(const QString &path)
    {
        QFile f(path);
        // A file that is missing or cannot be opened reads as empty, and the comparison in the
        // test then fails.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Held by the fixture so that the reference Open() returns stays good until TearDown.
    std::unique_ptr<TExpImpDlg> dlg;
    std::unique_ptr<DbConnection> own_;
};

TEST_F(ExpImpDlgTest, PagesButtonsAndTheirWarnings)
{
    testsupport::MessageRecorder messages;
    TExpImpDlg d;
    d.show();
    EXPECT_EQ(d.windowTitle(), "Import From Text File");
    EXPECT_TRUE(QDir(Path() + "data/db/expimp").exists());
    EXPECT_EQ(d.FieldNameLst.value(2), "ITEM_NAME");
    EXPECT_EQ(d.NotIfFieldCB->count(), d.FieldNameLst.size());
    EXPECT_EQ(d.DateFormatCB->currentText(), "m/d/yyyy");
    EXPECT_FALSE(d.BitBtn4->isEnabled());
    EXPECT_FALSE(d.OKBtn->isEnabled());
    EXPECT_FALSE(d.CancelBtn->isEnabled());

    // BitBtn5 goes one page on but first checks the page it leaves. Without a file it warns and
    // the index stays 0.
    d.BitBtn5->click();
    EXPECT_EQ(messages.texts.value(0), "WARNING! You have to select Text File for Import!");
    EXPECT_EQ(d.PageControl1->currentIndex(), 0);
    d.FileEd->setText(WriteFile("a.txt", "one\r\ntwo\r\n"));
    // Setting the path is enough to load the file into the memo, where each "\r\n" shows as one
    // "\n".
    EXPECT_EQ(d.FileMemo->toPlainText(), "one\ntwo\n");
    d.BitBtn5->click();
    EXPECT_EQ(d.PageControl1->currentIndex(), 1);

    // "Other" with an empty box keeps the user on the page. The separator is put right before the
    // delimiter is set wrong, so each warning comes alone and in a known place of messages.texts.
    d.SeparatorChoice->Other->setChecked(true);
    d.BitBtn5->click();
    EXPECT_EQ(messages.texts.value(1), "When you set Fields Separated By option to Other\n"
                                       "you have to enter a separator character into the edit box!");
    d.SeparatorChoice->OtherEd->setText(";");
    d.DelimiterChoice->Other->setChecked(true);
    d.BitBtn5->click();
    EXPECT_EQ(messages.texts.value(2), "When you set Fields Delimited By option to Other\n"
                                       "you have to enter a delimiter character into the edit box!");
    d.DelimiterChoice->First->setChecked(true);
    // Going back to a fixed choice empties the box of "Other", so no old character is left behind.
    EXPECT_TRUE(d.DelimiterChoice->OtherEd->text().isEmpty());

    // "First Line Contains Field Names" empties the mapping and enables the run.
    d.Lists->IncludeBtn->click();
    // With a file chosen, one included column is enough to turn on OKBtn, which was off while the
    // mapping was empty.
    EXPECT_TRUE(d.OKBtn->isEnabled());
    d.FirstLineCB->setChecked(true);
    EXPECT_EQ(d.Lists->IncludedLB->count(), 0);
    EXPECT_FALSE(d.Lists->IncludeBtn->isEnabled());
    // OKBtn stays on with no column included, because the names are now to come from the file.
    EXPECT_TRUE(d.OKBtn->isEnabled());
    EXPECT_TRUE(d.PreviewBtn->isEnabled());
    d.BitBtn5->click();
    EXPECT_EQ(d.PageControl1->currentIndex(), 2);
    EXPECT_FALSE(d.BitBtn5->isEnabled());

    // Settings are remembered while the program runs; the memo box starts empty.
    d.MemoDelimEd->setText("#");
    d.DateFormatCB->setEditText("dd/mm/yyyy");
    d.BarcodeBlankCB->setChecked(true);
    d.reject();
    TExpImpDlg again;
    again.show();
    // Choice() counts from 0, so 2 is "Other", the one choice that also carries a text.
    EXPECT_EQ(again.SeparatorChoice->Choice(), 2);
    EXPECT_EQ(again.SeparatorChoice->OtherText(), ";");
    EXPECT_EQ(again.DateFormatCB->currentText(), "dd/mm/yyyy");
    EXPECT_TRUE(again.BarcodeBlankCB->isChecked());
    EXPECT_TRUE(again.MemoDelimEd->text().isEmpty());
    // These settings outlive the dialog, so the usual ones are put back and stored by reject().
    // Otherwise a later test in the same process would start with ";" and another date format.
    again.SeparatorChoice->SetChoice(0);
    again.DateFormatCB->setEditText("m/d/yyyy");
    again.BarcodeBlankCB->setChecked(false);
    again.reject();
}

TEST_F(ExpImpDlgTest, RunAppendsLogsAndShowsTheLastPage)
{
    testsupport::MessageRecorder messages;
    // Ten good lines and an eleventh whose quote is opened and never closed. It is an error only
    // with quotes as the delimiter, so that choice follows at once.
    auto &d = Open(WriteFile("items.txt", Items(10) + "bad,\"open\r\n"));
    d.DelimiterChoice->Second->setChecked(true);
    messages.QueueAnswer(MbOK);  // the bad line
    messages.QueueAnswer(MbYes); // append
    d.OKBtn->click();
    // Three messages with two queued answers: the bad line and the question to append each take
    // one, and the last only tells where the refused lines were written.
    ASSERT_EQ(messages.texts.size(), 3) << messages.texts.join("\n").toStdString();
    EXPECT_TRUE(messages.texts[0].startsWith("1 line of the file could not be read")) << messages.texts[0].toStdString();
    EXPECT_TRUE(messages.texts[0].contains("Line 11: a delimiter opened on this line is not closed"));
    EXPECT_EQ(messages.texts[1], "10 records ready for import.\nDo you want to append them to the database?");
    const QString notImported = Path() + "data/db/expimp/notimported.txt";
    EXPECT_EQ(messages.texts[2], "Items not imported are partially saved in " + notImported + " file.");
    EXPECT_EQ(d.StatusPanel1->text(), "10 records appended.");
    EXPECT_EQ(d.StatusPanel2->text(), "1 errors.");
    EXPECT_FALSE(d.CancelBtn->isEnabled());
    EXPECT_TRUE(d.OKBtn->isEnabled());
    EXPECT_EQ(Count(), 10);
    // TOTAL_QTY is numeric, so 10 sorts after 9 and index 9 is the tenth line.
    EXPECT_EQ(Column("SELECT AUTHOR FROM INVENTORY_NEW ORDER BY TOTAL_QTY").value(9), "author 10");
    // A refused line is kept as its number, the reason and its original text, parted by tabs, so
    // that the user can mend it and import it again.
    EXPECT_EQ(ReadText(notImported), "Line 11\ta delimiter opened on this line is not closed\tbad,\"open\r\n");
    // The run writes one log row, whose count takes in the appended records and not the bad line.
    const auto log = own_->QueryRows("SELECT OPERATION, TABLE_NAME, NOTES FROM LOG");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0], (QVariantList{"Import From Text File", "INVENTORY_NEW", "10 records imported."}));
    QApplication::processEvents();
    testsupport::SaveScreenshot(d.grab(), ShotPath::Dir() + "expimpdlg_run.png");
}

TEST_F(ExpImpDlgTest, RecordRefusedByTheDatabaseStoresNothingAndNamesItsLine)
{
    // SET TERM makes "^" the end of a statement while the trigger is created, since the semicolons
    // inside its body would otherwise cut it short.
    own_->ExecuteScript("CREATE EXCEPTION REFUSED 'this title is refused';\n"
                        "SET TERM ^ ;\n"
                        "CREATE TRIGGER INVENTORY_NEW_REFUSE FOR INVENTORY_NEW BEFORE INSERT POSITION 5 AS\n"
                        "BEGIN IF (NEW.ITEM_NAME = 'item 4000') THEN EXCEPTION REFUSED; END^\n"
                        "SET TERM ; ^\n");
    testsupport::MessageRecorder messages;
    auto &d = Open(WriteFile("items.txt", Items(5000)));
    // Nothing here waits for the counts: they show every tenth of a second, as the dialog's own
    // default has them, not after every line.
    d.ProgressMs = 100;
    messages.QueueAnswer(MbYes);
    d.OKBtn->click();
    ASSERT_EQ(messages.texts.size(), 2) << messages.texts.join("\n").toStdString();
    EXPECT_TRUE(messages.texts[1].startsWith("The database refused the record of line 4000:\n"))
        << messages.texts[1].toStdString();
    EXPECT_TRUE(messages.texts[1].contains("this title is refused"));
    // The refused record is the 4000th of 5000, so 3999 good ones stand before it in the file.
    // None of them may stay, and neither may a log row.
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(own_->QueryValue("SELECT COUNT(*) FROM LOG").toInt(), 0);
}

TEST_F(ExpImpDlgTest, CancelWhileReadingOrSavingLeavesTheTableAsItWas)
{
    // With a row already there, a count of 1 proves both that nothing was added and that undoing
    // the import did not take away older records.
    own_->Execute("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (0, 'there before')");
    testsupport::MessageRecorder messages;
    auto &d = Open(WriteFile("items.txt", Items(3000)));
    // The click waits in the event queue until the import first lets events run. That is during
    // the reading, since no question has been asked by then.
    QTimer::singleShot(0, d.CancelBtn, [&d] { d.CancelBtn->click(); });
    d.OKBtn->click();
    EXPECT_EQ(d.StatusPanel1->text(), "Import Cancelled!");
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(Count(), 1);

    // Cancelled from a timer that the question starts, so that it fires while saving.
    auto previous = SetMessageHandler([&d](MsgKind, const QString &text, int) {
        // This handler runs no event loop, so the click it posts cannot fire before the answer is
        // returned and the saving has begun.
        if (text.contains("ready for import"))
            QTimer::singleShot(0, d.CancelBtn, [&d] { d.CancelBtn->click(); });
        return int(MbYes);
    });
    d.OKBtn->click();
    // The handler refers to d and must not outlive it, so the recorder's own handler is put back
    // at once.
    SetMessageHandler(previous);
    EXPECT_EQ(d.StatusPanel1->text(), "Import Cancelled!");
    EXPECT_EQ(Count(), 1);
    // No record of the cancelled run may wait in the dataset, where a later save could still write
    // it.
    EXPECT_EQ(DM->ClientDataSet1.ChangeCount(), 0);
}

TEST_F(ExpImpDlgTest, KilledWhileSavingStoresNothing)
{
    // Both ways this process reaches the database are closed before the child opens the same one.
    DM->CloseAllConnections();
    own_->Close();
    // The argument is the number of lines the child makes with Items(), not a count of records to
    // save.
    testsupport::ChildWrite child("ImportHalfWay", db, {"5000"});
    child.Start();
    // At 300 of 5000 records some have been written and most are still to come, so the kill falls
    // within the saving.
    ASSERT_TRUE(child.WaitForProgress(300)) << child.Errors().toStdString();
    child.Kill();
    EXPECT_EQ(Count(), 0);
}

// A list gathered from several sources: UTF-8 titles and one line from an older Windows program.
// Each line is read in its own encoding, in the shown file and in the import.
TEST_F(ExpImpDlgTest, PlainTextKeepsItsUtf8LinesBesideAWindows1252Line)
{
    testsupport::MessageRecorder messages;
    const QByteArray file = "Caf\xC3\xA9 guide,Zo\xC3\xAB,1\r\nNa\xEFve art,B\xF6hm,2\r\n\xC3\x9C" "ber,\xC5\x81\xC3\xB3" "d\xC5\xBA,3\r\n";
    auto &d = Open(WriteFile("mixed.txt", file));
    EXPECT_EQ(d.FileMemo->toPlainText(), QString::fromUtf8("Café guide,Zoë,1\nNaïve art,Böhm,2\nÜber,Łódź,3\n"));
    messages.QueueAnswer(MbYes);
    d.OKBtn->click();
    EXPECT_EQ(Column("SELECT ITEM_NAME || '/' || AUTHOR FROM INVENTORY_NEW ORDER BY TOTAL_QTY"),
              QStringList({QString::fromUtf8("Café guide/Zoë"), QString::fromUtf8("Naïve art/Böhm"),
                           QString::fromUtf8("Über/Łódź")}));
}

// The shown file is cut at a line end: a character or a line is never shown in part.
TEST_F(ExpImpDlgTest, TheShownFileEndsWithAWholeLine)
{
    // A line is 31 bytes, so 256 * 1024 = 262144 bytes hold 8456 whole lines and 8 bytes more.
    // Those 8 end inside the three bytes of the next "€", so a plain cut at the limit would break
    // both a character and a line.
    const QByteArray line = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC line of a long file\r\n";
    QByteArray file;
    while (file.size() < 300 * 1024)
        file += line;
    TExpImpDlg d;
    d.show();
    d.FileEd->setText(WriteFile("long.txt", file));
    const QString shown = d.FileMemo->toPlainText();
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("été € line of a long file\n")));
    // The limit is met with room to spare, as each "\r\n" of the file takes only one byte in the
    // shown text.
    EXPECT_LE(shown.toUtf8().size(), 256 * 1024);
    // The empty part after the last "\n" is skipped; every other part must be a full line.
    for (const QString &l : shown.split(u'\n', Qt::SkipEmptyParts))
        ASSERT_EQ(l, QString::fromUtf8("été € line of a long file"));
}

TEST_F(ExpImpDlgTest, DontImportIfRefusesAndLists)
{
    // The one stored value that the BARCODE of each line is compared with. Of the four in the file
    // only X2 is not found in B100.
    own_->Execute("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, BARCODE) VALUES (0, 'old', 'B100')");
    testsupport::MessageRecorder messages;
    auto &d = Open(WriteFile("codes.txt", "new one,B1\r\nnew two,X2\r\nnew three,\r\nnew four,B10%\r\n"),
                   {"ITEM_NAME", "BARCODE"});
    d.NotIfCB->setChecked(true);
    d.NotIfFieldCB->setCurrentText("BARCODE");
    messages.QueueAnswer(MbYes);
    d.OKBtn->click();
    // "B1" is within "B100", the empty value matches any value, "%" stands for any text.
    EXPECT_EQ(Column("SELECT ITEM_NAME FROM INVENTORY_NEW ORDER BY ITEM_NAME"), QStringList({"new two", "old"}));
    const QString list = ReadText(Path() + "data/db/expimp/notimported.txt");
    EXPECT_TRUE(list.startsWith("Line 1\t")) << list.toStdString();
    EXPECT_TRUE(list.contains("Line 3\t"));
    EXPECT_TRUE(list.contains("Line 4\t"));
    EXPECT_TRUE(list.contains("new three"));
    EXPECT_EQ(d.StatusPanel1->text(), "1 records appended.");
}

TEST_F(ExpImpDlgTest, SetBarcodeToBlankLeavesTheBarcodeEmpty)
{
    testsupport::MessageRecorder messages;
    auto &d = Open(WriteFile("codes.txt", "one,B1\r\ntwo,B2\r\n"), {"ITEM_NAME", "BARCODE"});
    d.BarcodeBlankCB->setChecked(true);
    d.PreviewBtn->click();
    // The column is in the mapping, but the preview already leaves it out, as the import will.
    EXPECT_FALSE(d.PreviewMemo->toPlainText().contains("BARCODE"));
    messages.QueueAnswer(MbYes);
    d.OKBtn->click();
    // COALESCE shows that the column is NULL: an empty text would come back as "" and not as
    // "none".
    EXPECT_EQ(Column("SELECT COALESCE(BARCODE, 'none') FROM INVENTORY_NEW"), QStringList({"none", "none"}));
    // Unchecked before reject(), because the next dialog takes over this box too.
    d.BarcodeBlankCB->setChecked(false);
    d.reject();
}

TEST_F(ExpImpDlgTest, TemplatesAndPreview)
{
    testsupport::MessageRecorder messages;
    testsupport::FileDialogRecorder files;
    QByteArray ten;
    // Each record covers two lines of the file, since its quoted NOTES holds a line end. Reading
    // line by line would see twenty broken records and not ten.
    for (int i = 1; i <= 10; ++i)
        ten += QStringLiteral("\"title %1\"\t\"first\r\nsecond\"\t12/31/2020\r\n").arg(i).toUtf8();
    auto &d = Open(WriteFile("ten.txt", ten), {"ITEM_NAME", "NOTES", "MAINT_LAST"});
    // First is the tab, Choice() 0. It has to follow Open(), which sets the comma.
    d.SeparatorChoice->First->setChecked(true);
    d.DelimiterChoice->Second->setChecked(true);
    d.MemoDelimEd->setText("\"");
    d.PageControl1->setCurrentIndex(1);
    d.PreviewBtn->click();
    const QString preview = d.PreviewMemo->toPlainText();
    // The line end inside the quotes stays part of NOTES and does not begin a new record.
    EXPECT_TRUE(preview.startsWith("===== Record 1 =====\n<ITEM_NAME>: title 1\n<NOTES>: first\nsecond\n"
                                   "<MAINT_LAST>: 12/31/2020\n"))
        << preview.toStdString();
    // The preview stops after three of the ten records.
    EXPECT_TRUE(preview.contains("Record 3"));
    EXPECT_FALSE(preview.contains("Record 4"));
    EXPECT_TRUE(QFile::exists(Path() + "data/db/expimp/imp$$$.txt"));
    QApplication::processEvents();
    testsupport::SaveScreenshot(d.grab(), ShotPath::Dir() + "expimpdlg_mapping.png");

    // Saved as a template (the extension added) and loaded into another dialog.
    files.QueueAnswer(Path() + "data/db/expimp/mine");
    d.SaveBtn->click();
    EXPECT_EQ(files.requests.value(0).Filter, "Export/Import Template File|*.eit");
    TImportTemplate t;
    // The dialog was answered with "mine", and the file is found as "mine.eit".
    ASSERT_TRUE(ReadImportTemplate(Path() + "data/db/expimp/mine.eit", t));
    EXPECT_EQ(t.Columns, QStringList({"ITEM_NAME", "NOTES", "MAINT_LAST"}));
    // Both choices go back to 0 before the dialog closes. The next one would otherwise open with
    // the quotes already remembered, and its Choice() of 1 would prove nothing about the template.
    d.SeparatorChoice->SetChoice(0);
    d.DelimiterChoice->SetChoice(0);
    d.reject();

    TExpImpDlg other;
    other.show();
    files.QueueAnswer(Path() + "data/db/expimp/mine.eit");
    other.LoadBtn->click();
    EXPECT_EQ(other.SeparatorChoice->Choice(), 0);
    EXPECT_EQ(other.DelimiterChoice->Choice(), 1);
    EXPECT_EQ(other.MemoDelimEd->text(), "\"");
    EXPECT_EQ(other.Lists->Included(), QStringList({"ITEM_NAME", "NOTES", "MAINT_LAST"}));

    // A template of another table warns of its unknown columns; one of four lines is refused.
    WriteImportFile(Path() + "data/db/expimp/other.eit", {",", "", "", "", "", "NAME", "ITEM_NAME"});
    // The first line of this template is the separator, and the column names begin at the sixth.
    // NAME is warned of and skipped, while ITEM_NAME replaces the three columns loaded before.
    files.QueueAnswer(Path() + "data/db/expimp/other.eit");
    other.LoadBtn->click();
    EXPECT_EQ(messages.texts.value(0), "Field not found: NAME. It may be a template from a diffrent database!");
    EXPECT_EQ(other.Lists->Included(), QStringList({"ITEM_NAME"}));
    EXPECT_EQ(other.SeparatorChoice->Choice(), 1);
    WriteImportFile(Path() + "data/db/expimp/four.eit", {",", "", "", ""});
    files.QueueAnswer(Path() + "data/db/expimp/four.eit");
    other.LoadBtn->click();
    EXPECT_EQ(messages.texts.value(1), "Invalid Template");
    // A refused template changes nothing: the mapping of the one before it is still there.
    EXPECT_EQ(other.Lists->Included(), QStringList({"ITEM_NAME"}));
    other.SeparatorChoice->SetChoice(0);
    other.reject();
}

TEST_F(ExpImpDlgTest, AnExportReadsBackValueForValue)
{
    // The memo has a comma, quotes and a line feed, each of which would split or end the value if
    // the export did not quote it properly.
    const QString memo = QStringLiteral("first, \"line\"\nsecond; line");
    for (int i = 1; i <= 5; ++i)
        own_->Execute("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, AUTHOR, NOTES, TOTAL_QTY, MAINT_LAST) "
                      "VALUES (0, ?, ?, ?, ?, ?)",
                      {QStringLiteral("O'Brien, \"%1\"").arg(i), QString::fromUtf8("é Ж %1").arg(i),
                       i == 3 ? QVariant() : QVariant(memo), i * 7, QDate(2020, 12, i)});
    const QStringList columns{"ITEM_NAME", "AUTHOR", "NOTES", "TOTAL_QTY", "MAINT_LAST"};
    ClientDataSet rows("rows");
    rows.SetConnection(own_.get());
    rows.Open("SELECT * FROM INVENTORY_NEW ORDER BY ID");
    const QString file = ExportAsTheProgramDoes(rows, columns);
    // The table is emptied, but rows keeps the values it has read and serves below as the expected
    // side.
    own_->Execute("DELETE FROM INVENTORY_NEW");

    testsupport::MessageRecorder messages;
    ImportTheExport(file, messages);
    ASSERT_EQ(Count(), 5) << messages.texts.join("\n").toStdString();
    ClientDataSet back("back");
    back.SetConnection(own_.get());
    // Sorted by TOTAL_QTY, as the import gives new keys. It is 7, 14 up to 35 in the order the
    // rows were made, so both datasets move in step.
    back.Open("SELECT * FROM INVENTORY_NEW ORDER BY TOTAL_QTY");
    rows.First();
    for (int i = 1; i <= 5; ++i, back.Next(), rows.Next())
        for (const QString &c : columns) {
            EXPECT_EQ(back.FieldByName(c).Value(), rows.FieldByName(c).Value()) << i << " " << c.toStdString();
            // NULL is checked on its own, so that the missing NOTES of row 3 may not come back as
            // an empty text.
            EXPECT_EQ(back.FieldByName(c).IsNull(), rows.FieldByName(c).IsNull()) << i << " " << c.toStdString();
        }
}

// The programs' own export carries each row's ID. Imported into the new items of another
// installation, the rows get keys of that table's own: a new item typed in afterwards is stored.
TEST_F(ExpImpDlgTest, AnExportWithItsKeysImportsUnderNewKeysAndAddStillWorks)
{
    for (int i = 1; i <= 3; ++i)
        own_->Execute("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (0, ?)", {QStringLiteral("exported %1").arg(i)});
    // The generator jumps so that the fourth row gets key 41. With a gap in the exported keys, the
    // import cannot pass by merely keeping them.
    own_->Execute("SET GENERATOR INV_NEW_GEN TO 40");
    own_->Execute("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (0, 'exported 41')");
    ClientDataSet rows("rows");
    rows.SetConnection(own_.get());
    rows.Open("SELECT * FROM INVENTORY_NEW ORDER BY ID");
    const QString file = ExportAsTheProgramDoes(rows, {"ID", "ITEM_NAME"});
    rows.Close();
    // The other installation: no new items yet, its key generator at the start.
    own_->Execute("DELETE FROM INVENTORY_NEW");
    own_->Execute("SET GENERATOR INV_NEW_GEN TO 0");

    testsupport::MessageRecorder messages;
    ImportTheExport(file, messages);
    ASSERT_EQ(Count(), 4) << messages.texts.join("\n").toStdString();
    // Keys 1 to 4 come from the generator set back to 0. Keys taken from the file would have left
    // 41 among them.
    EXPECT_EQ(Column("SELECT ID FROM INVENTORY_NEW ORDER BY ID"), QStringList({"1", "2", "3", "4"}));
    // "Add" of the new items: the key from the table's generator.
    const QVariantList added =
        own_->ExecuteReturning("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (0, 'typed in') RETURNING ID");
    // The import must have moved the generator along with its four rows. Had it stayed at 0, this
    // insert would get key 1, which is taken.
    EXPECT_EQ(added.value(0).toInt(), 5);
}

TEST_F(ExpImpDlgTest, RegisteredForTheStagingTables)
{
    RegisterReportsWindows();
    TChildModes modes;
    modes.TableName = "BORROWERS_NEW";
    std::unique_ptr<QDialog> child(CreateChildWindow(ChildWindow::TExpImpDlg, nullptr, modes));
    // The cast gives null if another window was registered under this name. The dialog still
    // belongs to child, which has no parent to delete it.
    auto *w = qobject_cast<TExpImpDlg *>(child.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->TableName, "BORROWERS_NEW");
    // The registration would outlast the test, so an empty one takes its place.
    RegisterChildWindow(ChildWindow::TExpImpDlg, {});
}

} // namespace
