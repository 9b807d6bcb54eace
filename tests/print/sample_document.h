#pragma once
// A two-page printout in the shape of the program's item printouts: a centred bold title, value
// lines, then a boxed table of copies long enough to run onto a second page, with the page
// number at the foot of every page.
#include <QStringList>

#include "print_fixture.h"
#include "print/reportcursor.h"
#include "print/reportmetrics.h"
#include "print/reporttable.h"

namespace printtest {

constexpr int kSampleRows = 60;

inline QString SampleBarcode(int row)
{
    return QString("B%1").arg(row, 4, 10, QChar('0'));
}

inline QString SampleNote()
{
    return "Calibrated against the reference gauge before every loan to the workshop";
}

inline ReportDocument SampleDocument()
{
    ReportDocument doc(LetterInch());
    doc.title = "Item Information";
    ReportCursor cursor(doc);
    cursor.onPageFooter = [](ReportCursor &c) {
        c.SetFont(ReportFont("Arial", 8));
        c.TextAt(QRectF(c.Left(), c.Bottom() + 0.2, c.Right() - c.Left(), c.LineHeight()),
                 QString("Page %1").arg(c.PageNumber()), Qt::AlignRight);
    };
    cursor.SetBold(true);
    cursor.PrintCenter("Item Information", cursor.PageWidth() / 2);
    cursor.SetBold(false);
    cursor.NewLine(3);
    cursor.PrintLn("Title : Torque wrench");
    cursor.PrintLn("Model : TW-200");
    cursor.PrintLn("Total Number of Loans : 12");
    cursor.NewLine();
    ReportTable table(cursor, {{"Barcode", 1.2}, {"Item", 2.3}, {"Notes", 3.0}});
    table.keepLines = 3;
    table.PrintHeading();
    for (int row = 1; row <= kSampleRows; ++row)
        table.AddRow({SampleBarcode(row), QString("Torque wrench %1").arg(row),
                      row == 5 ? SampleNote() : QString()});
    cursor.Finish();
    return doc;
}

} // namespace printtest
