// Texts shown whole in the inventory and new-items windows, under the tests' en_US locale and
// under Debian's default C.UTF-8 (whose dates name the month): six-digit keys and dates in the
// grids, the Quick Edit date boxes, names in the record view never broken inside a word, and the
// new-items window's strips never over one another at any width it allows.
#include <QCoreApplication>
#include <QLayout>
#include <QLocale>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "core/widgets/dbeditgrid.h"
#include "tablewindow/quickpanes.h"
#include "libform_fixture.h"
#include "support/screenshot.h"
#include "support/text_fit.h"

namespace {

using testsupport::LibWindowTest;

class WholeTextTest : public LibWindowTest, public testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        if (QString(GetParam()) == "C")
            QLocale::setDefault(QLocale::c());
        LibWindowTest::SetUp();
    }
    void TearDown() override
    {
        LibWindowTest::TearDown();
        QLocale::setDefault(saved_);
    }
    QString Shot(const QString &name) { return ScreenshotDir() + name + "-" + GetParam() + ".png"; }

    // Records with keys of six digits, each with copies of six-digit keys, barcodes, and dates
    // whose day and month take two digits.
    void AddSixDigitInventory()
    {
        Sql("EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE J INTEGER; BEGIN "
            "WHILE (I <= 4) DO BEGIN "
            "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, MODEL) VALUES (199998 + :I, 'Drill ' || :I, 'POWER', "
            "'M' || :I); "
            "J = 1; WHILE (J <= 3) DO BEGIN "
            "INSERT INTO ITEMS (ID, IDNO, BARCODE, DATE_ADDED, CALL, MAINT_LAST, MAINT_NEXT, CAL_NEXT) VALUES "
            "(299990 + :I * 10 + :J, 199998 + :I, 'T' || (:I * 10 + :J), DATE '2024-12-28', 'C' || :J, "
            "DATE '2024-11-30', DATE '2025-09-28', DATE '2025-12-31'); "
            "J = J + 1; END I = I + 1; END END");
        Sql("SET GENERATOR ITEMS_GEN TO 300100");
        Sql("SET GENERATOR INVENTORY_GEN TO 200100");
    }

    // The strips of a table window, top to bottom, each below the one before and every shown
    // control of a tool tab inside the tab's page; "" when so.
    static std::string Overlaps(TTableWindow &w)
    {
        QStringList found;
        int bottom = -1;
        QString above;
        for (QWidget *strip : {static_cast<QWidget *>(w.PageControl1), w.ReportStrip, w.NavStrip,
                               static_cast<QWidget *>(w.Splitter1)}) {
            if (!strip->isVisible())
                continue;
            const QRect r(strip->mapTo(&w, QPoint(0, 0)), strip->size());
            if (r.top() <= bottom)
                found << QString("%1 starts at %2, above the end of %3 at %4")
                             .arg(strip->objectName())
                             .arg(r.top())
                             .arg(above)
                             .arg(bottom);
            bottom = r.bottom();
            above = strip->objectName();
        }
        QWidget *page = w.PageControl1->currentWidget();
        if (QLayout *l = page->layout()) {
            const int need = l->hasHeightForWidth() ? l->totalHeightForWidth(page->width()) : l->totalMinimumSize().height();
            if (need > page->height())
                found << QString("the tab page needs %1 pixels, has %2").arg(need).arg(page->height());
        }
        for (QWidget *c : page->findChildren<QWidget *>()) {
            if (!c->isVisible() || c->parentWidget() != page)
                continue;
            if (!page->rect().contains(c->geometry()))
                found << QString("%1 lies outside its tab page").arg(c->objectName());
        }
        return found.join('\n').toStdString();
    }

private:
    QLocale saved_;
};

