// The item editor's picture (stored files, the cover file, the cover fetched on a worker) and its
// file buttons ("Select File" and the two link buttons).
#include <QBuffer>
#include <QEnterEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QThreadPool>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

#include "core/files/filelinks.h"
#include "core/widgets/application.h"
#include "itemeditor_fixture.h"
#include "support/file_dialog_recorder.h"
#include "support/jpeg_bytes.h"
#include "support/loopback_http_server.h"

namespace {

using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::ItemEditorTest;
using testsupport::JpegBytes;
using testsupport::LoopbackHttpServer;

// Holds the server's answers back until opened (always opened before the server goes).
struct Gate {
    std::promise<void> promise;
    // The future is built from promise, so promise has to stay declared above it. A shared future
    // keeps its state once set: after Open() later requests pass the wait at once.
    std::shared_future<void> future = promise.get_future().share();
    bool opened = false;
    void Open()
    {
        // A second set_value() throws std::future_error. The flag makes Open() repeatable, which
        // is needed because the destructor calls it again after a test has opened the gate.
        if (!opened)
            promise.set_value();
        opened = true;
    }
    ~Gate() { Open(); }
};

class ItemEditorPicture : public ItemEditorTest {
protected:
    void TearDown() override
    {
        // The test body's locals are gone by now, a Gate among them, so no answer is held back any
        // more and the wait on the workers below can end.
        form.reset();
        // A fetch still under way must not outlive the folders it writes into.
        BlockingWorkThreads()->waitForDone();
        ItemEditorTest::TearDown();
    }
    // Writes straight to the table, so the tests call it before InventoryEdit and Show; an editor
    // already open would keep the old values.
    void StoreItem2(const QString &image, const QString &isbn)
    {
        DM->DeleteOrUpdateQuery("UPDATE INVENTORY SET IMAGE = ?, ISBN = ? WHERE IDNO = 2", {image, isbn});
    }
    void WaitForFetch()
    {
        testsupport::WaitForCoverFetches(*form);
        // A failing ASSERT leaves just this helper; the calling test goes on with its own checks.
        ASSERT_FALSE(form->IsPictureFetching());
    }
    // A cover server whose answers wait for the gate.
    std::unique_ptr<LoopbackHttpServer> CoverServer(Gate &gate)
    {
        // The handler keeps a reference to the gate, so the test must declare its Gate before the
        // server: locals go in reverse order, and the gate then outlives the handler.
        auto server = std::make_unique<LoopbackHttpServer>([&gate](const HttpRequest &r) {
            gate.future.wait();
            if (r.target.startsWith("/cover/"))
                return HttpResponse{200, JpegBytes(30, 30, Qt::darkRed), {}};
            return HttpResponse{404, "not found", {}};
        });
        // The address comes from the constructed server, so these settings follow it. They must be
        // in place before Show, where the editor decides whether to fetch.
        DM->CoverImgMode = 1;
        DM->CoverImgURL = QString::fromUtf8(server->BaseUrl()) + "/cover/&0.jpg";
        return server;
    }
};

struct PictureCase {
    const char *name;
    QString stored;   // the picture column; "@" stands for the test's folder
    QString isbn;
    int coverMode;
    QStringList jpegs; // files made, "@" as above, "G/" the picture folder, "C/" the cover folder
    QString expected;  // "" for none
};

// Several cases place files with the same name to show which one wins: with tool.jpg in both
// folders the cover folder's is expected, while a full path that exists beats the picture folder.
// In the last case an ISBN with folder parts must give neither a picture nor a fetch, although the
// mode is 1.
const PictureCase kPictures[] = {
    {"NameInThePictureFolder", "tool.jpg", "", 0, {"G/tool.jpg"}, "G/tool.jpg"},
    {"CoverFolderComesFirst", "tool.jpg", "", 0, {"G/tool.jpg", "C/tool.jpg"}, "C/tool.jpg"},
    {"WindowsPathOfAnOlderInstallation", "D:\\Old\\Pictures\\tool.jpg", "", 0, {"G/tool.jpg"}, "G/tool.jpg"},
    {"FullPathThatExists", "@elsewhere/tool.jpg", "", 0, {"@elsewhere/tool.jpg", "G/tool.jpg"}, "@elsewhere/tool.jpg"},
    {"MissingFile", "gone.jpg", "", 0, {}, ""},
    {"CoverFileInModeOne", "", "0-306-40615-2", 1, {"C/0-306-40615-2.jpg"}, "C/0-306-40615-2.jpg"},
    {"CoverFileUnusedInModeZero", "", "0-306-40615-2", 0, {"C/0-306-40615-2.jpg"}, ""},
    {"IsbnWithFolderPartsNamesNoCover", "", "../db_img/tool", 1, {"G/tool.jpg"}, ""},
};

TEST_F(ItemEditorPicture, ShowsTheFileTheRowNames)
{
    // Only a leading mark stands for a folder: the folders' own random names may hold "G/" or "C/".
    auto expand = [this](const QString &s) {
        // The first mark that fits is replaced and the result returned unscanned: "G/tool.jpg"
        // becomes GraphicDir + "tool.jpg", "@elsewhere/tool.jpg" becomes Path() +
        // "elsewhere/tool.jpg".
        for (const auto &[mark, folder] : {std::pair{QStringLiteral("G/"), DM->GraphicDir}, {QStringLiteral("C/"), CoverImgDir},
                                           {QStringLiteral("@"), Path()}})
            if (s.startsWith(mark))
                return folder + s.mid(mark.size());
        // A bare name such as "tool.jpg", a Windows path or an empty text carries no mark and
        // passes unchanged.
        return s;
    };
    for (const PictureCase &c : kPictures) {
        SCOPED_TRACE(c.name);
        // The folders are emptied for each case. Otherwise the C/tool.jpg of the second case would
        // still be there in the third and win over the expected G/tool.jpg.
        for (const QString &dir : {DM->GraphicDir, CoverImgDir, Path() + "elsewhere/"}) {
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
        }
        for (const QString &file : c.jpegs)
            WriteJpeg(expand(file));
        StoreItem2(expand(c.stored), c.isbn);
        DM->CoverImgMode = c.coverMode;
        TEditNewLibForm &f = Show(InventoryEdit(2, 0));
        // These pictures are found on disk or not at all, so no case may start a fetch, not even
        // the mode 1 case whose cover file is already there.
        EXPECT_FALSE(f.IsPictureFetching());
        EXPECT_EQ(f.PictureName, c.expected.isEmpty() ? QString() : expand(c.expected));
        EXPECT_EQ(f.PictureImg->pixmap().isNull(), c.expected.isEmpty());
        // Loading the stored picture does not count as a change by the user.
        EXPECT_FALSE(f.PictureChanged);
    }
}

TEST_F(ItemEditorPicture, AFileThatIsNoPictureLeavesThePreviewEmpty)
{
    QFile text(DM->GraphicDir + "notes.jpg");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    StoreItem2("notes.jpg", "");
    TEditNewLibForm &f = Show(InventoryEdit(2, 0));
    // The file exists, yet its name is dropped too: PictureName is kept only for a file that could
    // be shown.
    EXPECT_TRUE(f.PictureName.isEmpty());
    EXPECT_TRUE(f.PictureImg->pixmap().isNull());
}

TEST_F(ItemEditorPicture, ANewRecordAndANonItemRowShowNoPicture)
{
    // Item 1 names drill.jpg, so the file is made on purpose: without IsNewRecord the editor would
    // have a picture to show.
    WriteJpeg(DM->GraphicDir + "drill.jpg");
    TChildModes add = InventoryEdit(1, 0);
    add.IsNewRecord = true;
    EXPECT_TRUE(Show(add).PictureName.isEmpty());
    DM->ExecQuery3("SELECT * FROM ITEMS WHERE ID = 10");
    TChildModes copy;
    copy.ADataset = &DM->ClientDataSet3;
    copy.IsLibDb = false;
    TEditNewLibForm &f = Show(copy);
    EXPECT_TRUE(f.PicturePanel->isHidden());
    EXPECT_TRUE(f.PictureName.isEmpty());
}

TEST_F(ItemEditorPicture, InCoverModeOneTheCoverArrivesFromAWorkerWhileTheWindowAnswers)
{
    Gate gate;
    auto server = CoverServer(gate);
    // Item 3 has an ISBN but no cover file on disk yet, which in mode 1 starts the fetch that the
    // closed gate then holds.
    TEditNewLibForm &f = Show(InventoryEdit(3, 0));
    EXPECT_TRUE(f.IsPictureFetching());
    EXPECT_TRUE(f.PictureName.isEmpty());
    // The window answers meanwhile, and paints: a repaint hands its long lines to Qt's painting
    // helper, which a fetch waiting for its answer must not be holding.
    QTest::keyClicks(Control("Ed_MODEL"), "X");
    EXPECT_EQ(f.GetFieldText("MODEL"), "X");
    EXPECT_FALSE(f.grab().isNull());
    EXPECT_TRUE(f.IsPictureFetching());
    gate.Open();
    WaitForFetch();
    EXPECT_EQ(f.PictureName, CoverImgDir + "0-306-40615-2.jpg");
    EXPECT_FALSE(f.PictureImg->pixmap().isNull());
    EXPECT_EQ(server->Requests().size(), 1);
}

TEST_F(ItemEditorPicture, ACoverForARowLeftBehindIsDropped)
{
    WriteJpeg(DM->GraphicDir + "drill.jpg");
    Gate gate;
    auto server = CoverServer(gate);
    TEditNewLibForm &f = Show(InventoryEdit(3, 0));
    // Without a fetch under way the rest would pass without proving anything, so the test stops
    // here.
    ASSERT_TRUE(f.IsPictureFetching());
    DM->ExecQuery11("SELECT * FROM INVENTORY WHERE IDNO = 1");
    // Changing the dataset and calling ShowRow() moves the same window to item 1 while the answer
    // for item 3 is still held.
    f.ADataset = &DM->ClientDataSet11;
    f.ShowRow();
    EXPECT_EQ(f.PictureName, DM->GraphicDir + "drill.jpg");
    gate.Open();
    WaitForFetch();
    // The cover for item 3 has been answered by now; the unchanged name shows that it was not put
    // over item 1's picture.
    EXPECT_EQ(f.PictureName, DM->GraphicDir + "drill.jpg");
}

TEST_F(ItemEditorPicture, ACoverArrivingAfterTheEditorClosedIsDropped)
{
    Gate gate;
    auto server = CoverServer(gate);
    ASSERT_TRUE(Show(InventoryEdit(3, 0)).IsPictureFetching());
    // The editor is destroyed while the request still waits at the gate, so the worker finishes
    // with no window left to take the cover.
    form.reset();
    gate.Open();
    // First the worker ends, then processEvents() delivers what it may have posted to this thread.
    // In the other order a late delivery could be missed.
    BlockingWorkThreads()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(EditNewLibForm);
}

TEST_F(ItemEditorPicture, SelectAndClearPicture)
{
    testsupport::FileDialogRecorder dialogs;
    WriteJpeg(Path() + "chosen.jpg");
    TEditNewLibForm &f = Show(InventoryEdit(2, 0));
    // The answer is queued before the click, because the dialog is asked for and answered inside
    // click().
    dialogs.QueueAnswer(Path() + "chosen.jpg");
    f.BitBtn4->click();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests.first().Dir, DM->GraphicDir);
    EXPECT_EQ(dialogs.requests.first().Filter, "JPEG Files|*.jpg");
    EXPECT_EQ(f.PictureName, Path() + "chosen.jpg");
    EXPECT_TRUE(f.PictureChanged);
    // Choosing a file that does not exist leaves the earlier picture in place.
    dialogs.QueueAnswer(Path() + "absent.jpg");
    f.BitBtn4->click();
    EXPECT_EQ(f.PictureName, Path() + "chosen.jpg");
    f.BitBtn3->click();
    EXPECT_TRUE(f.PictureName.isEmpty());
    EXPECT_TRUE(f.PictureImg->pixmap().isNull());
}

