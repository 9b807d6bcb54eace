// The record view and the picture of the table window over the window of new items: the current
// row as a page (default layout or a view template), its picture or its ISBN's cover, and a cover
// fetched from a slow server while the window stays live.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "core/files/textfile.h"
#include "core/widgets/unicodewebbrowser.h"
#include "tablewindow/picturepane.h"
#include "tablewindow/recordviewpane.h"
#include "support/jpeg_bytes.h"
#include "support/loopback_http_server.h"
#include "support/screenshot.h"
#include "tablewindow_fixture.h"

namespace {

using testsupport::JpegBytes;
using testsupport::TableWindowTest;

// Also the base name of the cover file: the tests write it to, and expect it in, CoverImgDir as
// this number plus ".jpg".
constexpr auto kIsbn = "9780306406157";

// Fixture for the side panes. Each test puts picture files and rows in place, opens the window on
// its first row and then checks the picture pane and the HTML of the record page. Pictures get
// distinct sizes, so a width or height tells which file is shown.
class RecordViewTest : public TableWindowTest {
protected:
    void SetUp() override
    {
        TableWindowTest::SetUp();
        // A fatal failure in the base SetUp() returns only from there, so it has to be asked for
        // here before the folders are built on DbDir.
        if (HasFatalFailure())
            return;
        // Both folders lie below the test's own database folder, so no picture from elsewhere can
        // be found by accident.
        gFolders.GraphicDir = DbDir + "db_img/";
        gFolders.CoverImgDir = DbDir + "cover_img/";
        QDir().mkpath(gFolders.GraphicDir);
        QDir().mkpath(gFolders.CoverImgDir);
        // Mode 1 lets a row without a picture show the cover of its ISBN. The test that needs
        // covers off sets 0 itself.
        DM->CoverImgMode = 1;
    }
    TPicturePane &Pane() { return *form->Module<TPicturePane>(); }
    // Returns the page as HTML, so a test can look for titles as well as for the address of a
    // picture.
    QString Page() { return form->UnicodeWebBrowser->SaveToString(); }
    void WriteFile(const QString &path, const QByteArray &bytes)
    {
        // The file is closed when f goes out of scope, so its bytes are written out before the
        // window reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // An empty image or ISBN is stored as NULL and not as an empty string. The barcode comes from
    // the title, so different titles get different barcodes.
    void AddItem(const QString &title, const QString &image, const QString &isbn)
    {
        Sql("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, TYPE, IMAGE, ISBN, BARCODE) VALUES (0, ?, 'DRILL', ?, ?, ?)",
            {title, image.isEmpty() ? QVariant() : image, isbn.isEmpty() ? QVariant() : isbn, "B-" + title});
    }
    // Opens the window and shows the side panes of its first row at once.
    TLibNewForm &OpenOnFirstRow()
    {
        TLibNewForm &w = Open();
        w.GridTimerTimer();
        return w;
    }
};

TEST_F(RecordViewTest, ABarePictureNameFoundOnlyInThePictureFolderShowsInThePaneAndThePage)
{
    WriteFile(gFolders.GraphicDir + "drill.jpg", JpegBytes(80, 60, Qt::blue));
    AddItem("Cordless Drill", "drill.jpg", "");
    TLibNewForm &w = OpenOnFirstRow();
    EXPECT_FALSE(Pane().Picture().isNull());
    EXPECT_EQ(Pane().Picture().width(), 80);
    EXPECT_TRUE(Page().contains("Cordless Drill"));
    // The page has to refer to the picture by its full file address, although the row stores only
    // the bare name.
    EXPECT_TRUE(Page().contains(QUrl::fromLocalFile(gFolders.GraphicDir + "drill.jpg").toString()));
    EXPECT_EQ(DM->ClientDataSet3.FieldByName("ITEM_NAME").AsString(), "Cordless Drill");
    (void)w;
}

TEST_F(RecordViewTest, AStoredPathOfAnotherMachineFindsItsFileInThePictureFolder)
{
    WriteFile(gFolders.GraphicDir + "saw.jpg", JpegBytes(30, 30));
    // The stored value is D:\Old\saw.jpg. Only its last part can match a file in the picture
    // folder, and the width of 30 shows that this file was used.
    AddItem("Saw", "D:\\Old\\saw.jpg", "");
    OpenOnFirstRow();
    EXPECT_EQ(Pane().Picture().width(), 30);
}

TEST_F(RecordViewTest, ARowWithoutPictureShowsItsIsbnCoverOnlyInCoverMode1)
{
    WriteFile(gFolders.CoverImgDir + QString(kIsbn) + ".jpg", JpegBytes(50, 70));
    AddItem("Manual", "", kIsbn);
    OpenOnFirstRow();
    EXPECT_EQ(Pane().Picture().height(), 70);
    // Destroys the first window, so the second one is opened with the changed cover mode. Pane()
    // must not be called in between.
    form.reset();

    DM->CoverImgMode = 0;
    OpenOnFirstRow();
    EXPECT_TRUE(Pane().Picture().isNull());
    // With covers off, no download may start either, even though the row has an ISBN.
    EXPECT_EQ(Pane().FetchesRunning(), 0);
}

TEST_F(RecordViewTest, AFileThatIsNoPictureLeavesTheImageEmpty)
{
    WriteFile(gFolders.GraphicDir + "broken.jpg", QByteArray(500, 'x'));
    AddItem("Broken", "broken.jpg", "");
    OpenOnFirstRow();
    EXPECT_TRUE(Pane().Picture().isNull());
}

TEST_F(RecordViewTest, ATemplateChoiceShowsTheRowThroughItAndSurvivesReopeningWhileItsFileExists)
{
    // View templates are looked up in a folder named after the table.
    const QString folder = gFolders.ViewDir + "INVENTORY_NEW/";
    QDir().mkpath(folder);
    WriteTextLines(folder + "short.htm", {"<html><body><p>Short view</p></body></html>"});
    AddItem("Laser Level", "", "");
    TLibNewForm &w = OpenOnFirstRow();
    // The built-in "DEFAULT" and the file just written. The size is checked fatally because index
    // 1 is chosen next.
    ASSERT_EQ(w.ViewTemplateCB->count(), 2);
    EXPECT_EQ(w.ViewTemplateCB->currentText(), "DEFAULT");
    w.ViewTemplateCB->setCurrentIndex(1);
    // Qt sends activated() only when a user picks an entry. Setting the index in code does not, so
    // the signal is sent by hand.
    emit w.ViewTemplateCB->activated(1);
    EXPECT_TRUE(Page().contains("Short view"));
    // Called before the window is destroyed; the window opened afterwards has to come up with the
    // same template.
    w.BitBtn1Click();
    form.reset();

    TLibNewForm &again = OpenOnFirstRow();
    EXPECT_EQ(again.ViewTemplateCB->currentText(), "short.htm");
    EXPECT_TRUE(Page().contains("Short view"));
    again.BitBtn1Click();
    form.reset();

    // The remembered choice now names a file that is gone, so the window has to fall back to
    // "DEFAULT" and show the row itself.
    QFile::remove(folder + "short.htm");
    TLibNewForm &third = OpenOnFirstRow();
    EXPECT_EQ(third.ViewTemplateCB->currentText(), "DEFAULT");
    EXPECT_TRUE(Page().contains("Laser Level"));
}

TEST_F(RecordViewTest, AnEmptyGridGivesABlankPageAndImage)
{
    WriteFile(gFolders.GraphicDir + "drill.jpg", JpegBytes(20, 20));
    AddItem("Drill", "drill.jpg", "");
    TLibNewForm &w = OpenOnFirstRow();
    // Proves that there is a picture and a page to begin with. Otherwise the empty checks at the
    // end would show nothing.
    ASSERT_FALSE(Pane().Picture().isNull());
    ASSERT_FALSE(Page().isEmpty());
    w.LastWhere.clear();
    Sql("DELETE FROM INVENTORY_NEW");
    w.RefreshWithNewQuery();
    EXPECT_TRUE(Page().isEmpty());
    EXPECT_TRUE(w.WebBrowser1->toPlainText().trimmed().isEmpty());
    EXPECT_TRUE(Pane().Picture().isNull());
}

TEST_F(RecordViewTest, ASlowCoverLeavesTheWindowLiveAndIsNotShownForALaterRow)
{
    // Declared before the server, so it is destroyed after it. The server's handler holds a
    // reference to it.
    QSemaphore arrive; // the cover is sent once the test lets it go
    testsupport::LoopbackHttpServer server([&arrive](const testsupport::HttpRequest &) {
        // The wait is limited to 60 seconds, so the handler ends even if the test stops before it
        // releases the cover.
        arrive.tryAcquire(1, 60000);
        testsupport::HttpResponse r;
        r.body = JpegBytes(40, 90);
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("image/jpeg")));
        return r;
    });
    DM->CoverImgURL = QString::fromLatin1(server.BaseUrl()) + "/covers/&0.jpg";
    AddItem("A Book", "", kIsbn);
    AddItem("B Tool", "", "");
    TLibNewForm &w = OpenOnFirstRow();
    // The handler is still waiting, so exactly one download is in progress while the window is
    // used below.
    ASSERT_EQ(Pane().FetchesRunning(), 1);
    // The window answers while the cover is on its way.
    w.BitBtn25->click();
    EXPECT_EQ(w.RecNoLabel->text(), "2/2");
    w.GridTimerTimer();
    EXPECT_TRUE(Page().contains("B Tool"));
    arrive.release();
    // Waits with the event loop running, so the finished download can be delivered to the pane.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Pane().FetchesRunning() == 0; }, 60000));
    EXPECT_TRUE(Pane().Picture().isNull()); // not shown for "B Tool"
    // The late cover is not shown, but it is kept on disk under its ISBN.
    EXPECT_TRUE(QFile::exists(gFolders.CoverImgDir + QString(kIsbn) + ".jpg"));
    EXPECT_EQ(DM->CoverImgMode, 1);