TEST_P(WholeTextTest, TheInventoryShowsSixDigitKeysAndDatesWhole)
{
    AddSixDigitInventory();
    DM->UseMaintenance = true;
    DM->UseCalibration = true;
    TLibForm &w = OpenLib();
    w.resize(1280, 760);
    DM->ClientDataSet1.SetRecNo(2);
    w.GridTimerTimer();
    w.CopiesPageControl->setCurrentWidget(w.DBGrid2);
    w.PageControl3->setCurrentWidget(w.SideTab("QuickEdit"));
    QCoreApplication::processEvents();
    ASSERT_GE(DM->ClientDataSet4.RecordCount(), 3);

    EXPECT_EQ(testsupport::CutCellReport(&w), "");
    EXPECT_EQ(testsupport::CutTextReport(&w), "");
    // The copy's rows of Quick Edit, with their dates.
    TDbEditGrid *panel = w.Module<TQuickPanes>()->EditDbEdit;
    w.Module<TQuickPanes>()->EditScrollBox->ensureWidgetVisible(panel->Editor(panel->FirstCopyEditNdx() + 4), 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(testsupport::CutTextReport(w.SideTab("QuickEdit")), "");
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), Shot("inventory-wholetext")));
}

TEST_P(WholeTextTest, TheNewItemsViewBreaksNoNameInsideAWord)
{
    Sql("SET GENERATOR INV_NEW_GEN TO 199990");
    for (const char *name : {"Cordless Hammer Drill Professional Heavyduty", "Oscilloscope Fourchannel 100MHz",
                             "Thermal Imaging Camera Widescreen"})
        Sql("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, TYPE, CATEGORY, MANUFACTURER, MODEL, BARCODE, DATE_ADDED) "
            "VALUES (0, ?, 'INSTRUMENTATION', 'WORKSHOP', 'Brevant Industrial', 'M-101', 'T00001', "
            "'2024-12-28')",
            {name});
    WriteTextLines(DbDir + "table.wnd", {"Left=0", "Top=0", "Width=982", "Height=701", "Maximized=N"});
    TLibNewForm &w = Open();
    w.GridTimerTimer();
    w.PageControl3->setCurrentWidget(w.SideTab("View"));
    QCoreApplication::processEvents();
    ASSERT_EQ(w.width(), 982);
    ASSERT_FALSE(w.WebBrowser1->toPlainText().isEmpty());
    EXPECT_EQ(testsupport::BrokenWords(&w).join('\n').toStdString(), "");
    // The keys and dates of the grid whole; its long names end in "…" as designed.
    EXPECT_EQ(testsupport::CutCellReport(&w, {"ID", "DATE_ADDED"}), "");

    EXPECT_EQ(testsupport::CutTextReport(&w), "");
    EXPECT_EQ(Overlaps(w), "");
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), Shot("newitems-wholetext")));

    // A pane drawn narrow: the names wrap between their words, a word too wide scrolls.
    w.Splitter1->setSizes({982 - 220, 220});
    QCoreApplication::processEvents();
    EXPECT_EQ(testsupport::BrokenWords(&w).join('\n').toStdString(), "");
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), Shot("newitems-view-narrow")));
}

TEST_P(WholeTextTest, TheNewItemsWindowsStripsNeverOverlap)
{
    AddStagingRows(3);
    DM->IsAdminLoggedIn = true; // the Move tab too
    for (bool large : {true, false}) {
        SCOPED_TRACE(large ? "large font" : "usual font");
        DM->FontLarge = large;
        TLibNewForm &w = Open(true);
        const int least = w.minimumSizeHint().width();
        QList<int> widths{982};
        for (int width = std::max(least, 600); width <= 1600; width += 37)
            widths << width;
        // The strips' places are the layouts' work; the window is drawn once at the end, not at
        // every size, which only cost time.
        w.setUpdatesEnabled(false);
        for (int tab = 0; tab < w.PageControl1->count(); ++tab) {
            w.PageControl1->setCurrentIndex(tab);
            for (int width : widths)
                for (int height : {701, 420}) {
                    w.resize(width, height);
                    QCoreApplication::processEvents();
                    EXPECT_EQ(Overlaps(w), "") << "tab " << tab << " at " << w.width() << "x" << w.height();
                }
        }
        w.setUpdatesEnabled(true);
        w.PageControl1->setCurrentIndex(0);
        w.resize(982, 701);
        QCoreApplication::processEvents();
        EXPECT_EQ(testsupport::CutTextReport(&w), "");
        EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), Shot(large ? "newitems-982-large" : "newitems-982")));
    }
    DM->FontLarge = false;
    DM->IsAdminLoggedIn = false;
}

INSTANTIATE_TEST_SUITE_P(Locales, WholeTextTest, testing::Values("en_US", "C"));

} // namespace
