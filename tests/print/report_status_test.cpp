// Long documents: the status window counts pages and its Cancel stops the work, because the
// event loop runs between steps.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "print_fixture.h"
#include "print/reportcursor.h"
#include "print/reportpainter.h"
#include "print/reportstatus.h"

namespace {

using namespace printtest;

// Clicks Cancel of the status window the way a user would, from the event loop.
void ClickCancelSoon()
{
    // A zero timeout queues the click until events are next processed, so it lands inside the code
    // under test and is lost on code that does not run the event loop.
    QTimer::singleShot(0, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *status = qobject_cast<ReportStatus *>(widget); status && status->isVisible())
                QTest::mouseClick(status->CancelBtn, Qt::LeftButton);
    });
}

TEST(ReportStatusTest, CancelStopsALongDocument)
{
    constexpr int total = 200000;
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    ReportStatus status;
    int written = 0;
    for (int row = 0; row < total; ++row) {
        if (!status.Step(cursor.PageNumber()))
            break;
        // The click is queued after the Step of row 1000 has passed, so that row is still printed:
        // rows 0 to 1000 make written 1001 before a later Step can report the cancel.
        if (row == 1000)
            ClickCancelSoon();
        cursor.PrintLn(QString("Row %1").arg(row));
        ++written;
    }
    EXPECT_TRUE(status.Cancelled());
    EXPECT_GT(written, 1000);
    EXPECT_LT(written, total);
    EXPECT_EQ(status.windowTitle(), "Report Status");
    // The loop breaks before printing, so the cursor is still on the page last handed to Step.
    EXPECT_EQ(status.StatusLabel->text(), QString("Generating page %1").arg(cursor.PageNumber()));
    EXPECT_TRUE(status.isModal());
}

TEST(ReportStatusTest, CancelledPdfLeavesNoFile)
{
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    for (int page = 1; page <= 30; ++page) {
        cursor.PrintLn(QString("Page text %1").arg(page));
        cursor.NewPage();
    }
    cursor.Finish();
    QTemporaryDir folder;
    const QString pdf = folder.path() + "/cancelled.pdf";
    ReportStatus status(QStringLiteral("Printing page %p"));
    // Queued beforehand because SaveReportPdf blocks until it is done; the label still naming page
    // 1 of the 30 shows that the cancel took effect at the first page.
    ClickCancelSoon();
    QString error;
    EXPECT_FALSE(SaveReportPdf(doc, pdf, &status, &error));
    EXPECT_EQ(error, "Cancelled");
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(status.StatusLabel->text(), "Printing page 1");
}

} // namespace
