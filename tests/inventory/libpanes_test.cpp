// The inventory window's panes that follow the current record and copy: the record view of the
// record with its copy, rebuilt once when the moving stops, the copy's panes 300 ms after the last
// move in the copies, the loans only when their tab is shown, an empty page, the calibration
// certificate and the record view's links to local files.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/values/clock.h"
#include "core/files/filelinks.h"
#include "core/widgets/filedialogs.h"
#include "core/widgets/shell.h"
#include "core/widgets/unicodewebbrowser.h"
#include "inventory/libform.h"
#include "tablewindow/recordtools.h"
#include "libform_fixture.h"

namespace {

using testsupport::LibWindowTest;

// Each test starts from three records with five copies, where serials are "SN" plus the copy's ID
// and only copy 12 is on loan. The tests move in the record or copy dataset and read the panes,
// either at once or after the timer that refreshes them. Opened links are collected in openedUrls
// instead of reaching the desktop. The swapped opener and file dialog handler are global, so
// TearDown puts them back.
class LibPanesTest : public LibWindowTest {
protected:
    void SetUp() override
    {
        // The base class goes first in SetUp and last in TearDown, so the rows are inserted and
        // the settings put back while its setup is in place.
        LibWindowTest::SetUp();
        for (const char *sql : {
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, MODEL) VALUES (1, 'Drill', 'Power', 'D1')",
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, MODEL) VALUES (2, 'Saw', 'Hand', 'S2')",
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, MODEL) VALUES (3, 'Level', 'Survey', 'L3')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL, PRINT_ITEM) VALUES (11, 1, 'B011', 'SN11', 'Y')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL, PRINT_ITEM) VALUES (12, 1, 'B012', 'SN12', 'y')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL) VALUES (21, 2, 'B021', 'SN21')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL) VALUES (31, 3, 'B031', 'SN31')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL) VALUES (32, 3, 'B032', 'SN32')",
                 "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (1, 'Anna Berg', 'P001')",
                 "INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE, LOANTIME) VALUES "
                 "(1, 1, 12, 1, '2024-01-02', '09:00')",
             })
            Sql(sql);
        openedUrls.clear();
        // The replacement reports success for every link. It captures this fixture and must not
        // outlive it.
        previousOpener = SetUrlOpenFunction([this](const QUrl &url) {
            openedUrls << url.toString();
            return true;
        });
    }
    void TearDown() override
    {
        SetUrlOpenFunction(previousOpener);
        // An empty handler removes the one a test has set, whose captured local variables are gone
        // by now.
        SetFileDialogHandler({});
        DM->UseCalibration = false;
        LibWindowTest::TearDown();
    }

    QString Page() { return lib->WebBrowser1->toPlainText(); }
    // Calibration in use with a certificate column on the copies.
    void UseCertificates()
    {
        // This has to run before OpenLib in the tests that use it, so that the window opens with
        // certificates in use. A failed ASSERT leaves only this helper, and UseCalibration then
        // stays off.
        ASSERT_TRUE(DM->UseItemLinks());
        DM->UseCalibration = true;
    }

    QStringList openedUrls;
    UrlOpenFunction previousOpener;
};

TEST_F(LibPanesTest, TheRecordViewShowsTheRecordWithItsCurrentCopy)
{
    TLibForm &w = OpenLib();
    MoveTo("12");
    // The model, the name and the barcode come from different places in the window, yet all must
    // belong to copy 12 or its record after one move.
    EXPECT_TRUE(Page().contains("D1")) << Page().toStdString();
    EXPECT_TRUE(Page().contains("SN12"));
    EXPECT_FALSE(Page().contains("SN11")) << "only the current copy";
    EXPECT_EQ(w.Module<TRecordTools>()->TitleLbl->text(), "Drill");
    EXPECT_EQ(w.Module<TRecordTools>()->BarcodeLbl->text(), "B012");
    EXPECT_EQ(w.Module<TRecordTools>()->Edit1->text(), "B012");
    EXPECT_FALSE(w.PrintItemCB->isChecked()) << "a lower-case y is no marker";
    MoveTo("11");
    EXPECT_TRUE(w.PrintItemCB->isChecked());
    // Moving from 12 to 11 changes the box from code. If that were taken for a click by the user,
    // a marker would be written; the lower-case y still being there shows that it was not.
    EXPECT_EQ(Value("SELECT PRINT_ITEM FROM ITEMS WHERE ID=12"), "y") << "setting the box wrote nothing";
}

