// The labels' barcodes as a scanner sees them: a sheet with every type drawn by the label run's
// own routine, written as PDF, rendered at 300 dpi by poppler and read back by zbarimg. Plessey,
// POSTNET and FIM, which zbar does not read, are read back as bars and compared with the patterns
// their published standards give.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "print/print_fixture.h"
#include "reports/model/labelbarcode.h"
#include "reports/labelprint.h"
#include "print/reportcursor.h"
#include "print/reportpainter.h"

namespace {

// A bar found in the picture: its left column and width, and the rows its dark pixels span.
struct Bar {
    int x = 0, width = 0, top = 0, bottom = 0;
};

// The bars inside a box of the page (inches) in a picture of `dpi`, left to right.
std::vector<Bar> BarsIn(const QImage &page, const QRectF &box, int dpi)
{
    const int left = int(box.left() * dpi), right = int(box.right() * dpi);
    const int top = int(box.top() * dpi), bottom = int(box.bottom() * dpi);
    std::vector<Bar> bars;
    bool inBar = false;
    for (int x = left; x <= right; ++x) {
        int first = -1, last = -1;
        for (int y = top; y <= bottom; ++y)
            if (qGray(page.pixel(x, y)) < 128) {
                if (first < 0)
                    first = y;
                last = y;
            }
        if (first >= 0 && !inBar)
            bars.push_back({x, 0, first, last});
        if (first >= 0) {
            Bar &b = bars.back();
            b.width = x - b.x + 1;
            b.top = std::min(b.top, first);
            b.bottom = std::max(b.bottom, last);
        }
        inBar = first >= 0;
    }
    return bars;
}

struct Sample {
    int type;
    QString text;
    int rotation;
    QString read; // what zbarimg reports; "" for the three it cannot read
};

TEST(LabelBarcodes, EveryTypeOnOneSheetIsReadBack)
{
    const std::vector<Sample> samples = {
        {btEAN8, "1234567", 0, "EAN-8:12345670"},
        {btEAN13, "400638133393", 0, "EAN-13:4006381333931"},
        {btEAN128, "(01)09501101530003", 0, "CODE-128:0109501101530003"},
        {btUPCA, "03600029145", 0, "UPC-A:036000291452"},
        {btUPCE, "0123456", 0, "UPC-E:01234565"},
        {btCode39, "ABC-123", 0, "CODE-39:ABC-123"},
        {btInterleaved25, "123456", 0, "I2/5:123456"},
        {btCode128A, "LABEL 7", 0, "CODE-128:LABEL 7"},
        {btCode128B, "Label 8", 0, "CODE-128:Label 8"},
        {btCode128C, "12345678", 0, "CODE-128:12345678"},
        {btCodabar, "1234", 0, "Codabar:A1234A"},
        {btPlessey, "1234", 0, ""},
        {btPostnet, "12345", 0, ""},
        {btFIM, "whatever", 0, ""},
        {btCode128B, "Turned", 1, "CODE-128:Turned"},
    };
    const int dpi = 300;
    const double ppi = 96; // the barcode box as the screen measures it
    ReportDocument doc;
    std::vector<QRectF> boxes;
    {
        ReportCursor cursor(doc);
        for (size_t i = 0; i < samples.size(); ++i) {
            const Sample &s = samples[i];
            const TLabelBarcode code = EncodeLabelBarcode(s.type, s.text);
            ASSERT_TRUE(code.Ok) << s.text.toStdString() << " " << code.Error.toStdString();
            const QSizeF size(200 / ppi, 63 / ppi);
            const QRectF box = s.rotation ? QRectF(QPointF(7.2, 1), size.transposed())
                                          : QRectF(QPointF(0.5 + (i % 2) * 3.5, 0.5 + (i / 2) * 1.3), size);
            boxes.push_back(box);
            DrawLabelBarcode(cursor, code, box, s.rotation, true, "Arial");
        }
        cursor.Finish();
    }
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const QString pdf = folder + "barcodes.pdf";
    ASSERT_TRUE(SaveReportPdf(doc, pdf));
    const QImage page = printtest::PdfPageImage(pdf, 1, dpi, folder);
    ASSERT_FALSE(page.isNull());
    const QString image = folder + "poppler.ppm";

    QProcess zbar;
    QStringList args = {"-q", "-Sdisable"};
    for (const char *d : {"ean8", "ean13", "upca", "upce", "i25", "codabar", "code39", "code128"})
        args << QString("-S%1.enable").arg(d);
    args << image;
    zbar.start("zbarimg", args);
    ASSERT_TRUE(zbar.waitForFinished(60000));
    QStringList read = QString::fromUtf8(zbar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QStringList expected;
    for (const Sample &s : samples)
        if (!s.read.isEmpty())
            expected << s.read;
    read.sort();
    expected.sort();
    EXPECT_EQ(read, expected);

    // Plessey: four modules a bit, a wide bar 1 and a narrow one 0; the start 1101, each digit's
    // four bits lowest first, then the CRC of the digits' bits by x^8+x^7+x^6+x^5+x^3+1.
    {
        const std::vector<Bar> bars = BarsIn(page, boxes[11].adjusted(0, 0, 0, -0.2), dpi);
        ASSERT_GE(bars.size(), 28u);
        double mean = 0;
        for (const Bar &b : bars)
            mean += b.width;
        mean /= bars.size();
        QString bits;
        for (size_t i = 0; i < 28; ++i)
            bits += bars[i].width > mean ? '1' : '0';
        EXPECT_EQ(bits, "1101" "1000" "0100" "1100" "0010" "00001011");
    }
    // POSTNET: frame bars, then per digit two tall bars among five (weights 7 4 2 1 0), the
    // check digit making the sum a multiple of ten (1+2+3+4+5 = 15: 5), and the closing frame bar.
    {
        const std::vector<Bar> bars = BarsIn(page, boxes[12].adjusted(0, 0, 0, -0.2), dpi);
        ASSERT_EQ(bars.size(), 32u);
        int tallTop = bars[0].top;
        for (const Bar &b : bars)
            tallTop = std::min(tallTop, b.top);
        QString pattern;
        for (const Bar &b : bars)
            pattern += b.top <= tallTop + 3 ? '1' : '0';
        EXPECT_EQ(pattern, "1" "00011" "00101" "00110" "01001" "01010" "01010" "1");
    }
    // FIM E: bars in the positions 1 0 1 0 0 0 1 0 1 of nine evenly spaced places.
    {
        const std::vector<Bar> bars = BarsIn(page, boxes[13], dpi);
        ASSERT_EQ(bars.size(), 4u);
        const double place = (bars[1].x - bars[0].x) / 2.0;
        QString pattern(9, '0');
        for (const Bar &b : bars)
            pattern[qRound((b.x - bars[0].x) / place)] = '1';
        EXPECT_EQ(pattern, "101000101");
    }
}

TEST(LabelBarcodes, ValuesATypeCannotTakeGiveNoBarcode)
{
    for (const auto &[type, text] : std::vector<std::pair<int, QString>>{
             {btEAN13, "40063813339X"}, {btEAN13, "12345"}, {btEAN8, "123456789"}, {btUPCA, "03600029146x"},
             {btInterleaved25, "12AB"}, {btPostnet, "ABCDE"}, {btCode39, "lower~"}, {btEAN13, ""}}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(EncodeLabelBarcode(type, text).Ok);
    }
    // Codabar keeps guards it has; FIM draws E whatever the field holds.
    EXPECT_TRUE(EncodeLabelBarcode(btCodabar, "B123C").Ok);
    EXPECT_EQ(EncodeLabelBarcode(btFIM, "A").Bars.size(), 4u);
    EXPECT_EQ(EncodeLabelBarcode(btEAN8, "12345670").Text, "12345670");
}

} // namespace