    // Back on the first row the kept cover shows at once.
    w.BitBtn24->click();
    w.GridTimerTimer();
    EXPECT_EQ(Pane().Picture().height(), 90);
    // Still a single request after the return to the first row, so the cover came from the kept
    // file and not from the server again.
    EXPECT_EQ(server.Requests().size(), 1);
}

TEST_F(RecordViewTest, ACoverThatArrivesForTheSameRowShows)
{
    // This server answers at once and sends no content type, so the cover has to be accepted
    // without one.
    testsupport::LoopbackHttpServer server([](const testsupport::HttpRequest &) {
        testsupport::HttpResponse r;
        r.body = JpegBytes(40, 90);
        return r;
    });
    DM->CoverImgURL = QString::fromLatin1(server.BaseUrl()) + "/covers/&0.jpg";
    AddItem("A Book", "", kIsbn);
    OpenOnFirstRow();
    EXPECT_TRUE(QTest::qWaitFor([this] { return Pane().FetchesRunning() == 0; }, 10000));
    // The row has not changed since the download began, so the pane shows the cover without
    // another move or timer call.
    EXPECT_EQ(Pane().Picture().height(), 90);
}

TEST_F(RecordViewTest, ScreenshotOfARowInTheDefaultViewWithItsPicture)
{
    WriteFile(gFolders.GraphicDir + "drill.jpg", JpegBytes(120, 90, Qt::darkCyan));
    Sql("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, TYPE, CATEGORY, MANUFACTURER, MODEL, BARCODE, IMAGE, DATE_ADDED) "
        "VALUES (0, 'Cordless Drill 18V', 'POWER TOOL', 'WORKSHOP', 'Brevant', 'M-101', 'T00001', 'drill.jpg', "
        "'2024-05-03')");
    Sql("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, TYPE, CATEGORY, MANUFACTURER, MODEL, BARCODE, DATE_ADDED) "
        "VALUES (0, 'Laser Level', 'INSTRUMENT', 'LAB', 'Brevant', 'M-102', 'T00002', '2024-05-04')");
    // The window file is written before the window is opened, so the picture is taken at a fixed
    // size and place.
    WriteTextLines(DbDir + "table.wnd", {"Left=0", "Top=0", "Width=1007", "Height=701", "Maximized=N"});
    TLibNewForm &w = OpenOnFirstRow();
    QCoreApplication::processEvents();
    ASSERT_FALSE(Pane().Picture().isNull());
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "newitems-view.png"));
}

} // namespace
