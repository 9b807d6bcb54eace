// A label sheet whose rows or columns run past the paper: the rows and columns that fit, counted
// on the paper as the run turns it, and the designer telling it on its Label Type and Page tabs
// and before a preview, which still runs.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "core/widgets/messageboxes.h"
#include "core/widgets/radiogroup.h"
#include "labelform_fixture.h"
#include "reports/labelprint.h"
#include "reports/labelsheetfit.h"
#include "reports/model/labelstock.h"
#include "support/output_options_recorder.h"
#include "support/screenshot.h"

using namespace printformtest;

namespace {

// A sheet of 2 x 5 labels of 4 x 2 inches, 0.1 apart, from 0.15 and 0.5 inch on Letter paper.
TLabelOptions Sheet()
{
    // The second column ends at 0.15 + 4.1 + 4 = 8.25 of 8.5 inches and the fifth row at 0.5 + 5 *
    // 2 = 10.5 of 11. The vertical pitch equals the height, so the rows touch. Each case changes
    // this fitting sheet.
    TLabelOptions o;
    o.Page.pageSize = QPageSize(QPageSize::Letter);
    o.LabelW = 4;
    o.LabelH = 2;
    o.PitchH = 4.1;
    o.PitchV = 2;
    o.MarginL = 0.15;
    o.MarginT = 0.5;
    o.Across = 2;
    o.Down = 5;
    return o;
}

TEST(LabelSheetFit, RowsAndColumnsThatLieOnThePaper)
{
    struct Case {
        const char *name;
        std::function<void(TLabelOptions &)> change;
        int rows, columns;
        QString text;
    };
    const Case cases[] = {
        {"five rows end at 10.5 inches", [](TLabelOptions &) {}, 5, 2, ""},
        {"a sixth row passes the page", [](TLabelOptions &o) { o.Down = 6; }, 5, 2, "5 of its 6 rows fit on the page."},
        {"a third column passes it", [](TLabelOptions &o) { o.Across = 3; }, 5, 2, "2 of its 3 columns fit on the page."},
        {"landscape turns the paper, not the sheet",
         [](TLabelOptions &o) { o.Page.orientation = QPageLayout::Landscape; }, 4, 2, "4 of its 5 rows fit on the page."},
        {"both", [](TLabelOptions &o) { o.Down = 7, o.Across = 4; }, 5, 2,
         "5 of its 7 rows and 2 of its 4 columns fit on the page."},
        {"a sheet that fills its paper exactly fits",
         [](TLabelOptions &o) { o.MarginT = 1, o.LabelH = 1, o.PitchV = 1, o.Down = 10; }, 10, 2, ""},
        {"a label taller than the paper", [](TLabelOptions &o) { o.LabelH = 12; }, 0, 2, "0 of its 5 rows fit on the page."},
        {"an A4 sheet in inches on Letter paper",
         [](TLabelOptions &o) { o.MarginT = 0.45 / 2.54, o.LabelH = 3.7 / 2.54, o.PitchV = 3.7 / 2.54, o.Down = 8; }, 7, 2,
         "7 of its 8 rows fit on the page."},
        {"no rows at all", [](TLabelOptions &o) { o.Down = 0; }, 0, 2, ""},
    };
    // In landscape the paper is 8.5 high: the fourth row ends right there and still fits, the
    // fifth would end at 10.5. Eleven inches of width make room for no third column, and the count
    // never passes the sheet's own two. On the A4 sheet seven rows end at about 10.37 and an
    // eighth at 11.83.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLabelOptions o = Sheet();
        c.change(o);
        const TSheetFit fit = FitLabelSheet(o);
        EXPECT_EQ(fit.Rows, c.rows);
        EXPECT_EQ(fit.Columns, c.columns);
        EXPECT_EQ(SheetFitText(fit), c.text);
        // Fits(), the short text and the warning have to agree in every case. A sheet of no rows
        // counts as fitting, since none is lost.
        EXPECT_EQ(fit.Fits(), c.text.isEmpty());
        EXPECT_EQ(SheetFitWarning(fit).isEmpty(), c.text.isEmpty());
    }
}

