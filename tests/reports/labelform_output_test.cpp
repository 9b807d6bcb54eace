// "Print Labels" printing: the labels of the sample items previewed and saved as PDF (read back
// with poppler's tools), the quick preview in the window and its screenshot, the labels image,
// the printer seam's messages, an empty field choice and a query that fails.
#include <QComboBox>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "core/widgets/radiogroup.h"
#include "labelform_fixture.h"
#include "print/print_fixture.h"
#include "reports/model/labelbarcode.h"
#include "reports/labelprint.h"
#include "reports/model/labelstock.h"
#include "print/reportfiles.h"
#include "print/reportpainter.h"
#include "support/jpeg_bytes.h"
#include "support/output_options_recorder.h"
#include "support/screenshot.h"

using namespace printformtest;

namespace {

class LabelOutputTest : public LabelFormTest {
protected:
    // Name, picture and a Code 128 barcode of every record on "AV START" labels.
    std::unique_ptr<TLabelForm> SampleLabels()
    {
        DM->ItemPictureField = "IMAGE";
        QFile f(gFolders.GraphicDir + "laptop.jpg");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testsupport::JpegBytes(240, 120, Qt::darkBlue));
        f.close();
        Sql("UPDATE INVENTORY SET MODELNR = 'INV-' || IDNO");
        Sql("UPDATE INVENTORY SET IMAGE = 'laptop.jpg' WHERE IDNO = 10");
        auto form = OpenLabels("NEW LABELS");
        form->ExcludeAllBtn->click();
        for (const char *field : {"ITEM_NAME", "IMAGE", "MODELNR"}) {
            form->AllFieldsLB->setCurrentRow(form->AllFields.indexOf(QString(field)));
            form->IncludeBtn->click();
        }
        form->PictureWidthEd->setText("0.5");
        form->BarSizeCB->setCurrentIndex(0);
        form->PageControl1->setCurrentWidget(form->BarcodeTab);
        form->BarFieldCB->setCurrentText("MODELNR");
        form->BarTypeCB->setCurrentIndex(btCode128B);
        form->LabelTypeRG->SetItemIndex(lfNorthAmerica);
        form->AveryCB->setCurrentText("4 x 2 in, 10 per sheet");
        form->AveryTypeChange();
        form->PageControl1->setCurrentWidget(form->FieldsTab);
        messages.texts.clear();
        return form;
    }

    testsupport::OutputOptionsRecorder outputs;
};

TEST_F(LabelOutputTest, PreviewedLabelsSaveAsPdfWithTheirTextsPicturesAndOutlines)
{
    auto form = SampleLabels();
    form->QuickPreviewBtn->click();
    ASSERT_EQ(form->PreviewDoc.PageCount(), 1);
    EXPECT_TRUE(form->PreviewDoc.PageText(0).contains("Laptop"));
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), ScreenshotDir() + "labelform-preview.png"));

    const QString pdf = ScreenshotDir() + "labelform-preview.pdf";
    QFile::remove(pdf);
    reports.onPreview = [&](QPrintPreviewDialog &) {
        ASSERT_EQ(reports.previews.size(), 1u);
        ASSERT_TRUE(SaveReportFile(reports.previews[0], pdf));
    };
    form->PreviewBtn->click();
    ASSERT_EQ(reports.previews.size(), 1u);
    EXPECT_EQ(messages.texts, QStringList());
    const ReportDocument &doc = reports.previews[0];
    EXPECT_EQ(doc.PageCount(), 1);
    int outlines = 0;
    for (const ReportStep &step : doc.pages[0].steps)
        if (const auto *r = std::get_if<ReportRect>(&step); r && !r->fill.isValid())
            ++outlines;
    EXPECT_EQ(outlines, 10) << "every position of the sheet is outlined in a preview";

    // The texts where the labels are: the first label at the sheet's margins (4 x 2 inch labels,
    // 0.1875 inch from the left, 0.5 from the top), the second beside it one pitch to the right.
    QProcess p;
    p.start("pdftotext", {"-bbox-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    auto wordAt = [&](const QString &word) {
        const QRegularExpression re(QString("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>%1</word>").arg(word));
        const auto m = re.match(html);
        return m.hasMatch() ? QPointF(m.captured(1).toDouble() / 72, m.captured(2).toDouble() / 72) : QPointF(-1, -1);
    };
    // New labels print their barcode's text in "Arial", or in the family this machine draws in its
    // place (not whichever family sorts first: a machine with TeX fonts has a symbol font there).
    EXPECT_EQ(form->BarFontCB->currentText(), QFontInfo(QFont("Arial")).family());
    const QPointF laptop = wordAt("Laptop"), drill = wordAt("Drill");
    EXPECT_NEAR(laptop.x(), 0.1875 + 0.15, 0.05);
    EXPECT_NEAR(laptop.y(), 0.5 + 0.12, 0.08);
    EXPECT_NEAR(drill.x() - laptop.x(), 4.125, 0.01);
    EXPECT_GE(wordAt("INV-10").x(), 0) << "the readable text of the barcode";
    const auto images = printtest::PdfImages(pdf);
    ASSERT_EQ(images.size(), 1u) << "the laptop's picture";
    EXPECT_EQ(images[0].width, 240);
    EXPECT_NEAR(images[0].xPpi, 480, 2) << "half an inch wide";

    // The labels image for the main window: only for saved labels, at the preview's size.
    form->ImageBtn->click();
    EXPECT_EQ(messages.texts.value(0), "Labels Image cannot be created! Save the labels first.");
    testsupport::OnNextDialog<TRepSaveForm>([](TRepSaveForm *d) {
        d->Edit1->setText("shelf");
        d->SaveBtn->click();
    });
    form->SaveBtn->click();
    messages.texts.clear();
    form->ImageBtn->click();
    EXPECT_EQ(messages.texts, QStringList({"Captured image of the Labels Preview will be displayed in main window."}));
    const QImage image(DbDir + "shelf.jpg");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), form->Preview->PageWidth());
    image.save(ScreenshotDir() + "labelform-image.jpg");
    messages.QueueAnswer(MbNo);
    form->ImageBtn->click();
    EXPECT_EQ(messages.texts.last(), "Image File : " + DbDir + "shelf.jpg exists. Do you want to overwrite it?");
}