class ItemEditorFiles : public ItemEditorPicture {
protected:
    // Hovers "Select File" with the focus in a column's control, then clicks it.
    void SelectFileInto(const QString &control)
    {
        // With an empty name the focus stays where the test put it.
        if (!control.isEmpty())
            Control(control)->setFocus();
        // No real pointer moves here, so the enter event is sent by hand, ahead of the click as
        // with a mouse.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(form->BitBtn5, &enter);
        form->BitBtn5->click();
    }
    QString MakeFile(const QString &name)
    {
        // The local QFile closes when the function returns, so the caller gets the path of a fully
        // written file.
        QFile f(Path() + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return Path() + name;
    }
    testsupport::FileDialogRecorder dialogs;
};

TEST_F(ItemEditorFiles, SelectFileWritesThePathIntoTheFocusedEditOrMemo)
{
    const QString file = MakeFile("manual.pdf");
    TEditNewLibForm &f = Show(InventoryEdit(1, 10));
    dialogs.QueueAnswer(file);
    SelectFileInto("Ed_MODEL");
    EXPECT_EQ(f.GetFieldText("MODEL"), file);
    EXPECT_EQ(dialogs.requests.first().Filter, "PDF Files|*.pdf|HTML Files|*.html|HTM Files|*.htm|DOC Files|*.doc|"
                                               "DOCX Files|*.docx|TXT Files|*.txt|All Files|*.*");
    dialogs.QueueAnswer(file);
    SelectFileInto("Ed_NOTES");
    // A memo keeps its text and gets the path on a new line, while the edit above ends up holding
    // the path alone.
    EXPECT_EQ(f.GetFieldText("NOTES"), "Two speeds, keyless chuck.\n" + file);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(ItemEditorFiles, SelectFileWithoutAnEditControlAsksForOne)
{
    TEditNewLibForm &f = Show(InventoryEdit(1, 10));
    for (const QString &focused : {QString(), QString("Ed_IDNO"), QString("Ed_ITEM_NAME"), QString("CopyEd_BARCODE"),
                                   QString("CopyEd_MAINT_TYPE"), QString("CopyEd_MAINT_LAST")}) {
        SCOPED_TRACE(focused.toStdString());
        messages.texts.clear();
        // For the case without a column the focus goes to a button, so that no edit left focused
        // by Show can take the path.
        if (focused.isEmpty())
            f.SaveBtn->setFocus();
        SelectFileInto(focused);
        EXPECT_EQ(messages.texts, QStringList({"Please, select edit control first!"}));
        EXPECT_EQ(messages.kinds.last(), MsgKind::Information);
    }
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(ItemEditorFiles, LinkButtonsWriteALinkThatReadsBackToThePath)
{
    const QString pdf = MakeFile("manual.pdf");
    // The name holds the characters that need escaping in HTML, and a capital extension that must
    // still lead to pdf.jpg.
    const QString odd = MakeFile("a&b \"c\" <d>.PDF");
    DM->ExecQuery3("SELECT * FROM ITEMS WHERE ID = 10");
    TChildModes m;
    m.ADataset = &DM->ClientDataSet3;
    m.IsLibDb = false;
    TEditNewLibForm &f = Show(m);
    ASSERT_TRUE(f.Link1Ed && f.Link2Ed);
    EXPECT_FALSE(f.Link1Btn2->isHidden());

    dialogs.QueueAnswer(pdf);
    f.Link1Btn2->click();
    EXPECT_EQ(f.Link1Ed->text(),
              "<a href=\"file://" + pdf + "\" target=\"_blank\"><img src=\"" + AppDir + "pdf.jpg\"></A>");
    EXPECT_EQ(GetFileNameFromLink(f.Link1Ed->text()), pdf);

    dialogs.QueueAnswer(odd);
    f.Link2Btn2->click();
    EXPECT_EQ(f.Link2Ed->text(), "<a href=\"file://" + Path() +
                                     "a&amp;b &quot;c&quot; &lt;d&gt;.PDF\" target=\"_blank\"><img src=\"" + AppDir +
                                     "pdf.jpg\"></A>");
    EXPECT_EQ(GetFileNameFromLink(f.Link2Ed->text()), odd);

    dialogs.QueueCancel();
    f.Link2Btn2->click();
    EXPECT_EQ(GetFileNameFromLink(f.Link2Ed->text()), odd);
    // A cancelled dialog keeps the link, but a chosen file that does not exist clears it, unlike
    // the picture button, which keeps the earlier choice.
    dialogs.QueueAnswer(Path() + "gone.pdf");
    f.Link2Btn2->click();
    EXPECT_TRUE(f.Link2Ed->text().isEmpty());
}

} // namespace
