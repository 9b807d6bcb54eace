/*
 * Keeps a long loop's window responsive from within the loop: each Step updates the text, shows
 * the window and, when due, processes events. A click on Cancel arrives during that processing and
 * sets a flag which makes this and later Steps return false. Nothing here clears the flag, and the
 * loop itself has to stop.
 */
#include "print/reportstatus.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Long enough that a loop spends its time on its work, short enough that Cancel answers at once.
constexpr int kEventIntervalMs = 20;
} // namespace

ReportStatus::ReportStatus(const QString &pattern, QWidget *parent)
    : QDialog(parent), pattern_(pattern)
{
    setObjectName("ReportStatus");
    setWindowTitle("Report Status");
    setWindowModality(Qt::ApplicationModal);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setMinimumWidth(220);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(StatusLabel);
    layout->addWidget(CancelBtn, 0, Qt::AlignHCenter);
    connect(CancelBtn, &QPushButton::clicked, this, &ReportStatus::Cancel);
}

void ReportStatus::SetPattern(const QString &pattern)
{
    pattern_ = pattern;
    // Forces the new text out even when the next Step brings the same page number.
    shownPage_ = -1;
}

bool ReportStatus::Step(int page)
{
    if (page != shownPage_) {
        shownPage_ = page;
        StatusLabel->setText(QString(pattern_).replace("%p", QString::number(page)));
    }
    if (!isVisible())
        show();
    // The timer is invalid until the first Step, which therefore processes events at once.
    if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kEventIntervalMs) {
        QCoreApplication::processEvents();
        sinceEvents_.start();
    }
    return !cancelled_;
}

void ReportStatus::Cancel()
{
    cancelled_ = true;
    CancelBtn->setEnabled(false);
}

// The base class is not called, so the window stays up until its owner hides or destroys it.
void ReportStatus::reject()
{
    Cancel();
}
