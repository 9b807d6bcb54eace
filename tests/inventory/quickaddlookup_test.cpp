// The web lookup of the Quick Add tab in the new-items and inventory windows, against a site on the
// loopback web server: its controls hidden whenever the window is shown, the found record mapped
// onto the fields by their labels, and the notice when the title is already in the window's table.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "core/widgets/dbeditgrid.h"
#include "inventory/libform.h"
#include "inventory/libnewform.h"
#include "inventory/quickaddlookup.h"
#include "tablewindow/quickpanes.h"
#include "libform_fixture.h"
#include "items/model/script_fixtures.h"
#include "support/loopback_http_server.h"

namespace {

using testsupport::HttpRequest;
using testsupport::HttpResponse;

// The apostrophe makes the title a test of how it is quoted on its way from the page to the table
// search; the tests themselves insert it as a parameter.
const QByteArray kTitle = "O'Brien's Field Guide";

// Starts a local web server and writes a site list, a page script and a field map that lead the
// lookup to it. A search then runs the whole path from the number typed, through the request and
// the script, to the labelled fields of the Quick Add panel.
class QuickAddLookupTest : public testsupport::LibWindowTest {
protected:
    void SetUp() override
    {
        LibWindowTest::SetUp();
        // The defaults are shared by the whole process, so a copy is kept for TearDown() to put
        // back.
        savedTimings_ = DefaultLookupTimings();
        DefaultLookupTimings().WaitMs = 5;
        DefaultLookupTimings().StallMs = 3000;
        // The handler calls the member answer at each request, so a test can replace the reply
        // after SetUp() has run.
        server = std::make_unique<testsupport::LoopbackHttpServer>([this](const HttpRequest &r) { return answer(r); });
        const QString scripts = DM->GetScriptDir();
        // The site list contains the server's address and can be written only once the server
        // exists. WriteFile() takes a path below Path(), hence the cut of that prefix from the
        // script directory.
        WriteFile(scripts.mid(Path().size()) + "books.ini",
                  "[Loopback]\r\n$0=isbnBook\r\nisbnBook=" + server->BaseUrl() + "/isbn?q=@\r\n"
                  "isbnBook_script=record.txt\r\n[Music]\r\n$0=upcMusic\r\nupcMusic=" + server->BaseUrl() + "/upc/\r\n");
        WriteFile(scripts.mid(Path().size()) + "record.txt", scriptfixtures::kRecordScript);
        // The second rule for NOTES appends instead of replacing, with " / " in between, which
        // gives "A. Writer / 0306406152".
        WriteFile(scripts.mid(Path().size()) + "books.map",
                  "[title245]=>{ITEM_NAME}\r\n[author]=>{NOTES}\r\n / [isbn020]+>{NOTES}\r\n");
    }
    void TearDown() override
    {
        // The server goes first, as its handler still refers to this fixture.
        server.reset();
        DefaultLookupTimings() = savedTimings_;
        LibWindowTest::TearDown();
    }

    static QString Field(TDbEditGrid *panel, const QString &label)
    {
        // A missing label gives a negative index and a text of its own, so it cannot be mistaken
        // for an empty field.
        const int i = panel->GetLabelNdx(label);
        return i >= 0 ? panel->GetText(i) : QString("<no field>");
    }
    static void Search(TQuickAddLookup &q, const QString &number)
    {
        q.IsbnEd->setText(number);
        q.SearchBtn->click();
    }

