// One print run: "Output Options" first, then the document made and sent to the printer, the
// preview or a PDF file, with the caller's job title.
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "print_fixture.h"
#include "print/outputoptions.h"
#include "print/reportsystem.h"
#include "support/file_dialog_recorder.h"
#include "support/message_recorder.h"
#include "support/output_options_recorder.h"
#include "support/report_recorder.h"
#include "support/screenshot.h"

namespace {

using namespace printtest;

// Runs a ReportSystem without a visible dialog: the recorders answer the output options, take the
// preview and print jobs and collect messages, while the temporary folder receives the PDF files.
class ReportSystemTest : public testsupport::TempDirTest {
protected:
    // A system that writes `lines` lines, one step each.
    void Writes(ReportSystem &system, int lines)
    {
        system.Settings.Setup = LetterInch();
        // The callback holds references to the system and the fixture, so both must outlive each
        // Execute. Calling Writes again replaces the callback.
        system.OnPrint = [this, &system, lines](ReportCursor &cursor) {
            ++runs;
            for (int i = 1; i <= lines; ++i) {
                // Step is asked before each line, and returning false tells Execute that the run
                // was abandoned.
                if (!system.Step(cursor.PageNumber()))
                    return false;
                cursor.PrintLn("Line " + QString::number(i));
            }
            return true;
        };
    }
    // Counts calls of OnPrint, not lines, so 0 means that no document was begun.
    int runs = 0;
    testsupport::OutputOptionsRecorder options;
    testsupport::ReportRecorder reports;
    testsupport::MessageRecorder messages;
};

TEST_F(ReportSystemTest, FileDestinationWritesThePdfWithTheJobTitle)
{
    ReportSystem system;
    Writes(system, 80);
    const QString pdf = Path() + "out.pdf";
    options.QueueFile(pdf);
    ASSERT_TRUE(system.Execute());

    ASSERT_EQ(options.requests.size(), 1);
    EXPECT_EQ(options.requests[0].Caption, "Output Options");
    EXPECT_EQ(options.requests[0].FileFilter, "Adobe Acrobat (PDF)|*.pdf|Web Page (HTML)|*.html;*.htm|"
                                              "JPEG Files (JPG)|*.jpg|Plain Text (TXT)|*.txt");
    EXPECT_EQ(system.Document().title, "ReportPrinter Report");
    const int pages = system.Document().PageCount();
    // The 80 lines have to overflow one page, otherwise the checks on the first and the last page
    // would look at the same one.
    EXPECT_GE(pages, 2);
    EXPECT_EQ(PdfPageCount(pdf), pages);
    EXPECT_TRUE(PdfPageText(pdf, 1).contains("Line 1"));
    EXPECT_TRUE(PdfPageText(pdf, pages).contains("Line 80"));
    EXPECT_TRUE(reports.previews.empty());
    EXPECT_TRUE(reports.prints.empty());
}

TEST_F(ReportSystemTest, PreviewAndPrinterGetTheDocumentUnderTheCallersTitle)
{
    ReportSystem system;
    system.Settings.JobTitle = "Rave Report";
    Writes(system, 3);
    // Answers are queued in the order of the Execute calls: the first run goes to the preview, the
    // second to the printer.
    options.QueuePreview();
    options.QueuePrinter();
    EXPECT_TRUE(system.Execute());
    EXPECT_TRUE(system.Execute());
    ASSERT_EQ(reports.previews.size(), 1u);
    ASSERT_EQ(reports.prints.size(), 1u);
    EXPECT_EQ(reports.previews[0].title, "Rave Report");
    EXPECT_EQ(reports.prints[0].PageText(0), QStringList({"Line 1", "Line 2", "Line 3"}));

    // The document is still made here; the false from the printing step is what Execute hands
    // back.
    reports.printResult = false; // the printer dialog cancelled
    options.QueuePrinter();
    EXPECT_FALSE(system.Execute());
}

TEST_F(ReportSystemTest, NothingIsMadeWhenTheOutputOptionsAreCancelled)
{
    ReportSystem system;
    Writes(system, 3);
    options.QueueCancel();
    EXPECT_FALSE(system.Execute());
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(reports.previews.empty());
}

TEST_F(ReportSystemTest, AnAbandonedOrFailedRunLeavesNoFile)
{
    ReportSystem system;
    system.Settings.Setup = LetterInch();
    // One line is printed before the callback gives up, so there is content that could have been
    // written to the file.
    system.OnPrint = [](ReportCursor &cursor) {
        cursor.PrintLn("half");
        return false;
    };
    options.QueueFile(Path() + "abandoned.pdf");
    EXPECT_FALSE(system.Execute());
    EXPECT_FALSE(QFile::exists(Path() + "abandoned.pdf"));

    // From here the callback succeeds, which leaves the path as the cause of failure: its folder
    // does not exist. The single message also shows that the abandoned run above reported nothing.
    Writes(system, 2);
    const QString badPath = Path() + "missing-folder/out.pdf";
    options.QueueFile(badPath);
    EXPECT_FALSE(system.Execute());
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("ERROR! " + badPath));
}

TEST_F(ReportSystemTest, OutputOptionsDialogOffersTheThreeDestinations)
{
    testsupport::FileDialogRecorder files;
    OutputOptionsRequest request;
    request.Destination = ReportDestination::Preview;
    TOutputOptionsDlg dialog(request);
    EXPECT_EQ(dialog.windowTitle(), "Output Options");
    EXPECT_TRUE(dialog.PreviewRB->isChecked());
    EXPECT_FALSE(dialog.FileNameEd->isEnabled());
    EXPECT_EQ(dialog.Choice().Destination, ReportDestination::Preview);

    // File without a name asks for one; cancelling there keeps the dialog open.
    dialog.FileRB->setChecked(true);
    EXPECT_TRUE(dialog.FileNameEd->isEnabled());
    files.QueueCancel();
    dialog.OKBtn->click();
    // Rejected is also the result a QDialog starts with, so this shows that OK did not accept the
    // dialog.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(files.requests.size(), 1);
    EXPECT_EQ(files.requests[0].Filter, ReportFileFilter());
    EXPECT_EQ(files.requests[0].DefaultExt, "pdf");

    // With a name answered, the same click on OK both fills in the file name and accepts.
    files.QueueAnswer(Path() + "notices.pdf");
    dialog.OKBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Choice().Destination, ReportDestination::File);
    EXPECT_EQ(dialog.Choice().FileName, Path() + "notices.pdf");

    // A fresh dialog with a default request, so that the picture does not carry the state left by
    // the clicks above.
    TOutputOptionsDlg shown(OutputOptionsRequest{});
    shown.show();
    QDir().mkpath(ScreenshotFolder());
    EXPECT_TRUE(testsupport::SaveScreenshot(shown.grab(), ScreenshotFolder() + "output-options.png"));
}

} // namespace
