#pragma once
// A printout recorded as pages of drawing steps. Whoever writes the printout (the flowing cursor,
// the report and label designers) records steps once; painters then put the same pages onto the
// preview, a printer, a PDF or an image, and exports read the steps themselves. Positions and
// sizes are inches from the paper's top-left corner; pen widths are points.
#include <QString>
#include <QStringList>

#include "print/pagesetup.h"
#include "print/reportpage.h"
#include "print/reportpages.h"

class ReportDocument {
public:
    explicit ReportDocument(const PageSetup &setup = PageSetup()) : setup(setup) {}

    PageSetup setup;
    QString title; // the print job's name
    // The pages; a long printout keeps most of them in a temporary file (ReportPages).
    ReportPages pages;

    int PageCount() const { return int(pages.size()); }
    ReportPage &AddPage();

    // The texts of a page's text steps in the order they were recorded (for plain-text output and
    // for tests that check what a printout says without rendering it).
    QStringList PageText(int index) const;
};