    std::function<HttpResponse(const HttpRequest &)> answer = [](const HttpRequest &) {
        HttpResponse r;
        r.body = scriptfixtures::RecordPage(kTitle, "0306406152");
        return r;
    };
    std::unique_ptr<testsupport::LoopbackHttpServer> server;

private:
    LookupTimings savedTimings_;
};

TEST_F(QuickAddLookupTest, TheControlsAreThereButHiddenWheneverTheWindowIsShown)
{
    TLibNewForm &w = Open();
    TQuickAddLookup &q = *w.QuickLookup;
    EXPECT_EQ(q.IsbnEd->toolTip(), "Enter ISBN # to import book information from Internet");
    EXPECT_EQ(q.SiteCB->toolTip(), "Search Web Site");
    EXPECT_EQ(q.SearchBtn->text(), "Search");
    EXPECT_EQ(q.SiteCB->count(), 2);
    EXPECT_EQ(q.IsbnLbl->text(), "ISBN :");
    // The handler is called by hand after the index is set. The second site looks up by UPC, so
    // the label in front of the number has to change with it.
    q.SiteCB->setCurrentIndex(1);
    q.SiteCBChange();
    EXPECT_EQ(q.IsbnLbl->text(), "UPC :");
    for (QWidget *c : std::initializer_list<QWidget *>{q.IsbnLbl, q.IsbnEd, q.SiteCB, q.SearchBtn, q.Animate1,
                                                       q.StatusBar2})
        EXPECT_TRUE(c->isHidden()) << c->objectName().toStdString();
    // The button is shown on purpose, so that its being hidden at the end can only come from
    // showing the window again.
    q.SearchBtn->show();
    w.hide();
    w.show();
    EXPECT_TRUE(q.SearchBtn->isHidden());
}

TEST_F(QuickAddLookupTest, NewItemsAFoundRecordFillsTheLabelledFieldsAndSaysTheTitleExists)
{
    AddStagingRows(3);
    Sql("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (0, ?)", {QString::fromUtf8(kTitle)});
    TLibNewForm &w = Open();
    TQuickPanes &panes = *w.Module<TQuickPanes>();
    panes.InitQuickPanes();
    panes.AddDbEdit->SetText(panes.AddDbEdit->GetLabelNdx("TYPE"), "typed before");
    // The window must not stand on the title yet, or the later check that the search moved to the
    // existing row would prove nothing.
    ASSERT_NE(w.CurrentValue(DM->LibTitleField), QString::fromUtf8(kTitle));
    TQuickAddLookup &q = *w.QuickLookup;
    Search(q, "0-306-40615-2");
    // The hyphens are dropped before the number takes the place of @ in the site's address.
    EXPECT_EQ(server->Requests().first().target, "/isbn?q=0306406152");
    EXPECT_EQ(Field(panes.AddDbEdit, "ITEM_NAME"), QString::fromUtf8(kTitle));
    EXPECT_EQ(Field(panes.AddDbEdit, "NOTES"), "A. Writer / 0306406152");
    // The fields were emptied before the search.
    EXPECT_EQ(Field(panes.AddDbEdit, "TYPE"), "");
    EXPECT_EQ(q.StatusBar2->text(), "Item exists! To add it anyway click on Save New.");
    EXPECT_EQ(w.CurrentValue(DM->LibTitleField), QString::fromUtf8(kTitle));
    EXPECT_EQ(q.SearchBtn->text(), "Search");
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(QuickAddLookupTest, NewItemsATitleNotInTheTableLeavesTheStatusEmpty)
{
    AddStagingRows(2);
    TLibNewForm &w = Open();
    TQuickAddLookup &q = *w.QuickLookup;
    const QString before = w.CurrentValue(DM->LibTitleField);
    Search(q, "0306406152");
    EXPECT_EQ(Field(w.Module<TQuickPanes>()->AddDbEdit, "ITEM_NAME"), QString::fromUtf8(kTitle));
    EXPECT_EQ(q.StatusBar2->text(), "");
    // Without a match the current row has to stay where it was.
    EXPECT_EQ(w.CurrentValue(DM->LibTitleField), before);
}

TEST_F(QuickAddLookupTest, InventoryATitleOfTheInventorySaysUseAddCopy)
{
    Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Drill')");
    Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (2, ?)", {QString::fromUtf8(kTitle)});
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (11, 1, 'B011')");
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (21, 2, 'B021')");
    // The same title waiting among the new items is not what this window asks about.
    TLibForm &w = OpenLib();
    ASSERT_NE(w.QuickLookup, nullptr);
    ASSERT_NE(w.CurrentValue(DM->LibTitleField), QString::fromUtf8(kTitle));
    Search(*w.QuickLookup, "0306406152");
    EXPECT_EQ(Field(w.Module<TQuickPanes>()->AddDbEdit, "ITEM_NAME"), QString::fromUtf8(kTitle));
    EXPECT_EQ(w.QuickLookup->StatusBar2->text(), "Item exists! Use Add Copy instead.");
    EXPECT_EQ(w.CurrentValue(DM->LibTitleField), QString::fromUtf8(kTitle));
}

TEST_F(QuickAddLookupTest, InventoryANewItemsTitleIsNoInventoryItem)
{
    // The title waits only among the new items, and the inventory window asks its own table, so no
    // notice may appear.
    Sql("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (0, ?)", {QString::fromUtf8(kTitle)});
    TLibForm &w = OpenLib();
    Search(*w.QuickLookup, "0306406152");
    EXPECT_EQ(Field(w.Module<TQuickPanes>()->AddDbEdit, "ITEM_NAME"), QString::fromUtf8(kTitle));
    EXPECT_EQ(w.QuickLookup->StatusBar2->text(), "");
}

TEST_F(QuickAddLookupTest, HidingTheWindowStopsASearch)
{
    TLibNewForm &w = Open();
    TQuickAddLookup &q = *w.QuickLookup;
    QString captionMeanwhile;
    // The window hidden as soon as the request is at the site, whose page stops half way.
    answer = [&](const HttpRequest &) {
        // The call is queued to the window's thread, so the window is hidden from its event loop
        // and not from inside the server's handler. The caption is read first because hiding ends
        // the search and changes it back.
        QMetaObject::invokeMethod(
            &w,
            [&] {
                captionMeanwhile = q.SearchBtn->text();
                w.hide();
            },
            Qt::QueuedConnection);
        HttpResponse r;
        r.body = scriptfixtures::RecordPage(kTitle, "1");
        r.chunks = {"the rest"};
        // The rest of the page is held back for 20 seconds, so the reply is still incomplete when
        // the window is hidden.
        r.chunkDelayMs = 20000;
        return r;
    };
    Search(q, "1");
    EXPECT_EQ(captionMeanwhile, "Stop");
    EXPECT_FALSE(q.Lookup.IsRunning());
    // The part received already contains the title, yet a stopped search must not fill the fields
    // from it.
    EXPECT_EQ(Field(w.Module<TQuickPanes>()->AddDbEdit, "ITEM_NAME"), "");
    EXPECT_EQ(q.SearchBtn->text(), "Search");
}

} // namespace
