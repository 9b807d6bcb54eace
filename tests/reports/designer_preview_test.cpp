// The report designer over many rows as a user meets it: its own queries (the field list, the
// quick preview) run on the worker under "Preparing Database..." while the window answers, and
// "Cancel" stops a query that would run for ever; a preview of more pages than Qt's preview
// window draws at once shows page by page (first, middle, last, the page count) with only a few
// pages in memory; printing the whole report gives every page.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "print/print_fixture.h"
#include "printform_fixture.h"
#include "print/pagedpreview.h"
#include "print/reportfiles.h"
#include "reports/reportrun.h"
#include "reports/repstat.h"
#include "support/output_options_recorder.h"
#include "support/screenshot.h"
#include "support/worker_gate.h"

using namespace printformtest;

namespace {

// Tools numbered 1..count after the sample's records, so that every row of a page is known.
constexpr int kFirstMany = 100000;

// The numbers of the "Tool n" rows a page prints, in order.
QList<int> ToolsOn(const ReportDocument &doc, int page)
{
    QList<int> tools;
    for (const QString &text : doc.PageText(page))
        if (text.startsWith("Tool "))
            tools << text.mid(5).toInt();
    return tools;
}

class DesignerPreviewTest : public PrintFormTest {
protected:
    void AddTools(int count)
    {
        Sql(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN I = I + 1; "
                    "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE) VALUES (%2 + :I, 'Tool ' || :I, 'BULK'); "
                    "END END")
                .arg(count)
                .arg(kFirstMany));
    }

    // A designer of ITEM_NAME alone over the tools.
    std::unique_ptr<TPrintForm> OpenOverTools()
    {
        auto form = Open("NEW REPORT", "INVENTORY",
                         QString("SELECT * FROM INVENTORY WHERE IDNO > %1 ORDER BY IDNO").arg(kFirstMany));
        form->Settings.ExcludeAll();
        form->Settings.Included = {"ITEM_NAME"};
        form->Settings.WidthLst[form->Settings.FieldIndex("ITEM_NAME")] = "2";
        return form;
    }

    testsupport::OutputOptionsRecorder outputs;
};

// A query the engine would count for hours before its first row (in memory, nothing sorted on
// disk): the designer lists its fields at once, and its quick preview can be cancelled.
const char *const kEndless = "SELECT A.* FROM INVENTORY A WHERE (SELECT COUNT(*) FROM RDB$RELATION_FIELDS W, "
                             "RDB$RELATION_FIELDS X, RDB$RELATION_FIELDS Y, RDB$RELATION_FIELDS Z) < 0 "
                             "ORDER BY A.IDNO";

TEST_F(DesignerPreviewTest, ASlowQueryListsItsFieldsAtOnceAndCancelStopsItsQuickPreview)
{
    int ticks = 0, ticksWithStatus = 0;
    bool designerDisabled = false, cancelled = false;
    // Twenty turns of a short timer while the quick preview's status window shows: the loop runs,
    // whatever the period. On a busy machine the field list may show one too, before the fields
    // are there; that one is left to end.
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        TRepStatForm *status = ShownStatusWindow();
        if (!status || cancelled)
            return;
        if (auto *owner = qobject_cast<TPrintForm *>(status->parentWidget()); owner && owner->Settings.AllFields.isEmpty())
            return;
        if (++ticksWithStatus == 1) {
            EXPECT_TRUE(status->isEnabled());
            EXPECT_EQ(status->CancelBtn->text(), "Cancel");
            EXPECT_TRUE(testsupport::SaveScreenshot(status->grab(), ScreenshotDir() + "repstat_cancel.png"));
        }
        // The window answers: its timers tick, it repaints, the clock of the status window runs.
        if (ticksWithStatus == 20) {
            auto *designer = qobject_cast<TPrintForm *>(status->parentWidget());
            designerDisabled = designer && !designer->isEnabled();
            EXPECT_FALSE(designer->grab().isNull());
            EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d$").match(status->TimeLabel->text()).hasMatch());
            cancelled = true;
            QTest::mouseClick(status->CancelBtn, Qt::LeftButton);
        }
    });
    timer.start();
    auto form = Open("NEW REPORT", "INVENTORY", kEndless);
    timer.stop();

    EXPECT_TRUE(cancelled) << "the status window showed while the query ran";
    EXPECT_GE(ticksWithStatus, 20);
    EXPECT_TRUE(designerDisabled) << "the designer takes no input while the worker holds the dataset";
    // The fields came without the query: the quick preview was what ran and what was cancelled.
    // No page, no error, the window usable, the dataset free.
    EXPECT_EQ(form->Settings.AllFields.size(), DM->TmpSQLConnection.TableColumns("INVENTORY").size());
    EXPECT_EQ(form->Settings.Included, QStringList({"IDNO", "ITEM_NAME", "TYPE"}));
    EXPECT_EQ(form->PreviewDoc.PageCount(), 0);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(DM->TmpClientDataSet.HeldByWorker());
    EXPECT_EQ(ShownStatusWindow(), nullptr);

    // The connection took no cancel with it: the next query runs.
    Catalogues().SaveCustomView("SELECT NAME, CITY FROM BORROWERS ORDER BY NAME", "People", "VIEWS");
    form->CustViewsCB->clear();
    form->CustViewsCB->addItem("People");
    form->CustViewsCB->setCurrentIndex(0);
    form->CustViewsCBChange();
    EXPECT_EQ(form->Settings.Included, QStringList{"NAME"});
    ASSERT_EQ(form->PreviewDoc.PageCount(), 1);
    EXPECT_TRUE(form->PreviewDoc.PageText(0).contains("Ben Carter"));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
}