TEST_F(LibPanesTest, QuickMovesRebuildTheRecordViewOnceWhenTheyStop)
{
    TLibForm &w = OpenLib();
    // The real interval is checked before it is shortened for the test.
    EXPECT_EQ(w.GridTimer->interval(), 100);
    // The moves come without a turn of the event loop between them: a shorter wait shows the same.
    w.GridTimer->setInterval(20);
    // The first fill already builds the view, so later builds are counted from here and not from
    // zero.
    const int first = w.RecordViewBuilds();
    EXPECT_GE(first, 1) << "the first fill shows the page at once";
    for (int i = 0; i < 4; ++i)
        DM->ClientDataSet1.Next();
    // No event loop has run since the moves, so the timer cannot have fired: four moves have only
    // left it pending.
    EXPECT_EQ(w.RecordViewBuilds(), first);
    EXPECT_TRUE(w.GridTimer->isActive());
    // QTRY_COMPARE runs the event loop until the value fits or its time is up, which lets the
    // timer fire.
    QTRY_COMPARE(w.RecordViewBuilds(), first + 1);
    EXPECT_FALSE(w.GridTimer->isActive()); // nothing more is due
    EXPECT_EQ(w.RecordViewBuilds(), first + 1);
    // Four steps from the first row end on the fifth and last copy, so the single build shows the
    // final row and none passed on the way.
    EXPECT_EQ(DM->ClientDataSet1.RecNo(), 5);
    EXPECT_TRUE(Page().contains("SN" + w.CurrentKey()));
}

TEST_F(LibPanesTest, TheCopysPanesFollowTheCopiesGridOnceTheMovingStops)
{
    UseCertificates();
    // The link is stored before the window opens, and only on copy 32, so it tells the two copies
    // of record 3 apart.
    Sql("UPDATE ITEMS SET CERTIFICATELINK='/nowhere/a.pdf' WHERE ID=32");
    TLibForm &w = OpenLib();
    EXPECT_EQ(w.CopyGridTimer->interval(), 300);
    // The copy's move and the checks after it come without a turn of the event loop between them:
    // a shorter wait shows the same.
    w.CopyGridTimer->setInterval(30);
    MoveTo("31");
    // The timer still pending from the fill has to run out first; otherwise it could not be told
    // from the one the next move starts.
    QTRY_VERIFY(!w.CopyGridTimer->isActive()); // the copy timer of the fill has run
    EXPECT_EQ(TabText(w.DBGrid2), "Items (1/2)");
    EXPECT_EQ(w.I_Link1, "");
    // This moves within the copies of record 3, from 31 to 32, without touching the record list.
    DM->ClientDataSet4.Next();
    EXPECT_TRUE(w.CopyGridTimer->isActive());
    EXPECT_EQ(w.I_Link1, "") << "the certificate waits for the timer";
    // The link is taken over even though no such file exists; only the picture depends on the
    // file.
    QTRY_COMPARE(w.I_Link1, QString("/nowhere/a.pdf"));
    EXPECT_TRUE(w.Link1Img->pixmap().isNull()) << "no file: no picture";
    // The record view follows the copy at once.
    EXPECT_TRUE(Page().contains("SN32"));
    EXPECT_FALSE(Page().contains("SN31"));
}

TEST_F(LibPanesTest, WithPagingTheLoansWaitForTheirTab)
{
    TLibForm &w = OpenLib();
    MoveTo("21");
    ASSERT_TRUE(w.Pager.Paging());
    // The loans are closed by hand, so finding them open after the move would prove that the move
    // had queried them.
    DM->ClientDataSet5.Close();
    MoveTo("12");
    EXPECT_FALSE(DM->ClientDataSet5.Active()) << "no loans query";
    // The tab shows no count, since the loans have not been read yet.
    EXPECT_EQ(TabText(w.DBGrid3), "Circulation");
    w.CopiesPageControl->setCurrentWidget(w.DBGrid3);
    // Showing the tab loads the loans of the current copy, and copy 12 has one.
    EXPECT_EQ(DM->ClientDataSet5.RecordCount(), 1);
}

