// The export dialog over a dataset of an embedded database: its pages and buttons, an export
// written from the options, No to the question, Abort during a run and an unwritable folder.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/files/folders.h"
#include "core/widgets/childwindows.h"
#include "reports/exportform.h"
#include "reports/registerwindows.h"
#include "support/embedded_db.h"
#include "support/file_bytes.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"

using testsupport::ConnectTo;

namespace {

const char *kDdl = R"SQL(
CREATE TABLE INVENTORY_NEW (
  IDNO INTEGER NOT NULL PRIMARY KEY,
  TITLE VARCHAR(60) CHARACTER SET UTF8,
  AUTHOR VARCHAR(40) CHARACTER SET UTF8,
  NOTES BLOB SUB_TYPE 1 CHARACTER SET UTF8
);
)SQL";

using testsupport::ReadAll;

// The screenshots' folder, as the sample-library tests name it.
struct ExportShotPath : testsupport::SampleLibraryTest {
    static QString Dir() { return ScreenshotDir(); }
};
QString ShotDir() { return ExportShotPath::Dir(); }

class ExportFormTest : public testsupport::EmbeddedDbTest {
protected:
    void SetUp() override
    {
        conn_ = ConnectTo(MakeDb("export.fdb", kDdl));
        ds_.SetConnection(conn_.get());
        oldDbDir_ = gFolders.DbDir;
        gFolders.DbDir = Path();
        QDir().mkdir(Path() + "expimp");
    }
    void TearDown() override { gFolders.DbDir = oldDbDir_; }
    void Fill(int rows)
    {
        conn_->Execute(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                                      "INSERT INTO INVENTORY_NEW (IDNO, TITLE, AUTHOR, NOTES) VALUES (:I, "
                                      "'Title, ' || :I, 'O''Brien', 'first' || ASCII_CHAR(10) || 'second'); "
                                      "I = I + 1; END END")
                           .arg(rows));
        ds_.Open("SELECT * FROM INVENTORY_NEW ORDER BY IDNO");
    }
    // The dialog shown over the dataset, every column included, the file box filled.
    void Show(TExportForm &form, const QString &file)
    {
        form.Dataset = &ds_;
        form.ProgressMs = 0;
        form.show();
        form.IncludeAllBtn->click();
        form.FileEd->setText(file);
    }
    std::unique_ptr<DbConnection> conn_;
    ClientDataSet ds_{"ds"};
    QString oldDbDir_;
};

TEST_F(ExportFormTest, PagesColumnsAndExport)
{
    Fill(3);
    testsupport::MessageRecorder messages;
    TExportForm form;
    form.Dataset = &ds_;
    form.show();
    EXPECT_EQ(form.windowTitle(), "Export Table");
    ASSERT_EQ(form.AllFieldsLB->count(), 4);
    EXPECT_EQ(form.AllFieldsLB->currentRow(), 0);
    EXPECT_FALSE(form.BitBtn4->isEnabled());
    EXPECT_FALSE(form.BitBtn1->isEnabled());

    // XML jumps from the format page to the file page and back.
    form.XmlRB->setChecked(true);
    form.BitBtn3->click();
    EXPECT_EQ(form.PageControl1->currentIndex(), 3);
    form.BitBtn4->click();
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    form.TextRB->setChecked(true);
    form.BitBtn3->click();
    EXPECT_EQ(form.PageControl1->currentIndex(), 1);

    // Include TITLE then IDNO: the list's order is the file's.
    form.AllFieldsLB->setCurrentRow(1);
    form.IncludeBtn->click();
    EXPECT_EQ(form.AllFieldsLB->currentRow(), 2);
    form.AllFieldsLB->setCurrentRow(0);
    form.IncludeBtn->click();
    form.IncludeBtn->click(); // TITLE again: already there, not added twice
    form.AllFieldsLB->setCurrentRow(2);
    form.IncludeBtn->click(); // AUTHOR, then moved up above IDNO
    form.IncludedLB->setCurrentRow(2);
    form.UpBtn->click();
    ASSERT_EQ(form.IncludedLB->count(), 3);
    EXPECT_EQ(form.IncludedLB->item(0)->text(), "TITLE");
    EXPECT_EQ(form.IncludedLB->item(1)->text(), "AUTHOR");
    EXPECT_EQ(form.IncludedLB->item(2)->text(), "IDNO");
    QApplication::processEvents();
    testsupport::SaveScreenshot(form.grab(), ShotDir() + "exportform_columns.png");

    form.BitBtn3->click();
    form.HeaderCB->setChecked(true);
    form.CommasRB->setChecked(true);
    form.QuotesRB->setChecked(true);
    form.MemoDelimEd->clear(); // an empty box means a double quote
    form.Utf8RB->setChecked(true);
    QApplication::processEvents();
    testsupport::SaveScreenshot(form.grab(), ShotDir() + "exportform_options.png");
    form.BitBtn3->click();
    form.FileEd->setText("items.csv"); // no folder: "expimp/", ".txt"
    EXPECT_TRUE(form.BitBtn1->isEnabled());

    messages.QueueAnswer(MbNo);
    form.BitBtn1->click();
    EXPECT_FALSE(QFile::exists(Path() + "expimp/items.txt"));

    messages.QueueAnswer(MbYes);
    form.BitBtn1->click();
    EXPECT_EQ(form.StatusBar1->text(), "DONE.");
    EXPECT_EQ(ReadAll(Path() + "expimp/items.txt"),
              "\xEF\xBB\xBFTITLE,AUTHOR,IDNO\r\n"
              "'Title, 1','O''Brien','1'\r\n'Title, 2','O''Brien','2'\r\n'Title, 3','O''Brien','3'\r\n");
    EXPECT_EQ(messages.texts.size(), 2); // the two questions, no warning

    // Commas and nothing: the warning with its counts.
    form.NothingRB->setChecked(true);
    messages.QueueAnswer(MbYes);
    form.BitBtn1->click();
    ASSERT_EQ(messages.texts.size(), 4);
    EXPECT_TRUE(messages.texts.last().contains("Separator found at least: 3 times."));
}