class LabelSheetFitWindowTest : public LabelFormTest {
protected:
    static void TypeInto(QLineEdit *edit, const QString &text)
    {
        // Selecting first makes the keys replace the old text. Typed keys emit textEdited, which
        // setText() would not.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(LabelSheetFitWindowTest, ASheetPassingThePageIsToldAndStillPreviews)
{
    auto form = OpenLabels("NEW LABELS");
    form->PageControl1->setCurrentWidget(form->LabelTypeTab);
    QCoreApplication::processEvents();
    form->LabelTypeRG->Item(lfCustom)->click();
    ASSERT_EQ(form->LabelTypeRG->ItemIndex(), lfCustom);
    // A read-only box would swallow the keys typed below, and the sheet would keep its former
    // measures.
    ASSERT_FALSE(form->LabelHEd->isReadOnly());
    // The same sheet as Sheet() above. The two gap boxes take the pitch, 4.1 from edge to edge,
    // not the 0.1 between the labels.
    const std::pair<QLineEdit *, const char *> boxes[] = {
        {form->LabelWEd, "4"}, {form->LabelHEd, "2"},   {form->GapHEd, "4.1"},   {form->GapVEd, "2"},
        {form->MarginLEd, "0.15"}, {form->MarginTEd, "0.5"}, {form->AcrossEd, "2"}, {form->DownEd, "5"},
    };
    for (const auto &[box, text] : boxes)
        TypeInto(box, text);
    // The timer's handler is called directly, so this step needs no waiting. The next one leaves
    // it to the real timer.
    form->Timer1Timer();
    EXPECT_TRUE(form->SheetFitLbl->isHidden()) << "five rows fit";

    TypeInto(form->DownEd, "6");
    QTRY_VERIFY(!form->SheetFitLbl->isHidden()); // the design timer, 100 ms after the last change
    EXPECT_EQ(form->SheetFitLbl->text(), "The sheet runs past the page: 5 of its 6 rows fit on the page.");
    EXPECT_EQ(form->PageFitLbl->text(), form->SheetFitLbl->text());
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), ScreenshotDir() + "labelform-sheet-past-page.png"));

    // Cleared before each click, so that the list compared afterwards holds only what that click
    // brought up.
    messages.texts.clear();
    form->PreviewBtn->click();
    const QString warning = "WARNING! The label sheet runs past the edge of the page: 5 of its 6 rows fit on the "
                            "page.\rLabels past the edge are printed cut or not at all. The sheet's measures are on "
                            "the Label Type and Page tabs.";
    EXPECT_EQ(messages.texts, QStringList{warning});
    EXPECT_EQ(messages.kinds.value(0), MsgKind::Warning);
    EXPECT_EQ(reports.previews.size(), 1u) << "told, not refused";

    // "Print Labels" tells it before "Output Options", and prints.
    testsupport::OutputOptionsRecorder outputs;
    // Queued before the click, because the options are asked for while the click is still being
    // handled.
    outputs.QueuePrinter();
    messages.texts.clear();
    form->PrintBtn->click();
    EXPECT_EQ(messages.texts, QStringList{warning});
    EXPECT_EQ(outputs.requests.size(), 1);
    EXPECT_EQ(reports.prints.size(), 1u);

    const auto box = CreateMessageBox(MsgKind::Warning, warning, MbOK, nullptr);
    // Shown without exec(), which would wait for an answer and hold up the test.
    box->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(box->grab(), ScreenshotDir() + "labelform-sheet-warning.png"));

    // Turned to landscape, the same sheet passes the page across instead.
    form->PageControl1->setCurrentWidget(form->PageTab);
    QCoreApplication::processEvents();
    form->PgOrientRG->Item(1)->click();
    form->Timer1Timer();
    // The six rows of two inches now count as columns: five take 10 of the 11 inches across, and a
    // sixth would need 12.
    EXPECT_EQ(form->PageFitLbl->text(), "The sheet runs past the page: 5 of its 6 columns fit on the page.");

    // Back to a sheet that fits: no word, neither in the window nor before the preview.
    form->PgOrientRG->Item(0)->click();
    form->PageControl1->setCurrentWidget(form->LabelTypeTab);
    TypeInto(form->DownEd, "5");
    form->Timer1Timer();
    EXPECT_TRUE(form->SheetFitLbl->isHidden());
    messages.texts.clear();
    form->PreviewBtn->click();
    EXPECT_EQ(messages.texts, QStringList());
    // One preview came with the warning and one without, so both clicks went through.
    EXPECT_EQ(reports.previews.size(), 2u);
}

} // namespace
