/*
 * Shows the figures of a running move in a small window that stays on top, and takes the user's
 * wish to abort. The run hands in its progress after a row; UpdateMoveStatus paints it at a
 * limited rate and then processes events, which lets a click through while the run occupies the
 * thread. Close stays disabled until MoveFinished, or until an abort where the texts allow that,
 * and closeEvent refuses for as long. An accepted close also deletes the form, so holders need a
 * guarded pointer.
 */
#include "tablewindow/movestatusform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

QString TwoDigitText(int n)
{
    const QString text = QString::number(n);
    return text.size() == 1 ? QStringLiteral("0") + text : text;
}

QString TwoDigits(qint64 ms)
{
    // Negative times count as zero. 3725000 ms is 3725 seconds and gives 01:02:05; from 100 hours
    // on the first part simply grows wider.
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    return TwoDigitText(int(seconds / 3600)) + ':' + TwoDigitText(int(seconds / 60 % 60)) + ':' +
           TwoDigitText(int(seconds % 60));
}

TMoveStatusForm::TMoveStatusForm(QWidget *parent, const TMoveStatusTexts &texts)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Texts(texts)
{
    setObjectName(QStringLiteral("MoveStatusForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Texts.Caption);
    setCursor(Qt::WaitCursor);

    auto *root = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // Pointers to the label members let one loop both create the labels and store them, in the
    // order L1 to L9.
    QLabel **values[] = {&L1, &L2, &L3, &L4, &L5, &L6, &L7, &L8, &L9};
    for (int i = 0; i < 9; ++i) {
        auto *caption = new QLabel(Texts.Captions.value(i), this);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QLabel *value = *values[i] = new QLabel(this);
        value->setObjectName(QStringLiteral("L%1").arg(i + 1));
        value->setMinimumWidth(90);
        grid->addWidget(caption, i, 0);
        grid->addWidget(value, i, 1);
        // The counter rows are hidden but still created, because Paint writes L7 to L9 without a
        // check.
        if (i >= 6 && !Texts.ShowCounters) {
            caption->hide();
            value->hide();
        }
    }
    root->addLayout(grid);

    NoteLabel = new QLabel(Texts.Note, this);
    NoteLabel->setObjectName(QStringLiteral("NoteLabel"));
    NoteLabel->setWordWrap(true);
    NoteLabel->setMaximumWidth(420);
    NoteLabel->setVisible(!Texts.Note.isEmpty());
    root->addWidget(NoteLabel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(QStringLiteral("Abort"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Close"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setEnabled(false);
    for (QPushButton *b : {BitBtn1, BitBtn2}) {
        b->setAutoDefault(false);
        b->setCursor(Qt::ArrowCursor); // the buttons stay pointable under the hourglass
        buttons->addWidget(b);
    }
    buttons->addStretch();
    root->addLayout(buttons);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    root->addWidget(StatusBar1);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

TMoveStatusForm::~TMoveStatusForm() = default;

void TMoveStatusForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    for (QLabel *l : {L1, L2, L6})
        l->setText(QStringLiteral("0"));
    L3->setText(QStringLiteral("0%"));
    L4->setText(QStringLiteral("00:00:00"));
    L5->setText(QStringLiteral("00:00:00"));
    // The size must be settled before the move, which centres the window by its own rectangle.
    adjustSize();
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TMoveStatusForm::UpdateMoveStatus(const TMoveProgress &progress, bool force)
{
    // Repainting the labels costs more than moving a row; a tenth of a second is smooth enough.
    if (force || !lastPaint_.isValid() || lastPaint_.elapsed() >= 100) {
        Paint(progress);
        lastPaint_.start();
    }
    // Events are processed even when the paint was skipped, so Abort responds between paints.
    // Handlers, a close included, can run inside this call, so keep it the last statement.
    QCoreApplication::processEvents();
}

void TMoveStatusForm::Paint(const TMoveProgress &p)
{
    // ShownTotal replaces only the displayed total; the percentage and the remaining time still
    // use Total.
    L1->setText(QString::number(p.ShownTotal >= 0 ? p.ShownTotal : p.Total));
    L2->setText(QString::number(Texts.CountFailedAsDone ? p.Processed : p.Processed - p.NotMoved));
    // A total counted short (a start number past the last row) never shows more than 100%.
    const double percent = p.Total > 0 ? std::clamp(double(p.Processed) / p.Total * 100.0, 0.0, 100.0) : 0.0;
    L3->setText(QString::number(qRound(percent)) + QStringLiteral("%"));
    L4->setText(TwoDigits(p.ElapsedMs));
    // The remaining time assumes the pace so far holds: 50 of 200 rows in 10000 ms project to
    // 40000 ms, leaving 30 seconds. More rows than Total can make it negative, which TwoDigits
    // shows as zero.
    const qint64 remaining =
        p.Processed > 0 ? qint64(std::llround(double(p.Total) / p.Processed * p.ElapsedMs)) - p.ElapsedMs : 0;
    L5->setText(TwoDigits(remaining));
    L6->setText(QString::number(p.NotMoved));
    L7->setText(QString::number(p.Counters[0]));
    L8->setText(QString::number(p.Counters[1]));
    L9->setText(QString::number(p.Counters[2]));
    StatusBar1->showMessage(rowText_);
}

// The text is only stored here and appears with the next Paint, so rows between two paints cost no
// repainting.
void TMoveStatusForm::SetRowText(const QString &text) { rowText_ = Texts.StatusPrefix + text; }

void TMoveStatusForm::MoveFinished()
{
    // Enabling Close is also what makes closeEvent accept from now on.
    BitBtn2->setEnabled(true);
    BitBtn1->setEnabled(false);
    unsetCursor();
}

void TMoveStatusForm::BitBtn1Click()
{
    // The click only leaves a mark and stops nothing itself, so the row in work is finished first.
    Tag = 1;
    if (Texts.AbortEnablesClose)
        BitBtn2->setEnabled(true);
}

void TMoveStatusForm::BitBtn2Click() { close(); }

void TMoveStatusForm::closeEvent(QCloseEvent *event)
{
    // While the move runs only "Close" (once it is on) ends the window.
    if (!BitBtn2->isEnabled() || closing_) {
        event->ignore();
        return;
    }
    // The flag stays set, so a further close event is ignored and FStatusWinClosed is called once.
    // Qt deletes the form after this handler, so the callback still receives a live pointer.
    closing_ = true;
    QWidget::closeEvent(event);
    if (FStatusWinClosed)
        FStatusWinClosed(this);
}
