/*
 * Shows the program's about box, which can double as a start-up splash with a status line. Each
 * show starts a timer that grows the icon step by step and turns the title from red to blue at the
 * end; a second timer closes the box if AutoClose is set. SplashStatus reports progress through
 * the global AboutBox pointer, which the creator of the splash has to set. Since the options are
 * read on showing, AutoClose and ExplodeIcon must be set between construction and show.
 */
#include "admin/aboutbox.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>

#include "core/values/clock.h"

// Nothing here sets the pointer; the destructor clears it, so that a later SplashStatus finds null
// instead of a deleted box.
TAboutBox *AboutBox = nullptr;

namespace {
// The program's picture, drawn here so that the program carries no image files of its own.
QPixmap ProgramPicture()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x20, 0x60, 0xa0));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 46), QPointF(40, 24));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(44, 20), 8, 8);
    return pixmap;
}
} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    // Its own style sheet wins over the program's, so the box keeps its colours under any style.
    setStyleSheet(QStringLiteral(
        "QDialog#AboutBox { background-color: #C0DCC0; }"
        "QFrame#Panel1 { background-color: #C0DCC0; border: 2px inset #8FA88F; }"
        "QLabel { background: transparent; color: black; }"
        "QPushButton { background-color: #E0E8E0; color: black; border: 1px solid #708070; padding: 3px 12px; }"));
    setFixedSize(kWidth, kHeight);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 8, kWidth - 16, kHeight - 16);

    // The full-size picture is kept because its size is the target that Timer1Timer grows the
    // label towards.
    picture_ = ProgramPicture();
    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    // Scaling makes the picture follow the label's size, so resizing the label is all the
    // animation has to do.
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(picture_);
    ProgramIcon->setGeometry(16, 16, picture_.width(), picture_.height());

    ProductName = new QLabel(panel);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    ProductName->setGeometry(96, 24, 330, 40);
    QFont titleFont = ProductName->font();
    titleFont.setBold(true);
    ProductName->setFont(titleFont);
    ProductName->setStyleSheet(QStringLiteral("color: red;"));

    Version = new QLabel(panel);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setGeometry(96, 72, 330, 20);

    MakerLabel = new QLabel(panel);
    MakerLabel->setObjectName(QStringLiteral("MakerLabel"));
    MakerLabel->setAlignment(Qt::AlignRight);
    MakerLabel->setGeometry(120, 230, 300, 18);
    WebLabel = new QLabel(QStringLiteral("www.brevant.example"), panel);
    WebLabel->setObjectName(QStringLiteral("WebLabel"));
    WebLabel->setAlignment(Qt::AlignRight);
    WebLabel->setGeometry(120, 250, 300, 18);

    BitBtn1 = new QPushButton(QStringLiteral("&OK"), panel);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(24, 250, 80, 28);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    // Just below the client area: seen only once ShowStatus has grown the box.
    StatusCaption = new QLabel(QStringLiteral("Status: "), this);
    StatusCaption->setObjectName(QStringLiteral("StatusCaption"));
    // The line starts 6 below the normal height and is 18 high, so it ends at kHeight + 24, inside
    // the 30 that ShowStatus adds.
    StatusCaption->setGeometry(12, kHeight + 6, 50, 18);
    StatLabel = new QLabel(QStringLiteral("Initializing..."), this);
    StatLabel->setObjectName(QStringLiteral("StatLabel"));
    StatLabel->setGeometry(62, kHeight + 6, kWidth - 74, 18);

    Timer1 = new QTimer(this);
    // Growing from 1 to 64 takes 63 steps, about 1.3 seconds at 20 ms each; one more tick finds
    // the size reached and stops the timer.
    Timer1->setInterval(20);
    connect(Timer1, &QTimer::timeout, this, &TAboutBox::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setInterval(5000);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, &QDialog::close);

    // The creation handler.
    AutoClose = false;
    ProductName->setText(QStringLiteral("Brevant Calibration Manager"));
    Version->setText(QStringLiteral("version: 2.3 (%1-bit)").arg(QSysInfo::WordSize));
    ExplodeIcon = true;
}

TAboutBox::~TAboutBox()
{
    // Another box may be the registered one, so only the box that the pointer names clears it.
    if (AboutBox == this)
        AboutBox = nullptr;
}

void TAboutBox::ShowStatus()
{
    // The box grows once; later status texts only replace the label's content.
    if (statusShown_)
        return;
    statusShown_ = true;
    setFixedSize(kWidth, kHeight + 30);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // With ExplodeIcon off the icon keeps its full size, so the first tick stops the timer and
    // turns the title blue at once.
    if (ExplodeIcon)
        ProgramIcon->resize(1, 1);
    MakerLabel->setText(QStringLiteral("Brevant Software 2003-%1").arg(Clock::Today().year()));
    if (AutoClose)
        Timer2->start();
    // Starting from the label's present font keeps the bold set in the constructor.
    QFont titleFont = ProductName->font();
    titleFont.setPointSize(16);
    ProductName->setFont(titleFont);
    // The window is placed in the middle of the screen it opens on.
    if (!parentWidget()) {
        // Subtracting the box's own centre turns the screen's centre into the top left corner that
        // move expects. The available geometry leaves out areas such as a task bar. A box with a
        // parent is left to QDialog's own placement.
        if (QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    Timer1->start();
}

void TAboutBox::Timer1Timer()
{
    const QSize size = ProgramIcon->size();
    if (size == picture_.size()) {
        Timer1->stop();
        ProductName->setStyleSheet(QStringLiteral("color: blue;"));
        return;
    }
    // The caps keep either side from passing the picture's size; the stop test above asks for an
    // exact match and would otherwise be missed.
    ProgramIcon->resize(qMin(size.width() + 1, picture_.width()), qMin(size.height() + 1, picture_.height()));
    ProgramIcon->update();
}

void SplashStatus(const QString &text)
{
    // Without a registered box the call does nothing, so progress can be reported whether or not a
    // splash is up.
    if (!AboutBox)
        return;
    AboutBox->ShowStatus();
    AboutBox->StatLabel->setText(text);
    // repaint draws the new text at once, even while start-up work keeps the event loop from
    // running. processEvents then lets the icon and closing timers advance; it can run other
    // handlers as well, so the box should not be used after it without a new check.
    AboutBox->repaint();
    QApplication::processEvents();
}