TEST_F(LibPanesTest, AnEmptyPageEmptiesEveryPane)
{
    TLibForm &w = OpenLib();
    MoveTo("11");
    ASSERT_TRUE(w.PrintItemCB->isChecked());
    // The rows go from the dependent tables upwards: loans, then copies, then records.
    Sql("DELETE FROM LOAN");
    Sql("DELETE FROM ITEMS");
    Sql("DELETE FROM INVENTORY");
    w.DisplayPageAgain();
    // The timer's handler is called directly, which brings the delayed panes up to date without
    // waiting.
    w.GridTimerTimer();
    EXPECT_EQ(Page().trimmed(), "");
    EXPECT_FALSE(w.PrintItemCB->isChecked());
    EXPECT_EQ(w.Module<TRecordTools>()->TitleLbl->text(), "");
    EXPECT_EQ(w.Module<TRecordTools>()->BarcodeLbl->text(), "");
    EXPECT_EQ(w.Module<TRecordTools>()->Edit1->text(), "");
    EXPECT_EQ(TabText(w.DBGrid2), "Items (0/0)");
    EXPECT_TRUE(TabText(w.DBGrid3).endsWith("(0/0)"));
}

TEST_F(LibPanesTest, ACertificateIsChosenShownAndOpenedWhileItsFileExists)
{
    UseCertificates();
    TLibForm &w = OpenLib();
    w.CopyGridTimer->setInterval(30); // the copy's panes follow at once; their wait is no part of this test
    // isHidden asks about the panel's own state, while isVisible would also depend on the windows
    // around it.
    EXPECT_FALSE(w.CaliCertPanel->isHidden());
    MoveTo("21");
    const QString dir = Path() + "certs";
    QDir().mkpath(dir);
    // The blank in the name is deliberate: the path has to survive being turned into a URL and
    // back.
    const QString file = dir + "/cert 21.pdf";
    {
        // The inner block closes the file, so its content is on disk before the window looks at
        // it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    DM->CertificatesFolder = "/start/here";
    QString startedIn, filter;
    // The handler stands in for the dialog: it notes the starting folder and the filter and
    // returns the file as the user's choice.
    SetFileDialogHandler([&](QWidget *, const FileDialogRequest &request) {
        startedIn = request.Dir;
        filter = request.Filter;
        return QStringList{file};
    });
    w.Link1BtnClick();
    EXPECT_EQ(startedIn, "/start/here");
    EXPECT_TRUE(filter.startsWith("PDF Files|*.pdf|HTML Files|*.html"));
    EXPECT_EQ(w.I_Link1, file);
    // The folder of the chosen file replaces the earlier starting folder.
    EXPECT_EQ(DM->CertificatesFolder, dir);
    EXPECT_EQ(Value("SELECT CERTIFICATELINK FROM ITEMS WHERE ID=21"), file);
    w.Link1ImgDblClick();
    ASSERT_EQ(openedUrls.size(), 1);
    // Both sides are compared as local paths, so the way the URL writes the blank does not matter.
    EXPECT_EQ(QUrl(openedUrls[0]).toLocalFile(), file);

    // Cancel changes nothing.
    SetFileDialogHandler([](QWidget *, const FileDialogRequest &) { return QStringList{}; });
    // An empty list is what a cancelled dialog returns, and the stored link must stay.
    w.Link1BtnClick();
    EXPECT_EQ(Value("SELECT CERTIFICATELINK FROM ITEMS WHERE ID=21"), file);

    // Deleted since: nothing shown, nothing opened.
    QFile::remove(file);
    MoveTo("21");
    // The link stays with the copy after its file is gone; only the picture and the opening depend
    // on the file.
    QTRY_COMPARE(w.I_Link1, file);
    EXPECT_TRUE(w.Link1Img->pixmap().isNull());
    openedUrls.clear();
    w.Link1ImgDblClick();
    EXPECT_TRUE(openedUrls.isEmpty());
}

TEST_F(LibPanesTest, ALocalFileLinkOfTheViewOpensTheFileWithBlanks)
{
    TLibForm &w = OpenLib();
    const QString file = Path() + "user manual.pdf";
    {
        // An empty file is enough, as only its existence counts here.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString path = file;
    path.replace(" ", "%20");
    // The signal is emitted directly, so no page with such a link is needed. Its blank is written
    // as %20, and the handler must turn that back to find the file.
    emit w.WebBrowser1->anchorClicked(QUrl(LocalFilePrefix() + path));
    ASSERT_EQ(openedUrls.size(), 1) << LocalFilePrefix().toStdString();
    EXPECT_EQ(QUrl(openedUrls[0]).toLocalFile(), file);
    openedUrls.clear();
    // A link to a file that does not exist must not reach the opener at all.
    emit w.WebBrowser1->anchorClicked(QUrl(LocalFilePrefix() + "nowhere/gone.pdf"));
    EXPECT_TRUE(openedUrls.isEmpty());
}

} // namespace