TEST_F(LabelOutputTest, WithoutPrinterPrintingAndSetupSaySoAndThePreviewsStillWork)
{
    auto form = SampleLabels();
    reports.printers.clear();
    form->PrintBtn->click();
    form->SelectPrinterBtn->click();
    EXPECT_EQ(messages.texts, QStringList({"ERROR! No printers found on this system.", "WARNING! No printers detected."}));
    EXPECT_TRUE(reports.prints.empty());
    form->QuickPreviewBtn->click();
    EXPECT_EQ(form->PreviewDoc.PageCount(), 1);
    form->PreviewBtn->click();
    EXPECT_EQ(reports.previews.size(), 1u);

    // With a printer the run asks "Output Options" and goes to the printer without outlines.
    reports.printers = {"Test Printer"};
    outputs.QueuePrinter();
    form->PrintBtn->click();
    ASSERT_EQ(reports.prints.size(), 1u);
    for (const ReportStep &step : reports.prints[0].pages[0].steps) {
        if (const auto *r = std::get_if<ReportRect>(&step)) {
            EXPECT_TRUE(r->fill.isValid()) << "only barcode bars, no outline";
        }
    }
}

TEST_F(LabelOutputTest, NoFieldsAndAFailingQueryGiveTheirMessages)
{
    auto form = SampleLabels();
    form->ExcludeAllBtn->click();
    form->PageControl1->setCurrentWidget(form->PageTab);
    form->PreviewBtn->click();
    EXPECT_EQ(messages.texts, QStringList({"ERROR! No data fields selected."}));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->FieldsTab);
    EXPECT_TRUE(reports.previews.empty());

    form->AllFieldsLB->setCurrentRow(1);
    form->IncludeBtn->click();
    messages.texts.clear();
    form->SQLQuery = "SELECT * FROM NO_SUCH_TABLE";
    form->PreviewBtn->click();
    EXPECT_EQ(messages.texts.value(0), "ERROR! Labels could not be created.\rIf your database is very large we suggest\r"
                                       "using a Filter to select a smaller number of records.");
}

TEST_F(LabelOutputTest, MeasuresInCentimetersPrintInInches)
{
    auto form = SampleLabels();
    form->UnitsRG->SetItemIndex(1);
    form->RadioGroup2Click();
    EXPECT_EQ(form->LabelWEd->text(), "10.16");
    form->PictureWidthEd->setText("2.54");
    const TLabelOptions o = form->TakeOverOptions();
    EXPECT_DOUBLE_EQ(o.PictureWidth, 1);
    EXPECT_NEAR(o.LabelW, 4, 1e-12);
    EXPECT_NEAR(o.MarginL, 0.1875, 1e-12);
}

} // namespace