// Abort from a timer at the first count: the old file keeps its bytes, "Aborted." shows and the
// dialog is usable again; an unwritable folder shows the error.
TEST_F(ExportFormTest, AbortAndUnwritableFolder)
{
    Fill(50000);
    testsupport::MessageRecorder messages;
    TExportForm form;
    const QString file = Path() + "keep.txt";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old bytes");
    }
    Show(form, file);
    bool sawAbort = false;
    QTimer::singleShot(0, &form, [&] {
        sawAbort = form.BitBtn2->text() == "Abort" && !form.BitBtn1->isEnabled();
        form.BitBtn2->click();
    });
    form.BitBtn1->click();
    EXPECT_TRUE(sawAbort);
    EXPECT_EQ(form.StatusBar1->text(), "Aborted.");
    EXPECT_EQ(ReadAll(file), "old bytes");
    EXPECT_EQ(form.BitBtn2->text(), "Close");
    EXPECT_TRUE(form.BitBtn1->isEnabled());
    EXPECT_TRUE(form.isVisible());

    form.FileEd->setText(Path() + "no/such/folder/out.txt");
    form.BitBtn1->click();
    EXPECT_NE(form.StatusBar1->text(), "DONE.");
    EXPECT_EQ(messages.kinds.last(), MsgKind::Error);
    EXPECT_TRUE(form.BitBtn1->isEnabled());
}

TEST_F(ExportFormTest, RegisteredAsTheExportWindow)
{
    RegisterReportsWindows();
    EXPECT_TRUE(HasChildWindow(ChildWindow::TExportForm));
    RegisterChildWindow(ChildWindow::TExportForm, {});
}

// A window's search handed over as its query: the column list comes from its one-row read without
// the join's second key, and the export holds exactly the search's rows.
class ExportQueryTest : public testsupport::SampleLibraryTest {};

TEST_F(ExportQueryTest, AWindowsSearchIsExportedFromItsQuery)
{
    testsupport::MessageRecorder messages;
    TExportForm form;
    form.SQLQuery = "SELECT * FROM INVENTORY A JOIN ITEMS B ON B.IDNO = A.IDNO WHERE A.IDNO IN (10, 20)";
    form.ProgressMs = 0;
    form.show();
    QStringList columns;
    for (int i = 0; i < form.AllFieldsLB->count(); ++i)
        columns << form.AllFieldsLB->item(i)->text();
    EXPECT_TRUE(columns.contains("BARCODE")) << columns.join(",").toStdString();
    EXPECT_FALSE(columns.contains("IDNO_1"));

    form.IncludeAllBtn->click();
    const QString file = Path() + "search.txt";
    form.FileEd->setText(file);
    messages.QueueAnswer(MbYes);
    form.BitBtn1->click();
    EXPECT_EQ(form.StatusBar1->text(), "DONE.");
    const QString text = QString::fromUtf8(ReadAll(file));
    for (const char *barcode : {"I00100", "I00101", "I00200"})
        EXPECT_TRUE(text.contains(barcode)) << barcode;
    EXPECT_FALSE(text.contains("I00300"));
    EXPECT_FALSE(text.contains("I00400"));
}

} // namespace