// A query whose every row costs (a function per row, and a sort of all of them) opens the
// designer with its fields and page 1, and only the quick preview reads its rows: each row is
// visited once, by the quick preview, never by the field list. The function counts its calls in
// the attachment's context, which the worker's connection keeps.
TEST_F(DesignerPreviewTest, TheFieldListOfAQueryThatCostsPerRowRunsNoRow)
{
    Sql("CREATE FUNCTION VISIT (I INTEGER) RETURNS INTEGER AS DECLARE N INTEGER; BEGIN "
        "N = RDB$SET_CONTEXT('USER_SESSION', 'VISITS', "
        "COALESCE(CAST(RDB$GET_CONTEXT('USER_SESSION', 'VISITS') AS INTEGER), 0) + 1); RETURN I; END");
    AddTools(3000);
    DbConnection &worker = *DM->TmpClientDataSet.Connection();
    const auto visits = [&worker] {
        return worker.QueryValue("SELECT COALESCE(CAST(RDB$GET_CONTEXT('USER_SESSION', 'VISITS') AS INTEGER), 0) "
                                 "FROM RDB$DATABASE").toInt();
    };
    const QString costly = "SELECT * FROM INVENTORY WHERE VISIT(IDNO) = IDNO ORDER BY TYPE, IDNO DESC";

    const TReportFieldList list = LoadReportFieldList(costly, false);
    EXPECT_EQ(list.Fields.size(), DM->TmpSQLConnection.TableColumns("INVENTORY").size());
    EXPECT_EQ(visits(), 0) << "the field list read a row";

    const int rows = Value("SELECT COUNT(*) FROM INVENTORY").toInt();
    auto form = Open("NEW REPORT", "INVENTORY", costly);
    EXPECT_EQ(form->Settings.Included, QStringList({"IDNO", "ITEM_NAME", "TYPE"}));
    ASSERT_EQ(form->PreviewDoc.PageCount(), 1);
    // The tools (type BULK, first in the alphabet), newest first.
    EXPECT_EQ(ToolsOn(form->PreviewDoc, 0).value(0), 3000);
    EXPECT_EQ(visits(), rows) << "only the quick preview reads the rows, each once";
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
}

TEST_F(DesignerPreviewTest, AFieldListThatTakesLongShowsTheStatusWindowThenTheFieldsAndPageOne)
{
    testsupport::WorkerGate gate;
    int ticksWithStatus = 0;
    bool disabled = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TRepStatForm *status = ShownStatusWindow();
        if (!status)
            return;
        disabled = disabled || !status->parentWidget()->isEnabled();
        if (++ticksWithStatus == 5)
            gate.Release();
    });
    timer.start();
    auto form = Open("NEW REPORT");
    timer.stop();

    EXPECT_GE(ticksWithStatus, 5);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(form->isEnabled());
    ASSERT_EQ(form->Settings.Included.size(), 3);
    ASSERT_EQ(form->PreviewDoc.PageCount(), 1);
    EXPECT_TRUE(form->PreviewDoc.PageText(0).contains("Laptop"));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_EQ(ShownStatusWindow(), nullptr);
}

