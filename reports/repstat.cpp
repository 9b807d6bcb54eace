/*
 * Shows a running clock and a busy bar in a small window that stays on top while other work goes
 * on. The constructor notes the start time and starts Timer1, whose ticks rewrite the clock label,
 * so the thread of the window must keep its event loop running. Cancel, Escape and closing all
 * lead to a single CancelRequested signal; none of them hides the window, which is left to the
 * code that opened it.
 */
#include "reports/repstat.h"

#include <QHBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "core/values/clock.h"

// 3725 seconds give 3725 / 60 = 62 and a rest of 5, so "62:05". A negative count, possible when
// the clock is set back, shows as "00:00".
QString ElapsedText(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

TRepStatForm::TRepStatForm(QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      started_(Clock::Now())
{
    setObjectName(QStringLiteral("RepStatForm"));
    setWindowTitle(QStringLiteral("Preparing Database..."));
    setModal(false);

    Label1 = new QLabel(QStringLiteral("Preparing database..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Animate1 = new QProgressBar(this);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    // A range of 0 to 0 makes the bar move without showing progress.
    Animate1->setRange(0, 0);
    Animate1->setTextVisible(false);
    Label2 = new QLabel(QStringLiteral("Time Passed :"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    TimeLabel = new QLabel(ElapsedText(0), this);
    TimeLabel->setObjectName(QStringLiteral("TimeLabel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Animate1);
    auto *time = new QHBoxLayout;
    time->addWidget(Label2);
    time->addWidget(TimeLabel);
    time->addStretch();
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    time->addWidget(CancelBtn);
    layout->addLayout(time);
    setFixedSize(sizeHint().expandedTo(QSize(300, 110)));
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        // The query may take a moment to stop: it is asked once.
        CancelBtn->setEnabled(false);
        emit CancelRequested();
    });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TRepStatForm::Timer1Timer);
    Timer1->start();
}

void TRepStatForm::Timer1Timer()
{
    TimeLabel->setText(ElapsedText(started_.secsTo(Clock::Now())));
}

void TRepStatForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The frame is centred, title bar included, because move() places the corner of the frame.
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

// QDialog::reject is not called, so the window stays open; once the button is disabled, further
// tries do nothing.
void TRepStatForm::reject()
{
    // Escape or the window's close asks what "Cancel" asks; the window goes when the query has.
    if (CancelBtn->isEnabled())
        CancelBtn->click();
}