TEST_F(DesignerPreviewTest, TheQuickPreviewAndAFullRunCanBeCancelledToo)
{
    auto form = OpenOverTools();
    ASSERT_FALSE(form->Settings.AllFields.isEmpty());
    // Cancel as soon as the status window shows, then let the worker held at its start go on.
    const auto cancelWhenShown = [](testsupport::WorkerGate &gate) {
        auto *timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, &gate] {
            if (TRepStatForm *status = ShownStatusWindow()) {
                QTest::mouseClick(status->CancelBtn, Qt::LeftButton);
                gate.Release();
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start();
    };
    {
        testsupport::WorkerGate gate;
        cancelWhenShown(gate);
        form->QuickPreviewBtn->click();
    }
    // A cancel that meets the worker before its statement still leaves nothing.
    EXPECT_EQ(form->PreviewDoc.PageCount(), 0);
    {
        testsupport::WorkerGate gate;
        cancelWhenShown(gate);
        form->PreviewBtn->click();
    }
    EXPECT_TRUE(reports.previews.empty()) << "a cancelled run shows nothing";
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_TRUE(form->isEnabled());

    form->QuickPreviewBtn->click();
    EXPECT_EQ(form->PreviewDoc.PageCount(), 1);
}

TEST_F(DesignerPreviewTest, APreviewOfManyPagesShowsPageByPageWithFewPagesInMemory)
{
    const int tools = 9000;
    AddTools(tools);
    auto form = OpenOverTools();
    int shownPages = 0, firstShown = 0, middleShown = 0, lastShown = 0;
    QString countText;
    reports.onPagedPreview = [&](ReportPagedPreview &dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Report Preview");
        EXPECT_TRUE(dialog.windowState() & Qt::WindowMaximized);
        shownPages = dialog.PageCount();
        countText = dialog.PageCountLbl->text();
        firstShown = dialog.CurrentPage();
        EXPECT_FALSE(dialog.PageView->pixmap().isNull());
        dialog.PageBox->setValue(dialog.PageCount() / 2);
        middleShown = dialog.CurrentPage();
        dialog.LastAction->trigger();
        lastShown = dialog.CurrentPage();
        EXPECT_FALSE(dialog.NextAction->isEnabled());
        dialog.showNormal();
        dialog.resize(900, 700);
        dialog.FitWidth();
        QCoreApplication::processEvents();
        EXPECT_TRUE(testsupport::SaveScreenshot(dialog.grab(), ScreenshotDir() + "report-preview-paged.png"));
    };
    form->PreviewBtn->click();
    ASSERT_EQ(reports.previews.size(), 1u);
    const ReportDocument &doc = reports.previews[0];
    const int pages = doc.PageCount();
    ASSERT_GT(pages, kPagesPreviewedAtOnce);
    EXPECT_EQ(shownPages, pages);
    EXPECT_EQ(countText, QString(" of %1 ").arg(pages));
    EXPECT_EQ(firstShown, 1);
    EXPECT_EQ(middleShown, pages / 2);
    EXPECT_EQ(lastShown, pages);
    EXPECT_LE(doc.pages.PagesInMemory(), ReportPages::kPagesKept + 1);

    // Every tool once, in order, page after page: the first page starts with tool 1, the middle
    // page goes on from the page before it, the last ends with the last tool.
    int next = 1;
    for (int page = 0; page < pages; ++page) {
        const QList<int> on = ToolsOn(doc, page);
        ASSERT_FALSE(on.isEmpty()) << page;
        for (int tool : on)
            ASSERT_EQ(tool, next++) << "page " << page + 1;
    }
    EXPECT_EQ(next, tools + 1);
    EXPECT_EQ(ToolsOn(doc, 0).first(), 1);
    EXPECT_EQ(ToolsOn(doc, pages - 1).last(), tools);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
}

TEST_F(DesignerPreviewTest, PrintingTheWholeReportToPdfGivesEveryPage)
{
    const int tools = 9000;
    AddTools(tools);
    auto form = OpenOverTools();
    const QString pdf = Path() + "whole.pdf";
    reports.printPdf = pdf;
    form->FromPageEd->clear();
    form->ToPageEd->clear();
    outputs.QueuePrinter();
    form->PrintBtn->click();
    ASSERT_EQ(reports.prints.size(), 1u);
    const ReportDocument &doc = reports.prints[0];
    ASSERT_GT(doc.PageCount(), kPagesPreviewedAtOnce);
    EXPECT_EQ(printtest::PdfPageCount(pdf), doc.PageCount());
    const auto shows = [&pdf](int page, int tool) {
        return QRegularExpression(QString("\\bTool %1\\b").arg(tool)).match(printtest::PdfPageText(pdf, page)).hasMatch();
    };
    EXPECT_TRUE(shows(1, 1));
    const int middle = doc.PageCount() / 2;
    EXPECT_TRUE(shows(middle, ToolsOn(doc, middle - 1).first()));
    EXPECT_FALSE(shows(middle, ToolsOn(doc, middle).first()));
    EXPECT_TRUE(shows(doc.PageCount(), tools));
}

// A page that went to the file comes back as it was written; a copy of the document shares the
// file, and writing on a copy leaves the other alone.
TEST(ReportPagesTest, PagesInTheFileComeBackAsWritten)
{
    ReportDocument doc(printtest::LetterInch());
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const int count = int(ReportPages::kPagesKept) + 10;
    for (int i = 0; i < count; ++i) {
        ReportPage &page = doc.AddPage();
        QFont font("DejaVu Sans", 9 + i % 3);
        font.setItalic(i % 2);
        page.steps.push_back(ReportText{QRectF(1, 1 + i, 3, 0.2), QString("Page %1 ß").arg(i + 1), font, Qt::blue, Qt::AlignRight});
        page.steps.push_back(ReportLine{QLineF(1, 2, 7, 2), Qt::black, 0.5});
        page.steps.push_back(ReportRect{QRectF(1, 3, 2, 1), Qt::black, 1, QColor(), 0.1});
        page.steps.push_back(ReportImage{QRectF(1, 5, 1, 0.75), picture});
    }
    EXPECT_LE(doc.pages.PagesInMemory(), ReportPages::kPagesKept + 1);
    EXPECT_EQ(doc.PageCount(), count);
    const ReportDocument copy = doc;
    for (const ReportDocument *d : std::initializer_list<const ReportDocument *>{&doc, &copy}) {
        for (int i : {0, 5, count - 1, 0}) {
            const ReportPage &page = d->pages[size_t(i)];
            ASSERT_EQ(page.steps.size(), 4u) << i;
            const auto &text = std::get<ReportText>(page.steps[0]);
            EXPECT_EQ(text.text, QString("Page %1 ß").arg(i + 1));
            EXPECT_EQ(text.box, QRectF(1, 1 + i, 3, 0.2));
            EXPECT_EQ(text.font.pointSize(), 9 + i % 3);
            EXPECT_EQ(text.font.italic(), bool(i % 2));
            EXPECT_EQ(text.color, QColor(Qt::blue));
            EXPECT_EQ(text.align, Qt::AlignRight);
            EXPECT_EQ(std::get<ReportLine>(page.steps[1]).width, 0.5);
            const auto &rect = std::get<ReportRect>(page.steps[2]);
            EXPECT_FALSE(rect.fill.isValid()) << "an outline stays unfilled";
            EXPECT_EQ(rect.radius, 0.1);
            EXPECT_EQ(std::get<ReportImage>(page.steps[3]).image.pixelColor(2, 1), QColor(Qt::red));
        }
    }
    ReportDocument other = doc;
    other.pages.back().steps.clear();
    other.pages.pop_back();
    EXPECT_EQ(doc.pages.back().steps.size(), 4u);
    EXPECT_EQ(doc.PageCount(), count);
    EXPECT_EQ(other.PageCount(), count - 1);
    int seen = 0;
    for (const ReportPage &page : other.pages)
        seen += page.steps.size() == 4 ? 1 : 0;
    EXPECT_EQ(seen, count - 1);
    EXPECT_EQ(ReportPlainText(doc).count("Page "), count);
}

} // namespace
